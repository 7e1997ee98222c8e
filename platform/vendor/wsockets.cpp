// WSOCKETS.DLL stand-in over host sockets (see wsockets.h).
#include "platform/vendor/wsockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <map>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/scheduler.h"
#include "platform/pc/pc.h"

namespace pcv::vendor {

namespace {

constexpr int kHandles = 256;

// The stack's sockets of this PC: handle -> host descriptor.
struct Engine {
  std::array<int, kHandles> fds;
  win16::HGLOBAL hostBlock = 0;  // where host entries are built
  std::map<std::string, int> calls;
  Engine() { fds.fill(-1); }
  ~Engine() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
};

Engine& E() { return Pc::current().state<Engine>(); }

INT Fail(INT* err, int hostErrno) {
  if (err) *err = WsErrorOf(hostErrno);
  return -1;
}

// Counts a call; true with the error stored when a fault is injected.
bool Injected(const char* call, INT* err) {
  ++E().calls[call];
  auto n = Pc::current().config().numberSetting(std::string("WSOCKETS.Fail.") + call);
  if (!n) return false;
  if (err) *err = static_cast<INT>(*n);
  return true;
}
#define WS_FAULT(call, err) \
  if (Injected(call, err)) return -1

int Fd(INT s) { return s > 0 && s < kHandles ? E().fds[s] : -1; }

// Lets the PC wait in real time while a socket a caller polls is not ready.
void WatchOnce(int fd, short events) {
  Scheduler& sch = Pc::current().scheduler();
  auto id = std::make_shared<int>(-1);
  *id = sch.watchFd(fd, events, [id](short) {
    if (Pc* pc = Pc::currentOrNull()) pc->scheduler().unwatchFd(*id);
  });
}

// The stack's addresses are 4.3BSD's: family word, port, address.
sockaddr_in HostAddress(const void* a) {
  sockaddr_in h{};
  h.sin_family = AF_INET;
  std::memcpy(&h.sin_port, static_cast<const uint8_t*>(a) + 2, 2);
  std::memcpy(&h.sin_addr, static_cast<const uint8_t*>(a) + 4, 4);
  return h;
}

void StackAddress(const sockaddr_in& h, void* a) {
  uint8_t b[16] = {2, 0};
  std::memcpy(b + 2, &h.sin_port, 2);
  std::memcpy(b + 4, &h.sin_addr, 4);
  std::memcpy(a, b, 16);
}

// Only this machine is reachable.
bool Loopback(const sockaddr_in& h) { return (ntohl(h.sin_addr.s_addr) >> 24) == 127; }

INT WsAcceptImpl(INT s, void* address, INT* length, INT* err) {
  WS_FAULT("accept", err);
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  int c = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
  if (c < 0) {
    if (errno == EAGAIN) WatchOnce(fd, POLLIN);
    return Fail(err, errno);
  }
  for (INT h = 1; h < kHandles; ++h) {
    if (E().fds[h] < 0) {
      E().fds[h] = c;
      if (address && length && *length >= 16) {
        StackAddress(a, address);
        *length = 16;
      }
      return h;
    }
  }
  ::close(c);
  return Fail(err, EMFILE);
}

INT WsBindImpl(INT s, const void* address, INT length, INT* err) {
  WS_FAULT("bind", err);
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  if (!address || length < 16) return Fail(err, EINVAL);
  sockaddr_in a = HostAddress(address);
  // INADDR_ANY means this machine's loopback here.
  if (a.sin_addr.s_addr == 0) a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // As in 4.3BSD without SO_REUSEADDR: a port still in use (TIME_WAIT
  // included) is refused, so a caller drawing reserved ports tries another.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) return Fail(err, errno);
  return 0;
}

INT WsCloseImpl(INT s, INT* err) {
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  ::close(fd);
  E().fds[s] = -1;
  return 0;
}

INT WsConnectImpl(INT s, const void* address, INT length, INT* err) {
  WS_FAULT("connect", err);
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  if (!address || length < 16) return Fail(err, EINVAL);
  sockaddr_in a = HostAddress(address);
  if (!Loopback(a)) return Fail(err, ENETUNREACH);
  // A loopback connect is answered at once: made blocking, as the stack's.
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int e = errno;
  ::fcntl(fd, F_SETFL, flags);
  return r < 0 ? Fail(err, e) : 0;
}

INT WsGetHostNameImpl(char* buffer, INT length, INT* err) {
  const char name[] = "pcvosta";
  if (!buffer || length < static_cast<INT>(sizeof name)) return Fail(err, EINVAL);
  std::memcpy(buffer, name, sizeof name);
  return 0;
}

INT WsIoctlImpl(INT s, INT request, INT* value, INT* err) {
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  if (request != 1 || !value) return Fail(err, EINVAL);
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, *value ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
  return 0;
}

INT WsListenImpl(INT s, INT backlog, INT* err) {
  WS_FAULT("listen", err);
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  return ::listen(fd, backlog) < 0 ? Fail(err, errno) : 0;
}

INT WsRecvImpl(INT s, char* buffer, INT length, INT flags, INT* err) {
  WS_FAULT("recv", err);
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  ssize_t n = ::recv(fd, buffer, static_cast<size_t>(std::max<INT>(length, 0)), (flags & 1) ? MSG_OOB : 0);
  if (n < 0) {
    if (errno == EAGAIN) WatchOnce(fd, POLLIN);
    return Fail(err, errno);
  }
  return static_cast<INT>(n);
}

INT WsRecvFromImpl(INT s, char* buffer, INT length, INT flags, void* from, INT* fromLength, INT* err) {
  WS_FAULT("recvfrom", err);
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ssize_t n = ::recvfrom(fd, buffer, static_cast<size_t>(std::max<INT>(length, 0)), 0,
                         reinterpret_cast<sockaddr*>(&a), &len);
  if (n < 0) {
    if (errno == EAGAIN) WatchOnce(fd, POLLIN);
    return Fail(err, errno);
  }
  if (from && fromLength && *fromLength >= 16) {
    StackAddress(a, from);
    *fromLength = 16;
  }
  return static_cast<INT>(n);
}

INT WsSelectImpl(INT width, WORD* read, WORD* write, WORD* except, const WsTimeval*, INT* err) {
  WS_FAULT("select", err);
  // Polls only: the back ends always pass a zero time-out.
  int ready = 0;
  WORD rOut[16] = {}, wOut[16] = {};
  for (int s = 0; s < width && s < kHandles; ++s) {
    bool r = read && (read[s / 16] >> (s % 16)) & 1;
    bool w = write && (write[s / 16] >> (s % 16)) & 1;
    if (!r && !w) continue;
    int fd = Fd(static_cast<INT>(s));
    if (fd < 0) return Fail(err, EBADF);
    pollfd p{fd, static_cast<short>((r ? POLLIN : 0) | (w ? POLLOUT : 0)), 0};
    ::poll(&p, 1, 0);
    bool any = false;
    if (r && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      rOut[s / 16] |= static_cast<WORD>(1u << (s % 16));
      any = true;
    }
    if (w && (p.revents & (POLLOUT | POLLHUP | POLLERR))) {
      wOut[s / 16] |= static_cast<WORD>(1u << (s % 16));
      any = true;
    }
    if (any) ++ready;
    else WatchOnce(fd, p.events);
  }
  if (read) std::memcpy(read, rOut, sizeof rOut);
  if (write) std::memcpy(write, wOut, sizeof wOut);
  if (except) std::memset(except, 0, 32);
  return static_cast<INT>(ready);
}

INT WsSendImpl(INT s, const char* buffer, INT length, INT flags, INT* err) {
  WS_FAULT("send", err);
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  ssize_t n = ::send(fd, buffer, static_cast<size_t>(std::max<INT>(length, 0)), MSG_NOSIGNAL | ((flags & 1) ? MSG_OOB : 0));
  if (n < 0) {
    if (errno == EAGAIN) WatchOnce(fd, POLLOUT);
    return Fail(err, errno);
  }
  return static_cast<INT>(n);
}

INT WsSendToImpl(INT s, const char* buffer, INT length, INT, const void* to, INT toLength, INT* err) {
  WS_FAULT("sendto", err);
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  if (!to || toLength < 16) return Fail(err, EINVAL);
  sockaddr_in a = HostAddress(to);
  if (!Loopback(a)) return Fail(err, ENETUNREACH);
  ssize_t n = ::sendto(fd, buffer, static_cast<size_t>(std::max<INT>(length, 0)), MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&a), sizeof a);
  return n < 0 ? Fail(err, errno) : static_cast<INT>(n);
}

INT WsSetSockOptImpl(INT s, INT level, INT option, const void* value, INT length, INT* err) {
  int fd = Fd(s);
  if (fd < 0) return Fail(err, EBADF);
  if (static_cast<WORD>(level) != 0xFFFF || option != 0x80 || !value || length < 4) return Fail(err, ENOPROTOOPT);
  const auto* v = static_cast<const uint16_t*>(value);
  linger l{v[0] != 0, v[1]};
  return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) < 0 ? Fail(err, errno) : 0;
}

