// A small network back end for the tests, built on the shell both ways: the
// DLL nbloop.dll (network type "LOOP") and the resident DOS module
// nbloop.exe.  Its handlers serve every request over host sockets on
// 127.0.0.1, without ever blocking the PC: an operation that would block
// answers error 35 and watches its descriptor, so that the PC waits for the
// host peer in real time.
//
// PC settings: "LOOPNET.Select" 0 makes it a back end without select (the
// library then emulates it); "LOOPNET.XPort" is the host port of service 1
// (default 6000, 0 for any); "LOOPNET.Refuse14" a port whose direct
// connects (service 14) it refuses; "LOOPNET.Absent" 1 makes its stack
// missing.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "netback/shell/dll_shell.h"
#include "netback/shell/dos_module.h"
#include "platform/kernel/scheduler.h"
#include "platform/pc/pc.h"

namespace pcv::net::loopback {

struct Slot {
  int fd = -1;
  bool listening = false;
  bool datagram = false;
  bool x11 = false;
};

struct State {
  std::array<Slot, 32> slots{};
  int served[kNetRequestCount] = {};  // requests served by code, for the tests
  ~State() {
    for (auto& s : slots) {
      if (s.fd >= 0) ::close(s.fd);
    }
  }
};

inline uint32_t Setting(const char* key, uint32_t fallback) {
  auto v = Pc::current().config().numberSetting(key);
  return v ? *v : fallback;
}

// Host errno to the 4.3BSD numbering of the record.
inline WORD BsdError(int e) {
  switch (e) {
    case EAGAIN: return 35;
    case EINPROGRESS: return 36;
    case EALREADY: return 37;
    case ENOTSOCK: return 38;
    case EADDRINUSE: return 48;
    case EADDRNOTAVAIL: return 49;
    case ENETUNREACH: return 51;
    case ECONNABORTED: return 53;
    case ECONNRESET: return 54;
    case ENOBUFS: return 55;
    case ENOTCONN: return 57;
    case ETIMEDOUT: return 60;
    case ECONNREFUSED: return 61;
    case EHOSTUNREACH: return 65;
    default: return static_cast<WORD>(e < 35 ? e : 5);
  }
}

// Watches a descriptor once: the PC then waits for it in real time.
inline void WatchOnce(int fd, short events) {
  Scheduler& sch = Pc::current().scheduler();
  auto id = std::make_shared<int>(-1);
  *id = sch.watchFd(fd, events, [id](short) {
    if (Pc* pc = Pc::currentOrNull()) pc->scheduler().unwatchFd(*id);
  });
}

inline State& St(NetCall& c) { return c.state<State>(); }

inline Slot* SlotOf(NetCall& c) {
  WORD n = c.rec().slot;
  if (n >= 32 || St(c).slots[n].fd < 0) return nullptr;
  return &St(c).slots[n];
}

inline int FreeSlot(NetCall& c) {
  for (int i = 0; i < 32; ++i) {
    if (St(c).slots[i].fd < 0) return i;
  }
  return -1;
}

inline void PutAddress(NetCall& c, const sockaddr_in& a) {
  uint8_t b[16] = {};
  b[0] = 2;
  std::memcpy(b + 2, &a.sin_port, 2);
  std::memcpy(b + 4, &a.sin_addr, 4);
  std::memcpy(c.rec().address, b, 16);
  std::memcpy(c.rec().addressBlock, b, 16);
  c.rec().length = 16;
}

inline sockaddr_in TakeAddress(NetCall& c) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  std::memcpy(&a.sin_port, c.rec().address + 2, 2);
  std::memcpy(&a.sin_addr, c.rec().address + 4, 4);
  return a;
}

extern const BackEnd kBackEnd;

inline void Fail(NetCall& c, const char* op, int hostErrno) { c.reportFailure(kBackEnd, op, BsdError(hostErrno)); }

inline void NetListen(NetCall& c) {
  NetConfigTable& r = c.rec();
  ++St(c).served[c.rec().request];
  r.selectServed = Setting("LOOPNET.Select", 1) ? 1 : 0;
  int type = SOCK_STREAM;
  uint16_t port = 0;
  bool x11 = false;
  int backlog = 1;
  switch (r.service) {
    case SVC_X11:
      for (auto& s : St(c).slots) {
        if (s.fd >= 0 && s.x11) return c.failQuietly(48);  // one listener at a time
      }
      port = static_cast<uint16_t>(Setting("LOOPNET.XPort", 6000));
      x11 = true;
      backlog = 3;
      break;
    case SVC_PORT:
      port = r.port;
      if (r.length == 2) type = SOCK_DGRAM;
      break;
    case SVC_UDP:
    case SVC_UDP9:
    case SVC_UDPONE: type = SOCK_DGRAM; break;
    default: r.result = 0xFFFF; return;  // unknown service: no error number
  }
  int n = FreeSlot(c);
  if (n < 0) return c.failQuietly(24);
  int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(c, "NetListen: socket", errno);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0 ||
      (type == SOCK_STREAM && ::listen(fd, backlog) < 0)) {
    int e = errno;
    ::close(fd);
    return Fail(c, "NetListen: bind", e);
  }
  St(c).slots[n] = Slot{fd, type == SOCK_STREAM, type == SOCK_DGRAM, x11};
  c.succeed(static_cast<INT>(n));
}

