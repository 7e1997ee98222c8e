// WINSOCK.DLL over host sockets: the socket table, the calls, the
// notifications and the per-task registrations.
#include "platform/winsock/winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_state.h"

namespace pcv::winsock {

namespace {

struct ExitHook {
  bool installed = false;
};

// A task that ends without WSACleanup leaves nothing behind in the DLL.
void InstallExitHook() {
  auto& hook = Pc::current().state<ExitHook>();
  if (hook.installed) return;
  hook.installed = true;
  Pc::current().scheduler().onTaskExit([](Task& t) {
    if (WsState* st = StateIfLoaded()) st->releaseTask(t.handle);
  });
}

INT Fail(INT error) {
  WSASetLastError(error);
  return SOCKET_ERROR;
}

INT FailHost() { return Fail(WsaErrorOf(errno)); }

bool Registered() {
  Task* t = Pc::current().currentTask();
  return t && t->state_of<TaskRegistration>().startups > 0;
}

// The socket behind a handle, for a registered caller; nullptr with the
// error set otherwise.
Sock* Check(SOCKET s) {
  if (!Registered()) {
    Fail(WSANOTINITIALISED);
    return nullptr;
  }
  Sock* k = S().find(s);
  if (!k) Fail(WSAENOTSOCK);
  return k;
}

bool ToHost(const SOCKADDR_IN* a, INT len, sockaddr_in& out) {
  if (!a || len < static_cast<INT>(sizeof(SOCKADDR_IN))) return false;
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = a->sin_port;
  out.sin_addr.s_addr = a->sin_addr;
  return true;
}

// Copies a host address out, truncated to the caller's length.
void FromHost(const sockaddr_in& h, SOCKADDR_IN* out, INT* len) {
  if (!out || !len) return;
  SOCKADDR_IN a{};
  a.sin_family = AF_INET;
  a.sin_port = h.sin_port;
  a.sin_addr = h.sin_addr.s_addr;
  INT n = std::clamp<INT>(*len, 0, sizeof a);
  std::memcpy(out, &a, n);
  *len = sizeof a;
}

// A call that would block on a blocking socket waits for the descriptor
// while the other tasks run.  False when the wait was cancelled.
bool WaitReady(Sock& k, short events) {
  auto& st = S();
  st.blocking = true;
  st.cancelBlocking = false;
  WaitForDescriptor(k.fd, events, -1);
  st.blocking = false;
  return !st.cancelBlocking;
}

}  // namespace

// WINSOCK.115
INT WSAStartup(WORD version, WSADATA* data) {
  InstallExitHook();
  auto& st = S();
  const Settings& cfg = st.settings;
  if (!data) return WSAEFAULT;
  WORD high = cfg.highVersion;
  BYTE major = LOBYTE(version), minor = HIBYTE(version);
  bool wantsNewer = major > 1 || minor >= 1;
  // The record is filled even for a refusal: callers show its description.
  std::memset(data, 0, sizeof *data);
  data->wVersion = wantsNewer ? high : 0x0001;
  data->wHighVersion = high;
  std::strncpy(data->szDescription, cfg.description.c_str(), WSADESCRIPTION_LEN);
  std::strncpy(data->szSystemStatus, high ? "Running over the host's sockets" : "Not ready",
               WSASYS_STATUS_LEN);
  data->iMaxSockets = kMaxSockets;
  data->iMaxUdpDg = 8192;
  if (high == 0) return WSASYSNOTREADY;
  if (major < 1) return WSAVERNOTSUPPORTED;
  // A DLL that knows only 1.0 refuses a caller that needs 1.1.
  if (wantsNewer && high == 0x0001) return WSAVERNOTSUPPORTED;
  Task* t = Pc::current().currentTask();
  if (t) ++t->state_of<TaskRegistration>().startups;
  return 0;
}

// WINSOCK.116
INT WSACleanup() {
  Task* t = Pc::current().currentTask();
  if (!t || t->state_of<TaskRegistration>().startups == 0) return Fail(WSANOTINITIALISED);
  // The last clean-up of a task takes its sockets and look-ups with it.
  if (--t->state_of<TaskRegistration>().startups == 0) S().releaseTask(t->handle);
  return 0;
}

// WINSOCK.111
INT WSAGetLastError() {
  Task* t = Pc::current().currentTask();
  return t ? t->state_of<TaskRegistration>().lastError : 0;
}

// WINSOCK.112
void WSASetLastError(INT error) {
  if (Task* t = Pc::current().currentTask()) t->state_of<TaskRegistration>().lastError = error;
}

// WINSOCK.23
SOCKET socket(INT af, INT type, INT protocol) {
  if (!Registered()) return static_cast<SOCKET>(Fail(WSANOTINITIALISED));
  if (af != WS_AF_INET) return static_cast<SOCKET>(Fail(WSAEAFNOSUPPORT));
  if (type != WS_SOCK_STREAM && type != WS_SOCK_DGRAM) return static_cast<SOCKET>(Fail(WSAESOCKTNOSUPPORT));
  int fd = ::socket(AF_INET, (type == WS_SOCK_STREAM ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return static_cast<SOCKET>(FailHost());
  SOCKET s = S().add(fd, type);
  if (s == INVALID_SOCKET) {
    ::close(fd);
    return static_cast<SOCKET>(Fail(WSAEMFILE));
  }
  (void)protocol;
  return s;
}

// WINSOCK.3
INT closesocket(SOCKET s) {
  if (!Check(s)) return SOCKET_ERROR;
  S().remove(s);
  return 0;
}

// WINSOCK.2
INT bind(SOCKET s, const SOCKADDR_IN* addr, INT namelen) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  sockaddr_in a;
  if (!ToHost(addr, namelen, a)) return Fail(WSAEFAULT);
  if (addr->sin_family != WS_AF_INET) return Fail(WSAEAFNOSUPPORT);
  // A well-known port of the PC's services (69, 128, 515...) is the host
  // port the PC's setting "winsock.port.N" names, so that PCs run side by
  // side on one host without privileges.
  if (a.sin_port != 0) {
    auto mapped = Pc::current().config().numberSetting("winsock.port." + std::to_string(ntohs(a.sin_port)));
    if (mapped && *mapped <= 0xFFFF) a.sin_port = htons(static_cast<uint16_t>(*mapped));
  }
  if (::bind(k->fd, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) return FailHost();
  return 0;
}

// WINSOCK.13
INT listen(SOCKET s, INT backlog) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  if (k->type != WS_SOCK_STREAM) return Fail(WSAEOPNOTSUPP);
  if (::listen(k->fd, std::clamp<INT>(backlog, 1, 5)) < 0) return FailHost();
  k->listening = true;
  S().rearm(*k);
  return 0;
}

// WINSOCK.1
SOCKET accept(SOCKET s, SOCKADDR_IN* addr, INT* addrlen) {
  Sock* k = Check(s);
  if (!k) return INVALID_SOCKET;
  if (!k->listening) return static_cast<SOCKET>(Fail(WSAEINVAL));
  if (addr && (!addrlen || *addrlen < static_cast<INT>(sizeof(SOCKADDR_IN)))) {
    return static_cast<SOCKET>(Fail(WSAEFAULT));
  }
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    int fd = ::accept4(k->fd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    int err = errno;
    k = S().find(s);
    if (!k) return static_cast<SOCKET>(Fail(WSAENOTSOCK));
    k->readArmed = true;
    S().rearm(*k);
    if (fd >= 0) {
      SOCKET n = S().add(fd, WS_SOCK_STREAM);
      if (n == INVALID_SOCKET) {
        ::close(fd);
        return static_cast<SOCKET>(Fail(WSAEMFILE));
      }
      // The new socket takes the listener's notifications.
      Sock* c = S().find(n);
      Sock* l = S().find(s);
      c->window = l->window;
      c->message = l->message;
      c->events = l->events;
      c->writeArmed = true;
      S().rearm(*c);
      FromHost(from, addr, addrlen);
      return n;
    }
    if ((err != EAGAIN && err != EWOULDBLOCK) || k->nonBlocking) {
      return static_cast<SOCKET>(Fail(WsaErrorOf(err)));
    }
    if (!WaitReady(*k, POLLIN)) return static_cast<SOCKET>(Fail(WSAEINTR));
  }
}

// WINSOCK.4
INT connect(SOCKET s, const SOCKADDR_IN* name, INT namelen) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  sockaddr_in a;
  if (!ToHost(name, namelen, a)) return Fail(WSAEFAULT);
  if (name->sin_family != WS_AF_INET) return Fail(WSAEAFNOSUPPORT);
  if (a.sin_addr.s_addr == INADDR_ANY || a.sin_port == 0) return Fail(WSAEADDRNOTAVAIL);
  if (k->connecting) return Fail(WSAEALREADY);
  if (k->connectError) return Fail(WsaErrorOf(k->connectError));
  if (::connect(k->fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    k->writeArmed = true;
    S().postConnect(*k, 0);
    return 0;
  }
  int err = errno;
  if (err != EINPROGRESS) return Fail(WsaErrorOf(err));
  k->connecting = true;
  S().rearm(*k);
  if (k->nonBlocking) return Fail(WSAEWOULDBLOCK);
  if (!WaitReady(*k, POLLOUT)) return Fail(WSAEINTR);
  k = S().find(s);
  if (!k) return Fail(WSAENOTSOCK);
  int soerr = 0;
  socklen_t len = sizeof soerr;
  ::getsockopt(k->fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
  k->connecting = false;
  S().rearm(*k);
  return soerr ? Fail(WsaErrorOf(soerr)) : 0;
}

// WINSOCK.16
INT recv(SOCKET s, char* buf, INT len, INT flags) {
  return recvfrom(s, buf, len, flags, nullptr, nullptr);
}

// WINSOCK.17
INT recvfrom(SOCKET s, char* buf, INT len, INT flags, SOCKADDR_IN* from, INT* fromlen) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  if (len < 0 || (len > 0 && !buf)) return Fail(WSAEFAULT);
  if (from && (!fromlen || *fromlen < static_cast<INT>(sizeof(SOCKADDR_IN)))) return Fail(WSAEFAULT);
  int hostFlags = MSG_DONTWAIT | ((flags & WS_MSG_PEEK) ? MSG_PEEK : 0) | ((flags & WS_MSG_OOB) ? MSG_OOB : 0);
  for (;;) {
    sockaddr_in a{};
    socklen_t alen = sizeof a;
    ssize_t n = ::recvfrom(k->fd, buf, static_cast<size_t>(len), hostFlags,
                           reinterpret_cast<sockaddr*>(&a), &alen);
    int err = errno;
    // Whatever the call took, the next FD_READ may go: what is left is
    // announced again by the poll.
    k->readArmed = true;
    S().rearm(*k);
    if (n >= 0) {
      if (from) FromHost(a, from, fromlen);
      return static_cast<INT>(n);
    }
    if (err == EMSGSIZE) return Fail(WSAEMSGSIZE);
    const bool wouldBlock = err == EAGAIN || err == EWOULDBLOCK;
    // A caller that polls its receives: the PC may wait for the socket
    // when it has nothing else to do, as after a select that found it quiet.
    if (wouldBlock && k->nonBlocking) {
      Pc::current().scheduler().noteQuietPoll({pollfd{k->fd, POLLIN, 0}});
    }
    if (!wouldBlock || k->nonBlocking) return Fail(WsaErrorOf(err));
    if (!WaitReady(*k, POLLIN)) return Fail(WSAEINTR);
    k = S().find(s);
    if (!k) return Fail(WSAENOTSOCK);
  }
}

// WINSOCK.19
INT send(SOCKET s, const char* buf, INT len, INT flags) {
  return sendto(s, buf, len, flags, nullptr, 0);
}

// WINSOCK.20
INT sendto(SOCKET s, const char* buf, INT len, INT flags, const SOCKADDR_IN* to, INT tolen) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  if (len < 0 || (len > 0 && !buf)) return Fail(WSAEFAULT);
  sockaddr_in a;
  bool addressed = to != nullptr && k->type == WS_SOCK_DGRAM;
  if (addressed && !ToHost(to, tolen, a)) return Fail(WSAEFAULT);
  int hostFlags = MSG_DONTWAIT | MSG_NOSIGNAL | ((flags & WS_MSG_OOB) ? MSG_OOB : 0);
  for (;;) {
    ssize_t n = addressed ? ::sendto(k->fd, buf, static_cast<size_t>(len), hostFlags,
                                     reinterpret_cast<sockaddr*>(&a), sizeof a)
                          : ::send(k->fd, buf, static_cast<size_t>(len), hostFlags);
    int err = errno;
    if (n >= 0) return static_cast<INT>(n);
    if (err == EAGAIN || err == EWOULDBLOCK) {
      // FD_WRITE goes once the stack has room again.
      k->writeArmed = true;
      S().rearm(*k);
      if (!k->nonBlocking) {
        if (!WaitReady(*k, POLLOUT)) return Fail(WSAEINTR);
        k = S().find(s);
        if (!k) return Fail(WSAENOTSOCK);
        continue;
      }
    }
    if (err == EPIPE) return Fail(k->shutSend ? WSAESHUTDOWN : WSAECONNRESET);
    return Fail(WsaErrorOf(err));
  }
}

// WINSOCK.22
INT shutdown(SOCKET s, INT how) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  if (how < 0 || how > 2) return Fail(WSAEINVAL);
  if (::shutdown(k->fd, how) < 0) return FailHost();
  if (how >= 1) k->shutSend = true;
  return 0;
}

