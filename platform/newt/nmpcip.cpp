// NMPCIP.DLL over WINSOCK.DLL: each call is the Windows Sockets call with
// NEWT's results (negative BSD codes).
#include "platform/newt/nmpcip.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/winsock/winsock_state.h"

namespace pcv::newt {

namespace ws = pcv::winsock;

namespace {

struct NewtTask {
  bool registered = false;
};

// A task is registered with WINSOCK.DLL at its first NEWT call.
void Enter() {
  Task* t = Pc::current().currentTask();
  if (!t) return;
  auto& n = t->state_of<NewtTask>();
  if (n.registered && t->state_of<ws::TaskRegistration>().startups > 0) return;
  ws::WSADATA d;
  n.registered = ws::WSAStartup(0x0101, &d) == 0;
}

// NEWT's code for the last Windows Sockets failure.
INT Code() {
  INT e = ws::WSAGetLastError();
  return static_cast<INT>(-(e >= 10000 && e < 11000 ? e - 10000 : e));
}

INT Result(INT r) { return r == ws::SOCKET_ERROR ? Code() : r; }

}  // namespace

// NMPCIP.1
INT accept(INT s, SOCKADDR_IN* addr, INT* addrlen) {
  Enter();
  ws::SOCKET h = ws::accept(static_cast<ws::SOCKET>(s), addr, addrlen);
  if (h == ws::INVALID_SOCKET) return Code();
  if (h >= kTableSize) {
    ws::closesocket(h);
    return -24;
  }
  // The accepted socket keeps NEWT's form of notification.
  if (ws::Sock* k = ws::S().find(h)) k->handleInLParam = true;
  return static_cast<INT>(h);
}

// NMPCIP.2
INT bind(INT s, const SOCKADDR_IN* addr, INT len) {
  Enter();
  return Result(ws::bind(static_cast<ws::SOCKET>(s), addr, len));
}

// NMPCIP.3
INT bindtowindow(INT s, HWND hwnd, UINT msg) {
  Enter();
  INT r = ws::WSAAsyncSelect(static_cast<ws::SOCKET>(s), hwnd, msg, 0x3F);
  if (r == ws::SOCKET_ERROR) return Code();
  ws::Sock* k = ws::S().find(static_cast<ws::SOCKET>(s));
  k->handleInLParam = true;
  ws::S().rearm(*k);
  return 0;
}

// NMPCIP.4
INT close_socket(INT s) {
  Enter();
  return Result(ws::closesocket(static_cast<ws::SOCKET>(s)));
}

// NMPCIP.5
INT connect(INT s, const SOCKADDR_IN* addr, INT len) {
  Enter();
  INT r = ws::connect(static_cast<ws::SOCKET>(s), addr, len);
  if (r == 0) return 0;
  // A non-blocking connect under way is NEWT's "in progress".
  if (ws::WSAGetLastError() == ws::WSAEWOULDBLOCK) return -36;
  return Code();
}

// NMPCIP.6
INT getdtablesize() { return kTableSize; }

// NMPCIP.7
HOSTENT* gethostbyaddr(const char* addr, INT len, INT type) {
  Enter();
  return ws::gethostbyaddr(addr, len, type);
}

// NMPCIP.8
HOSTENT* gethostbyname(const char* name) {
  Enter();
  return ws::gethostbyname(name);
}

// NMPCIP.9: the PC's own address, or 0 when it has no name that resolves.
DWORD gethostid() {
  Enter();
  char name[256];
  if (ws::gethostname(name, sizeof name) != 0) return 0;
  HOSTENT* h = ws::gethostbyname(name);
  if (!h || !h->h_addr_list || !h->h_addr_list[0]) return 0;
  DWORD v;
  std::memcpy(&v, h->h_addr_list[0], 4);
  return v;
}

// NMPCIP.10
INT gethostname(char* name, INT len) {
  Enter();
  return Result(ws::gethostname(name, len));
}

// NMPCIP.11
INT getpeername(INT s, SOCKADDR_IN* addr, INT* len) {
  Enter();
  return Result(ws::getpeername(static_cast<ws::SOCKET>(s), addr, len));
}

// NMPCIP.12
INT getsockname(INT s, SOCKADDR_IN* addr, INT* len) {
  Enter();
  return Result(ws::getsockname(static_cast<ws::SOCKET>(s), addr, len));
}

// NMPCIP.13
INT getsockopt(INT s, INT level, INT opt, char* val, INT* len) {
  Enter();
  return Result(ws::getsockopt(static_cast<ws::SOCKET>(s), level, opt, val, len));
}

// NMPCIP.14
INT ioctl(INT s, LONG request, DWORD* arg) {
  Enter();
  return Result(ws::ioctlsocket(static_cast<ws::SOCKET>(s), request, arg));
}

// NMPCIP.15
INT listen(INT s, INT backlog) {
  Enter();
  return Result(ws::listen(static_cast<ws::SOCKET>(s), backlog));
}

// NMPCIP.16
INT recv(INT s, char* buf, INT len, INT flags) {
  Enter();
  return Result(ws::recv(static_cast<ws::SOCKET>(s), buf, len, flags));
}

// NMPCIP.17
INT recvfrom(INT s, char* buf, INT len, INT flags, SOCKADDR_IN* from, INT* fromlen) {
  Enter();
  return Result(ws::recvfrom(static_cast<ws::SOCKET>(s), buf, len, flags, from, fromlen));
}

// NMPCIP.18
INT select(INT nfds, HandleMask* readmask, HandleMask* writemask, HandleMask* exceptmask,
           const TIMEVAL* timeout) {
  Enter();
  HandleMask* masks[3] = {readmask, writemask, exceptmask};
  ws::WS_FD_SET sets[3] = {};
  int n = std::min<int>(nfds, kTableSize);
  for (int i = 0; i < 3; ++i) {
    if (!masks[i]) continue;
    for (int h = 0; h < n; ++h) {
      if (!((masks[i]->w[h >> 5] >> (h & 31)) & 1)) continue;
      if (sets[i].fd_count == ws::WS_FD_SETSIZE) return -22;
      sets[i].fd_array[sets[i].fd_count++] = static_cast<ws::SOCKET>(h);
    }
  }
  INT r = ws::select(0, readmask ? &sets[0] : nullptr, writemask ? &sets[1] : nullptr,
                     exceptmask ? &sets[2] : nullptr, timeout);
  if (r == ws::SOCKET_ERROR) return Code();
  for (int i = 0; i < 3; ++i) {
    if (!masks[i]) continue;
    *masks[i] = HandleMask{};
    for (int j = 0; j < sets[i].fd_count; ++j) {
      ws::SOCKET h = sets[i].fd_array[j];
      masks[i]->w[h >> 5] |= 1u << (h & 31);
    }
  }
  return r;
}

// NMPCIP.19
INT send(INT s, const char* buf, INT len, INT flags) {
  Enter();
  return Result(ws::send(static_cast<ws::SOCKET>(s), buf, len, flags));
}

// NMPCIP.20
INT sendto(INT s, const char* buf, INT len, INT flags, const SOCKADDR_IN* to, INT tolen) {
  Enter();
  return Result(ws::sendto(static_cast<ws::SOCKET>(s), buf, len, flags, to, tolen));
}

// NMPCIP.21
INT setsockopt(INT s, INT level, INT opt, const char* val, INT len) {
  Enter();
  return Result(ws::setsockopt(static_cast<ws::SOCKET>(s), level, opt, val, len));
}

// NMPCIP.22
INT socket(INT family, INT type, INT protocol) {
  Enter();
  ws::SOCKET h = ws::socket(family, type, protocol);
  if (h == ws::INVALID_SOCKET) return Code();
  if (h >= kTableSize) {
    ws::closesocket(h);
    return -24;
  }
  return static_cast<INT>(h);
}

// NMPCIP.23
INT async_gethostbyname(HWND hwnd, UINT msg, const char* name, char* buf, INT buflen) {
  Enter();
  HANDLE h = ws::WSAAsyncGetHostByName(hwnd, msg, name, buf, buflen);
  return h ? static_cast<INT>(h) : Code();
}

// NMPCIP.24
INT async_gethostbyaddr(HWND hwnd, UINT msg, const char* addr, INT len, INT type, char* buf,
                        INT buflen) {
  Enter();
  HANDLE h = ws::WSAAsyncGetHostByAddr(hwnd, msg, addr, len, type, buf, buflen);
  return h ? static_cast<INT>(h) : Code();
}

// NMPCIP.25: a request already completed is no error.
INT cancel_async_request(INT request) {
  Enter();
  ws::WSACancelAsyncRequest(static_cast<HANDLE>(request));
  return 0;
}

namespace {

#define NEWT_ROW(ord, fn) ExportRow{ord, #fn, PCV_PROC(fn)}
const ModuleDef kNmpcip{
    .name = "NMPCIP",
    .fileName = "NMPCIP.DLL",
    .kind = ModuleKind::Library,
    .exports =
        {
            NEWT_ROW(1, accept), NEWT_ROW(2, bind), NEWT_ROW(3, bindtowindow),
            NEWT_ROW(4, close_socket), NEWT_ROW(5, connect), NEWT_ROW(6, getdtablesize),
            NEWT_ROW(7, gethostbyaddr), NEWT_ROW(8, gethostbyname), NEWT_ROW(9, gethostid),
            NEWT_ROW(10, gethostname), NEWT_ROW(11, getpeername), NEWT_ROW(12, getsockname),
            NEWT_ROW(13, getsockopt), NEWT_ROW(14, ioctl), NEWT_ROW(15, listen),
            NEWT_ROW(16, recv), NEWT_ROW(17, recvfrom), NEWT_ROW(18, select),
            NEWT_ROW(19, send), NEWT_ROW(20, sendto), NEWT_ROW(21, setsockopt),
            NEWT_ROW(22, socket), NEWT_ROW(23, async_gethostbyname),
            NEWT_ROW(24, async_gethostbyaddr), NEWT_ROW(25, cancel_async_request),
        },
    .imports = {"WINSOCK"},
};
ModuleRegistration reg(kNmpcip);

}  // namespace

const ModuleDef& NmpcipModule() { return kNmpcip; }

}  // namespace pcv::newt
