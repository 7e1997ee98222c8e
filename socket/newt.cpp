// Internet sockets through nmpcip.dll: binding and the calls of kind 4.
#include "socket/newt.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "socket/state.h"

namespace pcv::vostsock {

namespace {

constexpr INT kWouldBlock = -35;
constexpr INT kInProgress = -36;
constexpr INT kAlready = -37;
constexpr INT kIsConnected = -56;

NewtBinding& B() { return S().newt; }
WORD& Handle(int s) { return S().sockets[s].newtHandle; }

// Notifications go to the owner task's notify window, else the library's.
void Tie(int s) {
  auto& st = S();
  int slot = findTask(st.sockets[s].owner);
  HWND w = slot >= 0 && st.tasks[slot].notifyWindow ? st.tasks[slot].notifyWindow : st.window;
  Newt().bindtowindow(Handle(s), w, WM_VK_SELECT + s);
}

template <class F>
bool BindOne(HINSTANCE dll, const char* name, F& slot) {
  slot = reinterpret_cast<F>(GetProcAddress(dll, name));
  return slot != nullptr;
}

}  // namespace

INT newtFail(INT code) { return fail(1400 - code); }

bool NewtBound() { return S().newt.dll != 0; }
const NewtProcs& Newt() { return S().newt.p; }

bool BindNewt() {
  NewtBinding& b = B();
  if (b.dll) return true;
  HINSTANCE dll = LoadLibrary("nmpcip.dll");
  if (dll < 32) {
    b.lastError = 100 + dll;
    return false;
  }
  NewtProcs p{};
  bool ok = true;
#define NEWT_BIND(fn) ok &= BindOne(dll, #fn, p.fn)
  NEWT_BIND(accept); NEWT_BIND(bind); NEWT_BIND(bindtowindow); NEWT_BIND(close_socket);
  NEWT_BIND(connect); NEWT_BIND(getdtablesize); NEWT_BIND(gethostbyaddr);
  NEWT_BIND(gethostbyname); NEWT_BIND(gethostid); NEWT_BIND(gethostname);
  NEWT_BIND(getpeername); NEWT_BIND(getsockname); NEWT_BIND(getsockopt); NEWT_BIND(ioctl);
  NEWT_BIND(listen); NEWT_BIND(recv); NEWT_BIND(recvfrom); NEWT_BIND(select); NEWT_BIND(send);
  NEWT_BIND(sendto); NEWT_BIND(setsockopt); NEWT_BIND(socket); NEWT_BIND(async_gethostbyname);
  NEWT_BIND(async_gethostbyaddr); NEWT_BIND(cancel_async_request);
#undef NEWT_BIND
  if (!ok) {
    FreeLibrary(dll);
    return false;
  }
  b.dll = dll;
  b.p = p;
  return true;
}

void UnbindNewt() {
  NewtBinding& b = B();
  if (!b.dll) return;
  FreeLibrary(b.dll);
  b.dll = 0;
  b.p = NewtProcs{};
}

INT newtSocket(int s, INT type) {
  INT h = Newt().socket(VKAF_INET, type, 0);
  if (h < 0) return newtFail(h);
  attachSocket(s, KIND_NEWT, type == VKSOCK_STREAM ? STATE_CREATED : STATE_DATAGRAM,
               static_cast<WORD>(type));
  Handle(s) = static_cast<WORD>(h);
  Tie(s);
  return s;
}

INT newtBind(int s, const void* address, INT length) {
  if (address && length >= 2 && *static_cast<const WORD*>(address) == VKAF_LOCAL) {
    return fail(WSAEAFNOSUPPORT);
  }
  INT r = Newt().bind(Handle(s), static_cast<const nw::SOCKADDR_IN*>(address), length);
  return r < 0 ? newtFail(r) : 0;
}

INT newtListen(int s, INT backlog) {
  INT r = Newt().listen(Handle(s), backlog);
  if (r < 0) return newtFail(r);
  S().sockets[s].state = STATE_LISTENING;
  return 0;
}

INT newtAccept(int s, void* address, INT* length) {
  for (;;) {
    nw::SOCKADDR_IN own{};
    INT ownLength = sizeof own;
    bool callers = address && length;
    INT h = Newt().accept(Handle(s), callers ? static_cast<nw::SOCKADDR_IN*>(address) : &own,
                          callers ? length : &ownLength);
    if (h == kWouldBlock && !S().sockets[s].nonBlocking) {
      if (inetWait(s, false) < 0) return -1;
      continue;
    }
    if (h < 0) return newtFail(h);
    int n = allocSocket(VKAF_INET);
    if (n < 0) {
      Newt().close_socket(h);
      return fail(VKE_SOCKTABLEFULL);
    }
    attachSocket(n, KIND_NEWT, STATE_CONNECTED, VKSOCK_STREAM);
    Handle(n) = static_cast<WORD>(h);
    Tie(n);
    return n;
  }
}

INT newtConnect(int s, const void* address, INT length) {
  DWORD deadline = tickNow() + kConnectTimeout;
  auto& e = S().sockets[s];
  for (;;) {
    INT r = Newt().connect(Handle(s), static_cast<const nw::SOCKADDR_IN*>(address), length);
    // Asked again once the outcome is in: already connected is success.
    if (r == 0 || r == kIsConnected) {
      e.state = STATE_CONNECTED;
      return 0;
    }
    if (r != kInProgress && r != kAlready) return newtFail(r);
    if (e.nonBlocking) {
      e.state = STATE_CONNECTED;
      return fail(WSAEINPROGRESS);
    }
    bool writable = false;
    if (waitConnect(s, deadline, writable) < 0) return -1;
  }
}

INT newtRecv(int s, LPSTR buffer, INT length, INT flags, void* from, INT* fromLength, bool datagram) {
  for (;;) {
    INT n = datagram ? Newt().recvfrom(Handle(s), buffer, length, flags,
                                       static_cast<nw::SOCKADDR_IN*>(from), fromLength)
                     : Newt().recv(Handle(s), buffer, length, flags);
    if (n >= 0) return n;
    if (n != kWouldBlock || S().sockets[s].nonBlocking) return newtFail(n);
    if (inetWait(s, false) < 0) return -1;
  }
}

INT newtSend(int s, LPCSTR buffer, INT length, INT flags, const void* to, INT toLength,
             bool datagram) {
  for (;;) {
    INT n = datagram ? Newt().sendto(Handle(s), buffer, length, flags,
                                     static_cast<const nw::SOCKADDR_IN*>(to), toLength)
                     : Newt().send(Handle(s), buffer, length, flags);
    if (n >= 0) return n;
    if (n != kWouldBlock || S().sockets[s].nonBlocking) return newtFail(n);
    if (inetWait(s, true) < 0) return -1;
  }
}

INT newtClose(int s) {
  INT r = Newt().close_socket(Handle(s));
  detachSocket(s);
  return r < 0 ? newtFail(r) : 0;
}

INT newtName(int s, void* address, INT* length, bool peer) {
  auto* a = static_cast<nw::SOCKADDR_IN*>(address);
  INT r = peer ? Newt().getpeername(Handle(s), a, length) : Newt().getsockname(Handle(s), a, length);
  return r < 0 ? newtFail(r) : 0;
}

INT newtGetOption(int s, INT level, INT option, void* value, INT* length) {
  INT r = Newt().getsockopt(Handle(s), level, option, static_cast<char*>(value), length);
  return r < 0 ? newtFail(r) : 0;
}

INT newtSetOption(int s, INT level, INT option, const void* value, INT length) {
  inetOption(option, value, length);
  INT r = Newt().setsockopt(Handle(s), level, option, static_cast<const char*>(value), length);
  // NEWT refuses some options the programs set as a matter of course.
  if (r < 0 && option != 4 && option != 0x20) return newtFail(r);
  return 0;
}

INT newtIoctl(int s, DWORD request, DWORD* argument) {
  if (inetIoctl(s, request, argument)) return 0;
  INT r = Newt().ioctl(Handle(s), static_cast<LONG>(request), argument);
  return r < 0 ? newtFail(r) : 0;
}

void newtRetarget(HTASK task) {
  if (!NewtBound()) return;
  auto& st = S();
  for (int s = 0; s < kMaxSockets; ++s) {
    if (st.sockets[s].kind == KIND_NEWT && st.sockets[s].owner == task) Tie(s);
  }
}

int newtSelect(const SocketSet& read, const SocketSet& write, SocketSet& readOut,
               SocketSet& writeOut, int count) {
  auto& st = S();
  nw::HandleMask rm{}, wm{};
  int highest = -1;
  for (int s = 0; s < count; ++s) {
    if (st.sockets[s].kind != KIND_NEWT) continue;
    WORD h = Handle(s);
    if (h >= nw::kTableSize) continue;
    if (read.has(s)) rm.w[h >> 5] |= 1u << (h & 31);
    if (write.has(s)) wm.w[h >> 5] |= 1u << (h & 31);
    if ((read.has(s) || write.has(s)) && h > highest) highest = h;
  }
  if (highest < 0) return 0;
  nw::TIMEVAL zero{0, 0};
  INT r = Newt().select(highest + 1, &rm, &wm, nullptr, &zero);
  if (r < 0) return newtFail(r);
  for (int s = 0; s < count; ++s) {
    if (st.sockets[s].kind != KIND_NEWT) continue;
    WORD h = Handle(s);
    if (h >= nw::kTableSize) continue;
    if (read.has(s) && ((rm.w[h >> 5] >> (h & 31)) & 1)) readOut.add(s);
    if (write.has(s) && ((wm.w[h >> 5] >> (h & 31)) & 1)) writeOut.add(s);
  }
  return r;
}

}  // namespace pcv::vostsock