namespace {

INT Name(SOCKET s, SOCKADDR_IN* name, INT* namelen, bool peer) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  if (!name || !namelen || *namelen < static_cast<INT>(sizeof(SOCKADDR_IN))) return Fail(WSAEFAULT);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  auto* h = reinterpret_cast<sockaddr*>(&a);
  if ((peer ? ::getpeername(k->fd, h, &len) : ::getsockname(k->fd, h, &len)) < 0) return FailHost();
  FromHost(a, name, namelen);
  return 0;
}

}  // namespace

// WINSOCK.5
INT getpeername(SOCKET s, SOCKADDR_IN* name, INT* namelen) { return Name(s, name, namelen, true); }

// WINSOCK.6
INT getsockname(SOCKET s, SOCKADDR_IN* name, INT* namelen) { return Name(s, name, namelen, false); }

namespace {

// The host level and option of a Windows Sockets option; false when the
// host has none.
bool HostOption(INT level, INT opt, int& hl, int& ho) {
  if (level == WS_SOL_SOCKET) {
    hl = SOL_SOCKET;
    switch (opt) {
      case WS_SO_REUSEADDR: ho = SO_REUSEADDR; return true;
      case WS_SO_KEEPALIVE: ho = SO_KEEPALIVE; return true;
      case WS_SO_BROADCAST: ho = SO_BROADCAST; return true;
      case WS_SO_LINGER: ho = SO_LINGER; return true;
      case WS_SO_OOBINLINE: ho = SO_OOBINLINE; return true;
      case WS_SO_SNDBUF: ho = SO_SNDBUF; return true;
      case WS_SO_RCVBUF: ho = SO_RCVBUF; return true;
      case WS_SO_ERROR: ho = SO_ERROR; return true;
      case WS_SO_TYPE: ho = SO_TYPE; return true;
      default: return false;
    }
  }
  if (level == WS_IPPROTO_TCP && opt == WS_TCP_NODELAY) {
    hl = IPPROTO_TCP;
    ho = TCP_NODELAY;
    return true;
  }
  return false;
}

}  // namespace