inline void NetAccept(NetCall& c) {
  ++St(c).served[c.rec().request];
  Slot* s = SlotOf(c);
  if (!s || !s->listening) return c.failQuietly(9);
  int n = FreeSlot(c);
  if (n < 0) return c.failQuietly(24);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  int fd = ::accept4(s->fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    if (errno == EAGAIN) WatchOnce(s->fd, POLLIN);
    return Fail(c, "NetAccept", errno);
  }
  St(c).slots[n] = Slot{fd};
  PutAddress(c, a);
  c.rec().status = 0;
  c.succeed(static_cast<INT>(n));
}

inline void NetConnect(NetCall& c) {
  NetConfigTable& r = c.rec();
  ++St(c).served[c.rec().request];
  uint16_t port = r.port;
  switch (r.service) {
    case SVC_RSH: port = 514; break;
    case SVC_REXEC: port = 512; break;
    case SVC_TELNET: port = 23; break;
    case SVC_PORT:
    case SVC_PORTDIRECT: break;
    default: return c.failQuietly(244);
  }
  if (r.service == SVC_PORTDIRECT && port == Setting("LOOPNET.Refuse14", 0)) {
    return Fail(c, "NetConnect", ECONNREFUSED);
  }
  int n = FreeSlot(c);
  if (n < 0) return c.failQuietly(24);
  sockaddr_in a = TakeAddress(c);
  a.sin_port = htons(port);
  if (a.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return Fail(c, "NetConnect", ENETUNREACH);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(c, "NetConnect", errno);
  // Loopback connects finish at once: done blocking, then non-blocking.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
    int e = errno;
    ::close(fd);
    return Fail(c, "NetConnect", e);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  St(c).slots[n] = Slot{fd};
  PutAddress(c, a);
  r.status = 0;
  c.succeed(static_cast<INT>(n));
}

// The listening slot stays where it is.
inline void NetSocketNumber(NetCall& c) { c.succeed(static_cast<INT>(c.rec().slot)); }

// A read or write of `length` bytes through the request's buffer on its
// slot: `io` moves them; a write of nothing is refused (22); would block
// watches the descriptor for `events`.
template <class Io>
void Transfer(NetCall& c, const char* name, WORD length, bool write, short events, Io io) {
  ++St(c).served[c.rec().request];
  Slot* s = SlotOf(c);
  if (!s) return c.failQuietly(9);
  if (write && length == 0) return c.failQuietly(22);
  uint8_t* b = c.buffer(length);
  if (!b) return c.failQuietly(14);
  ssize_t n = io(s->fd, b);
  if (n < 0) {
    if (errno == EAGAIN) WatchOnce(s->fd, events);
    return Fail(c, name, errno);
  }
  c.succeed(static_cast<INT>(n));
}

inline void NetRead(NetCall& c) {
  NetConfigTable& r = c.rec();
  Transfer(c, "NetRead", r.readLength, false, POLLIN, [&](int fd, uint8_t* b) {
    return ::recv(fd, b, r.readLength, MSG_DONTWAIT | ((r.flags & 1) ? MSG_OOB : 0));
  });
}

inline void NetWrite(NetCall& c) {
  NetConfigTable& r = c.rec();
  Transfer(c, "NetWrite", r.writeLength, true, POLLOUT,
           [&](int fd, uint8_t* b) { return ::send(fd, b, r.writeLength, MSG_DONTWAIT | MSG_NOSIGNAL); });
}

inline void NetSelect(NetCall& c) {
  NetConfigTable& r = c.rec();
  ++St(c).served[c.rec().request];
  DWORD rd = 0, wr = 0;
  int ready = 0;
  for (int i = 0; i < 32 && i < r.selectCount; ++i) {
    Slot& s = St(c).slots[i];
    short ev = 0;
    if (r.readMask & (1u << i)) ev |= POLLIN;
    if (r.writeMask & (1u << i)) ev |= POLLOUT;
    if (!ev || s.fd < 0) continue;
    pollfd p{s.fd, ev, 0};
    if (::poll(&p, 1, 0) > 0) {
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) rd |= (r.readMask & (1u << i));
      if (p.revents & (POLLOUT | POLLHUP | POLLERR)) wr |= (r.writeMask & (1u << i));
      ++ready;
    } else {
      WatchOnce(s.fd, ev);
    }
  }
  r.readMask = rd;
  r.writeMask = wr;
  c.succeed(static_cast<INT>(ready));
}

