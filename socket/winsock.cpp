// Internet sockets through winsock.dll: binding, quirks, task start-up and
// the calls of kind 3.
#include "socket/winsock.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "socket/state.h"

namespace pcv::vostsock {

namespace {

// clang-format off
// vendor text     async  async   sync    close  task    task   4096  accept
//                 select lookup  lookup  delay  window  table  cap   in select
constexpr Quirks kQuirkTable[] = {
    {"KTR",          1,     1,      1,      0,     1,      0,     0,    0},
    {"NetManage",    1,     1,      1,      0,     1,      0,     0,    0},
    {"Sun",          0,     0,      0,      1,     0,      1,     0,    0},
    {"DEC",          0,     0,      1,      0,     0,      0,     0,    0},
    {"Novell",       1,     1,      1,      0,     1,      0,     0,    0},
    {"FTP Software", 0,     0,      1,      0,     0,      0,     1,    0},
    {"SuperTCP",     0,     1,      0,      0,     0,      0,     0,    1},
    {"",             0,     0,      1,      0,     0,      0,     0,    0},
};
// clang-format on

constexpr DWORD kCloseDelay = 55;
constexpr INT kMaxTransfer = 4096;

WinsockBinding& B() { return S().winsock; }
const WinsockProcs& P() { return S().winsock.p; }

template <class F>
bool BindOne(HINSTANCE dll, const char* name, F& slot) {
  slot = reinterpret_cast<F>(GetProcAddress(dll, name));
  return slot != nullptr;
}

bool BindProcs(HINSTANCE dll, WinsockProcs& p, bool withHostname) {
  bool ok = true;
#define WS_BIND(fn) ok &= BindOne(dll, #fn, p.fn)
  WS_BIND(accept); WS_BIND(bind); WS_BIND(closesocket); WS_BIND(connect);
  WS_BIND(getpeername); WS_BIND(getsockname); WS_BIND(getsockopt); WS_BIND(ioctlsocket);
  WS_BIND(listen); WS_BIND(recv); WS_BIND(recvfrom); WS_BIND(select); WS_BIND(send);
  WS_BIND(sendto); WS_BIND(setsockopt); WS_BIND(shutdown); WS_BIND(socket);
  WS_BIND(gethostbyaddr); WS_BIND(gethostbyname); WS_BIND(WSAAsyncGetHostByAddr);
  WS_BIND(WSAAsyncGetHostByName); WS_BIND(WSAAsyncSelect); WS_BIND(WSACancelBlockingCall);
  WS_BIND(WSACleanup); WS_BIND(WSAGetLastError); WS_BIND(WSASetBlockingHook);
  WS_BIND(WSAStartup); WS_BIND(WSAUnhookBlockingHook);
  if (withHostname) WS_BIND(gethostname);
#undef WS_BIND
  return ok;
}

// The stack's failure: its own error number for the calling task.
INT StackFail() {
  setErrno(0);
  return -1;
}

bool WouldBlock() { return S().winsock.lastError == ws::WSAEWOULDBLOCK; }

WinsockPart& W(int s) { return S().sockets[s].winsock; }

HWND NotifyWindow(int s) {
  auto& st = S();
  if (B().quirks.taskWindow) {
    int slot = findTask(st.sockets[s].owner);
    if (slot >= 0 && st.tasks[slot].notifyWindow) return st.tasks[slot].notifyWindow;
  }
  return st.window;
}

// A new or accepted socket: no linger, then notifications or non-blocking.
INT Prepare(int s) {
  ws::LINGER off{0, 0};
  P().setsockopt(W(s).handle, ws::WS_SOL_SOCKET, ws::WS_SO_LINGER, reinterpret_cast<const char*>(&off), 4);
  if (B().quirks.asyncSelect) {
    if (P().WSAAsyncSelect(W(s).handle, NotifyWindow(s), WM_VK_SELECT + s, 0x3F) == 0) return 0;
  } else {
    DWORD on = 1;
    if (P().ioctlsocket(W(s).handle, ws::WS_FIONBIO, &on) >= 0) return 0;
  }
  return StackFail();
}

// A datagram socket is bound to any address before its first transfer.
void ImplicitBind(int s) {
  if (W(s).bound) return;
  ws::SOCKADDR_IN any{};
  any.sin_family = ws::WS_AF_INET;
  P().bind(W(s).handle, &any, sizeof any);
  W(s).bound = true;
}

INT Cap(INT length) { return B().quirks.cap4096 ? std::min(length, kMaxTransfer) : length; }

}  // namespace

Quirks ChooseQuirks(const char* description, int capabilities) {
  if (capabilities != -1) {
    Quirks q{"special"};
    BYTE* flags[] = {&q.asyncSelect, &q.asyncLookup, &q.syncLookup, &q.closeDelay,
                     &q.taskWindow, &q.taskTableClear, &q.cap4096};
    for (int bit = 1; bit <= 7; ++bit) *flags[bit - 1] = (capabilities >> bit) & 1;
    return q;
  }
  for (const Quirks& q : kQuirkTable) {
    if (!*q.vendor || (description && std::strstr(description, q.vendor))) return q;
  }
  return kQuirkTable[std::size(kQuirkTable) - 1];
}

bool WinsockBound() { return S().winsock.dll != 0; }

INT WinsockLastError() {
  INT n = P().WSAGetLastError();
  if (n == ws::WSAENOBUFS) {
    Yield();
    n = ws::WSAEWOULDBLOCK;
  }
  B().lastError = n;
  return n;
}

bool BindWinsock(VKDATA& info) {
  WinsockBinding& b = B();
  ws::WSADATA d{};
  if (b.dll) return b.p.WSAStartup(b.version, &d) == 0;
  b.refusedDescription.clear();
  HINSTANCE dll = LoadLibrary("winsock.dll");
  if (dll < 32) {
    b.lastError = 100 + dll;
    return false;
  }
  WinsockProcs p{};
  if (!BindProcs(dll, p, false)) {
    FreeLibrary(dll);
    return false;
  }
  WORD version = 0x0101;
  if (p.WSAStartup(version, &d) != 0) {
    version = 0x0001;
    if (p.WSAStartup(version, &d) != 0) {
      b.refusedDescription = std::string(d.szDescription, strnlen(d.szDescription, ws::WSADESCRIPTION_LEN));
      FreeLibrary(dll);
      return false;
    }
  }
  // A stack of version 1.0 has no gethostname to call.
  if (d.wVersion != 1 && !BindProcs(dll, p, true)) {
    p.WSACleanup();
    FreeLibrary(dll);
    return false;
  }
  if (d.wVersion == 1) {
    version = 0x0001;
    p.gethostname = nullptr;
  }
  b.dll = dll;
  b.p = p;
  b.version = version;
  d.szDescription[ws::WSADESCRIPTION_LEN] = 0;
  b.quirks = ChooseQuirks(d.szDescription, S().capabilities);
  // Version, highest version, description, status, sockets and datagram
  // size: the record without its vendor pointer.
  static_assert(sizeof info.wsaData == offsetof(ws::WSADATA, lpVendorInfo));
  std::memcpy(info.wsaData, &d, sizeof info.wsaData);
  return true;
}

void UnbindWinsock() {
  WinsockBinding& b = B();
  if (!b.dll) return;
  b.p.WSACleanup();
  FreeLibrary(b.dll);
  b.dll = 0;
  b.p = WinsockProcs{};
}

bool WinsockTaskStartup() {
  ws::WSADATA d{};
  INT r = P().WSAStartup(B().version, &d);
  if (r == 0) return true;
  setErrno(r);
  return false;
}

// The vendor workaround of the task table clear patched the stack's own
// data; the stand-in frees a task's state in its WSACleanup, so only the
// clean-up itself is called.
void WinsockTaskCleanup() { P().WSACleanup(); }

INT wsSocket(int s, INT type) {
  ws::SOCKET h = P().socket(ws::WS_AF_INET, type, 0);
  if (h == ws::INVALID_SOCKET) return StackFail();
  attachSocket(s, KIND_WINSOCK, type == VKSOCK_STREAM ? STATE_CREATED : STATE_DATAGRAM,
               static_cast<WORD>(type));
  W(s) = WinsockPart{};
  W(s).handle = h;
  W(s).bound = type == VKSOCK_STREAM;
  if (Prepare(s) < 0) {
    P().closesocket(h);
    detachSocket(s);
    return -1;
  }
  return s;
}

INT wsBind(int s, const void* address, INT length) {
  if (address && length >= 2 && *static_cast<const WORD*>(address) == VKAF_LOCAL) {
    return fail(WSAEAFNOSUPPORT);
  }
  if (P().bind(W(s).handle, static_cast<const ws::SOCKADDR_IN*>(address), length) != 0) {
    return StackFail();
  }
  W(s).bound = true;
  return 0;
}

INT wsListen(int s, INT backlog) {
  if (P().listen(W(s).handle, backlog) != 0) return StackFail();
  S().sockets[s].state = STATE_LISTENING;
  W(s).advance = -1;
  return 0;
}

INT wsAccept(int s, void* address, INT* length) {
  for (;;) {
    ws::SOCKET h;
    if (W(s).advance >= 0) {
      h = static_cast<ws::SOCKET>(W(s).advance);
      W(s).advance = -1;
      if (address && length) {
        INT n = std::clamp<INT>(*length, 0, W(s).advanceLength);
        std::memcpy(address, W(s).advanceAddress, n);
        *length = n;
      }
    } else {
      ws::SOCKADDR_IN own{};
      INT ownLength = sizeof own;
      bool callers = address && length;
      h = P().accept(W(s).handle, callers ? static_cast<ws::SOCKADDR_IN*>(address) : &own,
                     callers ? length : &ownLength);
      if (h == ws::INVALID_SOCKET) {
        StackFail();
        if (!WouldBlock()) return -1;
        if (S().sockets[s].nonBlocking) return -1;
        if (inetWait(s, false) < 0) return -1;
        continue;
      }
    }
    int n = allocSocket(VKAF_INET);
    if (n < 0) {
      P().closesocket(h);
      return fail(VKE_SOCKTABLEFULL);
    }
    attachSocket(n, KIND_WINSOCK, STATE_CONNECTED, VKSOCK_STREAM);
    W(n) = WinsockPart{};
    W(n).handle = h;
    W(n).bound = true;
    if (Prepare(n) < 0) {
      P().closesocket(h);
      detachSocket(n);
      return -1;
    }
    return n;
  }
}

int waitConnect(int s, DWORD deadline, bool& writable) {
  LONG left = static_cast<LONG>(deadline - tickNow());
  if (left <= 0) return fail(WSAETIMEDOUT);
  SocketSet rd, wr;
  rd.add(s);
  wr.add(s);
  TIMEVAL t{left / 1000, (left % 1000) * 1000};
  if (VKSELECT(s + 1, &rd, &wr, nullptr, &t) < 0) return -1;
  if (rd.has(s) && !wr.has(s)) return fail(WSAECONNREFUSED);
  writable = wr.has(s);
  return 0;
}

INT wsConnect(int s, const void* address, INT length) {
  DWORD deadline = tickNow() + kConnectTimeout;
  auto& e = S().sockets[s];
  WinsockPart& w = W(s);
  for (;;) {
    if (w.connectProgress == 1) {
      w.connectProgress = 2;
    } else if (w.connectProgress == 0) {
      if (P().connect(w.handle, static_cast<const ws::SOCKADDR_IN*>(address), length) == 0) {
        e.state = STATE_CONNECTED;
        return 0;
      }
      INT raw = P().WSAGetLastError();
      if (raw == ws::WSAEWOULDBLOCK) {
        w.connectProgress = 2;
      } else if (raw == ws::WSAEINPROGRESS) {
        return fail(VKE_REFUSEDTASK);
      } else if (raw != ws::WSAENOBUFS) {
        return StackFail();
      }
    }
    // Waiting for the outcome.
    if (e.nonBlocking) {
      e.state = STATE_CONNECTED;
      w.connectProgress = 1;
      return fail(WSAEINPROGRESS);
    }
    bool writable = false;
    if (waitConnect(s, deadline, writable) < 0) {
      w.connectProgress = VKGETERRNO() == VKE_INTERRUPTED ? 1 : 0;
      return -1;
    }
    if (w.connectProgress == 2 && writable) {
      w.connectProgress = 0;
      e.state = STATE_CONNECTED;
      return 0;
    }
  }
}

INT wsRecv(int s, LPSTR buffer, INT length, INT flags, void* from, INT* fromLength, bool datagram) {
  if (datagram) ImplicitBind(s);
  for (;;) {
    INT n = datagram ? P().recvfrom(W(s).handle, buffer, Cap(length), flags,
                                    static_cast<ws::SOCKADDR_IN*>(from), fromLength)
                     : P().recv(W(s).handle, buffer, Cap(length), flags);
    if (n >= 0) return n;
    StackFail();
    if (!WouldBlock() || S().sockets[s].nonBlocking) return -1;
    if (inetWait(s, false) < 0) return -1;
  }
}

INT wsSend(int s, LPCSTR buffer, INT length, INT flags, const void* to, INT toLength,
           bool datagram) {
  if (datagram) ImplicitBind(s);
  for (;;) {
    INT n = datagram ? P().sendto(W(s).handle, buffer, Cap(length), flags,
                                  static_cast<const ws::SOCKADDR_IN*>(to), toLength)
                     : P().send(W(s).handle, buffer, Cap(length), flags);
    if (n >= 0) return n;
    StackFail();
    if (!WouldBlock() || S().sockets[s].nonBlocking) return -1;
    if (inetWait(s, true) < 0) return -1;
  }
}

INT wsClose(int s) {
  if (B().quirks.closeDelay) {
    DWORD until = tickNow() + kCloseDelay;
    while (static_cast<LONG>(until - tickNow()) > 0) {
      if (waitEvent(WAIT_UNTIL, until) < 0) break;
    }
  }
  INT r = 0;
  if (W(s).advance >= 0) P().closesocket(static_cast<ws::SOCKET>(W(s).advance));
  if (P().closesocket(W(s).handle) != 0) r = StackFail();
  detachSocket(s);
  return r;
}

INT wsShutdown(int s, INT how) { return P().shutdown(W(s).handle, how) == 0 ? 0 : StackFail(); }

INT wsName(int s, void* address, INT* length, bool peer) {
  auto* a = static_cast<ws::SOCKADDR_IN*>(address);
  INT r = peer ? P().getpeername(W(s).handle, a, length) : P().getsockname(W(s).handle, a, length);
  return r == 0 ? 0 : StackFail();
}

INT wsGetOption(int s, INT level, INT option, void* value, INT* length) {
  return P().getsockopt(W(s).handle, level, option, static_cast<char*>(value), length) == 0 ? 0
                                                                                           : StackFail();
}

INT wsSetOption(int s, INT level, INT option, const void* value, INT length) {
  inetOption(option, value, length);
  return P().setsockopt(W(s).handle, level, option, static_cast<const char*>(value), length) == 0
             ? 0
             : StackFail();
}

INT wsIoctl(int s, DWORD request, DWORD* argument) {
  if (inetIoctl(s, request, argument)) return 0;
  return P().ioctlsocket(W(s).handle, static_cast<LONG>(request), argument) >= 0 ? 0 : StackFail();
}

void wsRetarget(HTASK task) {
  if (!WinsockBound() || !B().quirks.asyncSelect) return;
  auto& st = S();
  for (int s = 0; s < kMaxSockets; ++s) {
    if (st.sockets[s].kind == KIND_WINSOCK && st.sockets[s].owner == task) {
      P().WSAAsyncSelect(W(s).handle, NotifyWindow(s), WM_VK_SELECT + s, 0x3F);
    }
  }
}

DWORD wsSelectStep(const SocketSet& read, int count) {
  auto& st = S();
  for (int s = 0; s < count; ++s) {
    if (st.sockets[s].kind == KIND_WINSOCK && read.has(s) && !B().quirks.asyncSelect &&
        st.sockets[s].state != STATE_LISTENING) {
      return 55;
    }
  }
  return 500;
}

int wsSelect(const SocketSet& read, const SocketSet& write, SocketSet& readOut,
             SocketSet& writeOut, int count) {
  auto& st = S();
  ws::WS_FD_SET rl{}, wl{};
  int advanced = 0;
  auto put = [](ws::WS_FD_SET& set, ws::SOCKET h) {
    for (int i = 0; i < set.fd_count; ++i) {
      if (set.fd_array[i] == h) return;
    }
    if (set.fd_count < ws::WS_FD_SETSIZE) set.fd_array[set.fd_count++] = h;
  };
  for (int s = 0; s < count; ++s) {
    if (st.sockets[s].kind != KIND_WINSOCK || !(read.has(s) || write.has(s))) continue;
    WinsockPart& w = W(s);
    if (B().quirks.acceptInSelect && st.sockets[s].state == STATE_LISTENING && read.has(s)) {
      if (w.advance < 0) {
        INT len = sizeof w.advanceAddress;
        ws::SOCKET h = P().accept(w.handle, reinterpret_cast<ws::SOCKADDR_IN*>(w.advanceAddress), &len);
        if (h != ws::INVALID_SOCKET) {
          w.advance = h;
          w.advanceLength = len;
        }
      }
      if (w.advance >= 0) {
        readOut.add(s);
        ++advanced;
      }
      continue;
    }
    if (read.has(s)) put(rl, w.handle);
    if (write.has(s)) put(wl, w.handle);
  }
  if (rl.fd_count == 0 && wl.fd_count == 0) return advanced;
  ws::TIMEVAL zero{0, 0};
  INT r = P().select(0, &rl, &wl, nullptr, &zero);
  if (r < 0) return StackFail();
  auto in = [](const ws::WS_FD_SET& set, ws::SOCKET h) {
    for (int i = 0; i < set.fd_count; ++i) {
      if (set.fd_array[i] == h) return true;
    }
    return false;
  };
  for (int s = 0; s < count; ++s) {
    if (st.sockets[s].kind != KIND_WINSOCK) continue;
    if (read.has(s) && in(rl, W(s).handle)) readOut.add(s);
    if (write.has(s) && in(wl, W(s).handle)) writeOut.add(s);
  }
  return advanced + r;
}

}  // namespace pcv::vostsock
