// WINSOCK.DLL's socket table and its notifications from the PC's poll loop.
#include "platform/winsock/winsock_state.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"

namespace pcv::winsock {

Settings ReadSettings(bool productStack) {
  Settings s;
  if (productStack) s.description = "KTR TCP/IP Windows Sockets 1.1";
  Pc* pc = Pc::currentOrNull();
  if (!pc) return s;
  auto& m = pc->config().settings;
  auto get = [&](const char* k) -> const std::string* {
    auto it = m.find(k);
    return it == m.end() ? nullptr : &it->second;
  };
  if (auto* v = get("winsock.description")) s.description = *v;
  if (auto* v = get("winsock.version")) {
    if (*v == "1.0") s.highVersion = 0x0001;
    else if (*v == "none") s.highVersion = 0;
  }
  if (auto* v = get("winsock.duplicate")) s.duplicateAddress = *v == "1";
  if (auto* v = get("winsock.netdir")) s.netDir = *v;
  return s;
}

WsState::WsState() : settings(ReadSettings(ProductStackLoaded())), sockets(1) {}

WsState::~WsState() {
  {
    std::lock_guard<std::mutex> lock(mailbox->mutex);
    mailbox->open = false;
  }
  Pc* pc = Pc::currentOrNull();
  for (auto& k : sockets) {
    if (k.fd < 0) continue;
    if (pc && k.watch >= 0) pc->scheduler().unwatchFd(k.watch);
    ::close(k.fd);
  }
  // Look-ups still on their threads no longer hold the PC awake.
  if (pc) {
    for (size_t i = 0; i < lookups.size(); ++i) pc->scheduler().endThreadWork();
  }
}

namespace {
kernel::LoadedModule* LoadedDll() {
  kernel::LoadedModule* m = kernel::FindLoadedByDef(WinsockModule());
  return m ? m : kernel::FindLoadedByDef(ProductWinsockModule());
}
}  // namespace

bool ProductStackLoaded() {
  return !kernel::FindLoadedByDef(WinsockModule()) && kernel::FindLoadedByDef(ProductWinsockModule());
}

WsState& S() {
  kernel::LoadedModule* m = LoadedDll();
  if (!m) throw std::logic_error("WINSOCK.DLL is not loaded");
  return kernel::DataIn<WsState>(m->data);
}

WsState* StateIfLoaded() {
  kernel::LoadedModule* m = LoadedDll();
  return m ? &kernel::DataIn<WsState>(m->data) : nullptr;
}

SOCKET WsState::add(int fd, int type) {
  size_t s = 1;
  while (s < sockets.size() && sockets[s].fd >= 0) ++s;
  if (s >= kMaxSockets) return INVALID_SOCKET;
  if (s == sockets.size()) sockets.emplace_back();
  Sock& k = sockets[s];
  k = Sock{};
  k.fd = fd;
  k.type = type;
  k.task = GetCurrentTask();
  return static_cast<SOCKET>(s);
}

Sock* WsState::find(SOCKET s) {
  if (s == 0 || s >= sockets.size() || sockets[s].fd < 0) return nullptr;
  return &sockets[s];
}

void WsState::remove(SOCKET s) {
  Sock* k = find(s);
  if (!k) return;
  if (k->watch >= 0) Pc::current().scheduler().unwatchFd(k->watch);
  ::close(k->fd);
  *k = Sock{};
}

void WsState::rearm(Sock& k) {
  short want = 0;
  if (k.events) {
    // Read events: one announcement until the call that consumes it; a
    // socket whose data is still unread does not wake the poll loop again.
    LONG readSide = k.listening ? FD_ACCEPT : (FD_READ | FD_CLOSE | FD_OOB);
    if ((k.events & readSide) && k.readArmed && !k.closePosted) want |= POLLIN;
    if (k.connecting && (k.events & (FD_CONNECT | FD_WRITE))) want |= POLLOUT;
    else if (!k.listening && k.writeArmed && (k.events & FD_WRITE)) want |= POLLOUT;
  }
  if (want == k.watched && (k.watch >= 0) == (want != 0)) return;
  auto& sched = Pc::current().scheduler();
  if (k.watch >= 0) sched.unwatchFd(k.watch);
  k.watch = -1;
  k.watched = want;
  if (!want) return;
  SOCKET s = static_cast<SOCKET>(&k - sockets.data());
  k.watch = sched.watchFd(k.fd, want, [this, s](short revents) { onReady(s, revents); });
}

void WsState::post(Sock& k, SOCKET s, LONG event, INT error) {
  if (!(k.events & event) || !k.window) return;
  if (k.handleInLParam) {
    PostMessage(k.window, k.message, 0, MAKELONG(s, static_cast<WORD>(event)));
  } else {
    PostMessage(k.window, k.message, s, WSAMAKESELECTREPLY(static_cast<WORD>(event), static_cast<WORD>(error)));
  }
}

void WsState::postConnect(Sock& k, int hostError) {
  SOCKET s = static_cast<SOCKET>(&k - sockets.data());
  k.connecting = false;
  post(k, s, FD_CONNECT, hostError ? WsaErrorOf(hostError) : 0);
  if (!hostError && (k.events & FD_WRITE) && k.writeArmed) {
    post(k, s, FD_WRITE, 0);
    k.writeArmed = false;
  }
  rearm(k);
}

void WsState::onReady(SOCKET s, short revents) {
  Sock* k = find(s);
  if (!k) return;
  if (k->connecting && (revents & (POLLOUT | POLLERR | POLLHUP))) {
    int soerr = 0;
    socklen_t len = sizeof soerr;
    ::getsockopt(k->fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
    k->connectError = soerr;
    postConnect(*k, soerr);
    return;
  }
  if (revents & (POLLIN | POLLERR | POLLHUP)) {
    if (k->listening) {
      post(*k, s, FD_ACCEPT, 0);
      k->readArmed = false;
    } else {
      char c;
      ssize_t n = ::recv(k->fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
      int err = errno;
      if (n > 0 || (n == 0 && k->type == WS_SOCK_DGRAM)) {
        if (k->readArmed) {
          post(*k, s, FD_READ, 0);
          k->readArmed = false;
        }
      } else if (n == 0 || (err != EAGAIN && err != EWOULDBLOCK)) {
        // The peer closed (or reset): FD_CLOSE once, then nothing more to
        // read is announced.
        if (!k->closePosted) {
          k->closePosted = true;
          post(*k, s, FD_CLOSE, n == 0 ? 0 : WsaErrorOf(err));
        }
        k->readArmed = false;
      }
    }
  }
  if ((revents & POLLOUT) && k->writeArmed && !k->listening) {
    post(*k, s, FD_WRITE, 0);
    k->writeArmed = false;
  }
  rearm(*k);
}

void WsState::releaseTask(HTASK task) {
  for (size_t s = 1; s < sockets.size(); ++s) {
    if (sockets[s].fd >= 0 && sockets[s].task == task) remove(static_cast<SOCKET>(s));
  }
  // A look-up of the task still running writes into nothing when it ends.
  for (auto it = lookups.begin(); it != lookups.end();) {
    if (it->second.task == task) {
      Pc::current().scheduler().endThreadWork();
      it = lookups.erase(it);
    } else {
      ++it;
    }
  }
}

INT WsaErrorOf(int e) {
  switch (e) {
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: case EHOSTDOWN: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

void WaitForDescriptors(const std::vector<pollfd>& fds, long timeoutMs) {
  Pc& pc = Pc::current();
  Scheduler& sched = pc.scheduler();
  Task* self = pc.currentTask();
  bool woken = false;
  auto wake = [&sched, self, &woken] {
    if (woken) return;
    woken = true;
    sched.wake(self);
  };
  std::vector<int> ids;
  for (const auto& p : fds) ids.push_back(sched.watchFd(p.fd, p.events | POLLPRI, [&wake](short) { wake(); }));
  uint64_t timer = 0;
  if (timeoutMs >= 0) timer = pc.clock().after(static_cast<uint64_t>(timeoutMs), [&wake] { wake(); });
  while (!woken) sched.wait();
  for (int id : ids) sched.unwatchFd(id);
  if (timer) pc.clock().cancel(timer);
}

void WaitForDescriptor(int fd, short events, long timeoutMs) {
  WaitForDescriptors({pollfd{fd, events, 0}}, timeoutMs);
}

}  // namespace pcv::winsock