inline void NetRecvfrom(NetCall& c) {
  NetConfigTable& r = c.rec();
  ++St(c).served[c.rec().request];
  Slot* s = SlotOf(c);
  if (!s) return c.failQuietly(9);
  uint8_t* b = c.buffer(r.readLength);
  if (!b) return c.failQuietly(14);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ssize_t n = ::recvfrom(s->fd, b, r.readLength, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &len);
  if (n < 0) {
    if (errno == EAGAIN) WatchOnce(s->fd, POLLIN);
    return Fail(c, "NetRecvfrom", errno);
  }
  PutAddress(c, a);
  c.succeed(static_cast<INT>(n));
}

inline void NetSendto(NetCall& c) {
  NetConfigTable& r = c.rec();
  ++St(c).served[c.rec().request];
  Slot* s = SlotOf(c);
  if (!s) return c.failQuietly(9);
  const uint8_t* b = c.buffer(std::max<WORD>(r.writeLength, 1));
  if (!b) return c.failQuietly(14);
  sockaddr_in a = TakeAddress(c);
  if (a.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return Fail(c, "NetSendto", ENETUNREACH);
  ssize_t n = ::sendto(s->fd, b, r.writeLength, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (n < 0) return Fail(c, "NetSendto", errno);
  c.succeed(static_cast<INT>(n));
}

inline void NetClose(NetCall& c) {
  ++St(c).served[c.rec().request];
  if (Slot* s = SlotOf(c)) {
    ::close(s->fd);
    *s = Slot{};
  }
  c.succeed(0);
}

// The host record and what it points at, in the buffer of byte 102.
inline void NetGetHostByName(NetCall& c) {
  NetConfigTable& r = c.rec();
  ++St(c).served[c.rec().request];
  std::string name = c.text(r.hostName, 64);
  in_addr addr{};
  if (name.empty() || name == "localhost") {
    name = "localhost";
    addr.s_addr = htonl(INADDR_LOOPBACK);
  } else if (::inet_pton(AF_INET, name.c_str(), &addr) != 1) {
    return c.succeed(0);
  }
  uint32_t size = static_cast<uint32_t>(sizeof(NetHostRecord) + 4 + name.size() + 1);
  uint8_t* b = c.buffer(size);
  if (!b) return c.failQuietly(14);
  NetHostRecord hr{};
  hr.addressType = 2;
  hr.addressLength = 4;
  hr.addressList = r.buffer + sizeof(NetHostRecord);
  hr.name = r.buffer + sizeof(NetHostRecord) + 4;
  std::memcpy(b, &hr, sizeof hr);
  std::memcpy(b + sizeof hr, &addr, 4);
  std::memcpy(b + sizeof hr + 4, name.c_str(), name.size() + 1);
  c.succeed(1);
}

inline void NetCloseAll(NetCall& c) {
  ++St(c).served[c.rec().request];
  for (auto& s : St(c).slots) {
    if (s.fd >= 0) ::close(s.fd);
    s = Slot{};
  }
  c.succeed(0);
}

inline bool StackPresent(NetCall&) { return Setting("LOOPNET.Absent", 0) == 0; }
inline bool Probe(NetCall& c, WORD, WORD, WORD) { return StackPresent(c); }
inline bool Reportable(NetCall&, WORD& error) { return error != 35 && error != 36; }

extern const ModuleDef kDll;
extern const ModuleDef kDll2;

// The loopback stack's handlers under a name and type code of their own.
constexpr BackEnd LoopBackEnd(BackEndInfo info, decltype(BackEnd::probeStack) probe, const ModuleDef* dll) {
  return {
      .info = info,
      .handlers = {nullptr, NetListen, NetAccept, NetConnect, NetSocketNumber, NetRead, NetWrite, NetSelect,
                   NetRecvfrom, NetSendto, NetClose, NetGetHostByName, NetCloseAll},
      .newState = [] { return std::shared_ptr<void>(std::make_shared<State>()); },
      .initBackEnd = StackPresent,
      .probeStack = probe,
      .reportable = Reportable,
      .dll = dll,
  };
}

inline const BackEnd kBackEnd = LoopBackEnd({"LOOP", 99, "Loopback test stack"}, Probe, &kDll);
// The same stack under type code 2, which the library treats as PC-NFS:
// every VKCLEANUP sends it a close-all.
inline const BackEnd kBackEnd2 = LoopBackEnd({"LOOP2", 2, "Loopback test stack (type 2)"}, nullptr, &kDll2);

inline const ModuleDef kDll2 = DllShell<kBackEnd2>::Module("NBLOOP2", "NBLOOP2.DLL");
inline const ModuleDef kDll = DllShell<kBackEnd>::Module("NBLOOP", "NBLOOP.DLL");

inline const ModuleDef kExe{
    .name = "NBLOOPM",
    .fileName = "NBLOOP.EXE",
    .kind = ModuleKind::DosProgram,
    .dosMain = DosModule<kBackEnd>::Main,
};

inline ModuleRegistration regDll(kDll);
inline ModuleRegistration regExe(kExe);
inline ModuleRegistration regDll2(kDll2);

}  // namespace pcv::net::loopback