INT WsSocketImpl(INT family, INT type, INT, INT* err) {
  WS_FAULT("socket", err);
  if (family != 2) return Fail(err, EAFNOSUPPORT);
  if (Pc::current().config().numberSetting("WSOCKETS.Absent").value_or(0)) return Fail(err, ENETDOWN);
  int fd = ::socket(AF_INET, (type == 2 ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(err, errno);
  for (INT h = 1; h < kHandles; ++h) {
    if (E().fds[h] < 0) {
      E().fds[h] = fd;
      return h;
    }
  }
  ::close(fd);
  return Fail(err, EMFILE);
}

// A host entry built in the stack's own block: entry, address list, the
// address, the name.  The block lives as long as the engine, the stack's
// static data: it belongs to no task, or it would go with the first task
// that asked while the engine still named it.
FARPTR HostEntry(const std::string& name, in_addr addr) {
  Engine& e = E();
  if (!e.hostBlock) e.hostBlock = kernel::Heap().alloc(win16::GMEM_FIXED | win16::GMEM_DDESHARE, 256, 0);
  FARPTR base = win16::GlobalLockFar(e.hostBlock);
  auto* b = static_cast<uint8_t*>(win16::HostPtrOf(base, 256));
  win16::GlobalUnlock(e.hostBlock);
  if (!b || name.size() > 200) return 0;
  std::memset(b, 0, 256);
  FARPTR list = base + 16, address = base + 24, text = base + 28, aliases = base + 20;
  std::memcpy(b + 0, &text, 4);
  std::memcpy(b + 4, &aliases, 4);
  WORD type = 2, len = 4;
  std::memcpy(b + 8, &type, 2);
  std::memcpy(b + 10, &len, 2);
  std::memcpy(b + 12, &list, 4);
  std::memcpy(b + 16, &address, 4);  // the list: one address, then 0 (the alias list's 0)
  std::memcpy(b + 24, &addr, 4);
  std::memcpy(b + 28, name.c_str(), name.size() + 1);
  return base;
}

FARPTR WsGetHostByNameImpl(const char* name, void*) {
  ++E().calls["gethostbyname"];
  if (!name) return 0;
  std::string n = name;
  in_addr a{};
  if (n == "localhost" || n == "pcvosta") {
    a.s_addr = htonl(INADDR_LOOPBACK);
    return HostEntry(n, a);
  }
  // Names are this machine's only: nothing is asked of a name server.
  return ::inet_pton(AF_INET, name, &a) == 1 ? HostEntry(n, a) : 0;
}

FARPTR WsGetHostByAddrImpl(const void* address, INT length, INT type, void*) {
  ++E().calls["gethostbyaddr"];
  if (!address || length != 4 || type != 2) return 0;
  in_addr a{};
  std::memcpy(&a, address, 4);
  if ((ntohl(a.s_addr) >> 24) != 127) return 0;
  return HostEntry("localhost", a);
}

WORD WsHtonsImpl(WORD v) { return htons(v); }
DWORD WsHtonlImpl(DWORD v) { return htonl(v); }

#define WS_ROW(ord, name, fn) ExportRow{ord, name, PCV_PROC(fn)}

const ModuleDef kHp{
    .name = "WSOCKETS",
    .fileName = "WSOCKETS.DLL",
    .kind = ModuleKind::Library,
    .exports = {WS_ROW(1, "accept", WsAcceptImpl), WS_ROW(2, "bind", WsBindImpl), WS_ROW(3, "close", WsCloseImpl),
                WS_ROW(4, "connect", WsConnectImpl), WS_ROW(5, "gethostname", WsGetHostNameImpl),
                WS_ROW(9, "ioctl", WsIoctlImpl), WS_ROW(10, "listen", WsListenImpl), WS_ROW(11, "recv", WsRecvImpl),
                WS_ROW(12, "recvfrom", WsRecvFromImpl), WS_ROW(13, "select", WsSelectImpl),
                WS_ROW(14, "send", WsSendImpl), WS_ROW(15, "sendto", WsSendToImpl),
                WS_ROW(16, "setsockopt", WsSetSockOptImpl), WS_ROW(17, "socket", WsSocketImpl),
                WS_ROW(24, "gethostbyname", WsGetHostByNameImpl), WS_ROW(25, "gethostbyaddr", WsGetHostByAddrImpl),
                WS_ROW(32, "htons", WsHtonsImpl), WS_ROW(33, "htonl", WsHtonlImpl)},
};

const ModuleDef k3Com{
    .name = "WSOCKET3",
    .fileName = "WSOCKETS.DLL",
    .kind = ModuleKind::Library,
    .exports = {WS_ROW(1, "accept", WsAcceptImpl), WS_ROW(2, "bind", WsBindImpl), WS_ROW(3, "close", WsCloseImpl),
                WS_ROW(4, "connect", WsConnectImpl), WS_ROW(5, "gethostname", WsGetHostNameImpl),
                WS_ROW(9, "ioctl", WsIoctlImpl), WS_ROW(10, "listen", WsListenImpl), WS_ROW(11, "recv", WsRecvImpl),
                WS_ROW(12, "recvfrom", WsRecvFromImpl), WS_ROW(13, "select", WsSelectImpl),
                WS_ROW(14, "send", WsSendImpl), WS_ROW(15, "sendto", WsSendToImpl),
                WS_ROW(16, "setsockopt", WsSetSockOptImpl), WS_ROW(18, "socket", WsSocketImpl),
                WS_ROW(25, "gethostbyname", WsGetHostByNameImpl), WS_ROW(26, "gethostbyaddr", WsGetHostByAddrImpl),
                WS_ROW(33, "htons", WsHtonsImpl), WS_ROW(34, "htonl", WsHtonlImpl)},
};

ModuleRegistration regHp(kHp);
ModuleRegistration reg3Com(k3Com);

}  // namespace

INT WsErrorOf(int e) {
  switch (e) {
    case EAGAIN: return 125;
    case EINPROGRESS: return 126;
    case EALREADY: return 127;
    case ETIMEDOUT: return 121;
    case ECONNREFUSED: return 122;
    case EHOSTDOWN: return 123;
    case EHOSTUNREACH: return 124;
    case ENOTSOCK: return 100;
    case EDESTADDRREQ: return 101;
    case EMSGSIZE: return 102;
    case EPROTOTYPE: return 103;
    case ENOPROTOOPT: return 104;
    case EPROTONOSUPPORT: return 105;
    case ESOCKTNOSUPPORT: return 106;
    case EOPNOTSUPP: return 107;
    case EPFNOSUPPORT: return 108;
    case EAFNOSUPPORT: return 109;
    case EADDRINUSE: return 110;
    case EADDRNOTAVAIL: return 111;
    case ENETDOWN: return 112;
    case ENETUNREACH: return 113;
    case ENETRESET: return 114;
    case ECONNABORTED: return 115;
    case ECONNRESET: return 116;
    case ENOBUFS: return 117;
    case EISCONN: return 118;
    case ENOTCONN: return 119;
    case ESHUTDOWN: return 120;
    case EPIPE: return 32;
    case EMFILE: return 24;
    case EACCES: return 13;
    case EBADF: return 9;
    case EINVAL: return 22;
    default: return 5;
  }
}

int WsCalls(const char* call) {
  auto it = E().calls.find(call);
  return it == E().calls.end() ? 0 : it->second;
}

int WsOpenSockets() {
  int n = 0;
  for (int fd : E().fds) n += fd >= 0;
  return n;
}

const ModuleDef& WsocketsHpModule() { return kHp; }
const ModuleDef& Wsockets3ComModule() { return k3Com; }

}  // namespace pcv::vendor