// WINSOCK.21: values are 16-bit words (a 4-byte length is read as one),
// the linger option a LINGER record.
INT setsockopt(SOCKET s, INT level, INT optname, const char* optval, INT optlen) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  int hl, ho;
  if (!HostOption(level, optname, hl, ho) || optname == WS_SO_ERROR || optname == WS_SO_TYPE) {
    return Fail(WSAENOPROTOOPT);
  }
  if (!optval || optlen < 2) return Fail(WSAEFAULT);
  if (ho == SO_LINGER && hl == SOL_SOCKET) {
    if (optlen < 4) return Fail(WSAEFAULT);
    LINGER l;
    std::memcpy(&l, optval, sizeof l);
    ::linger hlng{l.l_onoff ? 1 : 0, l.l_linger};
    if (::setsockopt(k->fd, hl, ho, &hlng, sizeof hlng) < 0) return FailHost();
    return 0;
  }
  WORD w;
  std::memcpy(&w, optval, 2);
  int v = w;
  if (::setsockopt(k->fd, hl, ho, &v, sizeof v) < 0) return FailHost();
  return 0;
}

// WINSOCK.7
INT getsockopt(SOCKET s, INT level, INT optname, char* optval, INT* optlen) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  int hl, ho;
  if (!HostOption(level, optname, hl, ho)) return Fail(WSAENOPROTOOPT);
  if (!optval || !optlen || *optlen < 2) return Fail(WSAEFAULT);
  if (ho == SO_LINGER && hl == SOL_SOCKET) {
    if (*optlen < 4) return Fail(WSAEFAULT);
    ::linger hlng{};
    socklen_t len = sizeof hlng;
    if (::getsockopt(k->fd, hl, ho, &hlng, &len) < 0) return FailHost();
    LINGER l{static_cast<WORD>(hlng.l_onoff), static_cast<WORD>(hlng.l_linger)};
    std::memcpy(optval, &l, sizeof l);
    *optlen = sizeof l;
    return 0;
  }
  int v = 0;
  socklen_t len = sizeof v;
  if (::getsockopt(k->fd, hl, ho, &v, &len) < 0) return FailHost();
  if (ho == SO_ERROR && hl == SOL_SOCKET) v = v ? WsaErrorOf(v) : 0;
  WORD w = static_cast<WORD>(v);
  std::memset(optval, 0, *optlen);
  std::memcpy(optval, &w, 2);
  *optlen = std::min<INT>(*optlen, 4);
  return 0;
}

// WINSOCK.12
INT ioctlsocket(SOCKET s, LONG cmd, DWORD* argp) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  if (!argp) return Fail(WSAEFAULT);
  if (cmd == WS_FIONBIO) {
    // A socket under WSAAsyncSelect stays non-blocking.
    if (*argp == 0 && k->events) return Fail(WSAEINVAL);
    k->nonBlocking = *argp != 0;
    return 0;
  }
  if (cmd == WS_FIONREAD) {
    int n = 0;
    if (::ioctl(k->fd, FIONREAD, &n) < 0) return FailHost();
    *argp = static_cast<DWORD>(n);
    return 0;
  }
  if (cmd == WS_SIOCATMARK) {
    int at = 0;
    if (::ioctl(k->fd, SIOCATMARK, &at) < 0) return FailHost();
    *argp = at ? 1 : 0;
    return 0;
  }
  return Fail(WSAEINVAL);
}

// WINSOCK.18: the sets name handles of the DLL; a time-out of zero asks
// once, a longer one waits in the PC's poll loop.
INT select(INT, WS_FD_SET* readfds, WS_FD_SET* writefds, WS_FD_SET* exceptfds, const TIMEVAL* timeout) {
  if (!Registered()) return Fail(WSANOTINITIALISED);
  std::vector<pollfd> pfds;
  struct Ref {
    WS_FD_SET* set;
    int index;
  };
  std::vector<Ref> refs;
  WS_FD_SET* sets[3] = {readfds, writefds, exceptfds};
  const short ev[3] = {POLLIN, POLLOUT, POLLPRI};
  for (int i = 0; i < 3; ++i) {
    if (!sets[i]) continue;
    if (sets[i]->fd_count > WS_FD_SETSIZE) return Fail(WSAEINVAL);
    for (int j = 0; j < sets[i]->fd_count; ++j) {
      Sock* k = S().find(sets[i]->fd_array[j]);
      if (!k) return Fail(WSAENOTSOCK);
      pfds.push_back(pollfd{k->fd, ev[i], 0});
      refs.push_back(Ref{sets[i], j});
    }
  }
  long waitMs = -1;
  if (timeout) waitMs = std::max<long>(0, timeout->tv_sec * 1000L + timeout->tv_usec / 1000);
  uint64_t deadline = Pc::current().clock().nowMs() + (waitMs > 0 ? waitMs : 0);
  int n;
  for (;;) {
    for (auto& p : pfds) p.revents = 0;
    n = ::poll(pfds.data(), pfds.size(), 0);
    if (n < 0) return FailHost();
    if (n > 0) break;
    if (waitMs == 0) {
      // A caller that asks without waiting polls: the PC may wait for
      // these when it has nothing else to do.
      Pc::current().scheduler().noteQuietPoll(pfds);
      break;
    }
    long left = waitMs < 0 ? -1 : static_cast<long>(deadline - Pc::current().clock().nowMs());
    if (waitMs > 0 && left <= 0) break;
    S().blocking = true;
    S().cancelBlocking = false;
    WaitForDescriptors(pfds, left);
    S().blocking = false;
    if (S().cancelBlocking) return Fail(WSAEINTR);
  }
  // Ready ones are kept in each set, in their order.
  WORD kept[3] = {0, 0, 0};
  int total = 0;
  for (size_t i = 0; i < pfds.size(); ++i) {
    int which = refs[i].set == readfds ? 0 : refs[i].set == writefds ? 1 : 2;
    short got = pfds[i].revents;
    bool ready = which == 0 ? (got & (POLLIN | POLLHUP | POLLERR)) != 0
                 : which == 1 ? (got & (POLLOUT | POLLERR | POLLHUP)) != 0
                              : (got & POLLPRI) != 0;
    // A connect that failed leaves the socket in error, not writable,
    // whether its outcome came here or with a notification before.
    if (ready && which == 1) {
      Sock* k = S().find(refs[i].set->fd_array[refs[i].index]);
      if (k && k->connecting) {
        int soerr = 0;
        socklen_t len = sizeof soerr;
        ::getsockopt(k->fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
        k->connecting = false;
        k->connectError = soerr;
        S().rearm(*k);
      }
      if (k && k->connectError) ready = false;
    }
    if (ready) {
      refs[i].set->fd_array[kept[which]++] = refs[i].set->fd_array[refs[i].index];
      ++total;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (sets[i]) sets[i]->fd_count = kept[i];
  }
  return static_cast<INT>(total);
}

// WINSOCK.101
INT WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, LONG events) {
  Sock* k = Check(s);
  if (!k) return SOCKET_ERROR;
  if (events && !IsWindow(hwnd)) return Fail(WSAEINVAL);
  k->window = hwnd;
  k->message = msg;
  k->events = events & 0x3F;
  if (k->events) k->nonBlocking = true;
  k->readArmed = k->writeArmed = true;
  k->closePosted = false;
  S().rearm(*k);
  return 0;
}

// WINSOCK.113
INT WSACancelBlockingCall() {
  auto& st = S();
  if (!st.blocking) return Fail(WSAEINVAL);
  st.cancelBlocking = true;
  return 0;
}

// WINSOCK.114
BOOL WSAIsBlocking() { return S().blocking ? TRUE : FALSE; }

// WINSOCK.109, WINSOCK.110: the DLL's blocking calls wait in the PC's poll
// loop; a hook is kept and handed back but not called.
FARPROC WSASetBlockingHook(FARPROC hook) {
  FARPROC old = S().blockingHook;
  S().blockingHook = hook;
  return old;
}
INT WSAUnhookBlockingHook() {
  S().blockingHook = nullptr;
  return 0;
}

// Exported only by the product's own stack (ProductWinsockModule).
DWORD getifflags(INT interfaceNumber) {
  if (interfaceNumber != 0) return 0;
  return S().settings.duplicateAddress ? IFF_DUPLICATE : 0;
}

}  // namespace pcv::winsock
