// WINSOCK.DLL: the export table by ordinal, as Windows Sockets 1.1 numbers
// them.
#include "platform/winsock/winsock_module.h"

#include "platform/winsock/winsock.h"

namespace pcv::winsock {

namespace {

#define WS_ROW(ord, fn) ExportRow{ord, #fn, PCV_PROC(fn)}

// clang-format off
#define WS_EXPORTS                                         \
  WS_ROW(1, accept), WS_ROW(2, bind), WS_ROW(3, closesocket), \
  WS_ROW(4, connect), WS_ROW(5, getpeername), WS_ROW(6, getsockname), \
  WS_ROW(7, getsockopt), WS_ROW(12, ioctlsocket), WS_ROW(13, listen), \
  WS_ROW(16, recv), WS_ROW(17, recvfrom), WS_ROW(18, select), \
  WS_ROW(19, send), WS_ROW(20, sendto), WS_ROW(21, setsockopt), \
  WS_ROW(22, shutdown), WS_ROW(23, socket), \
  WS_ROW(51, gethostbyaddr), WS_ROW(52, gethostbyname), WS_ROW(57, gethostname), \
  WS_ROW(101, WSAAsyncSelect), WS_ROW(102, WSAAsyncGetHostByAddr), \
  WS_ROW(103, WSAAsyncGetHostByName), WS_ROW(108, WSACancelAsyncRequest), \
  WS_ROW(109, WSASetBlockingHook), WS_ROW(110, WSAUnhookBlockingHook), \
  WS_ROW(111, WSAGetLastError), WS_ROW(112, WSASetLastError), \
  WS_ROW(113, WSACancelBlockingCall), WS_ROW(114, WSAIsBlocking), \
  WS_ROW(115, WSAStartup), WS_ROW(116, WSACleanup)
// clang-format on

const ModuleDef kWinsock{
    .name = "WINSOCK",
    .fileName = "WINSOCK.DLL",
    .kind = ModuleKind::Library,
    .exports = {WS_EXPORTS},
};

// The product's own stack: the same calls, plus getifflags.
const ModuleDef kProductWinsock{
    .name = "ZEBSOCK",
    .fileName = "WINSOCK.DLL",
    .kind = ModuleKind::Library,
    .exports = {WS_EXPORTS, WS_ROW(200, getifflags)},
};

ModuleRegistration regWinsock(kWinsock);
ModuleRegistration regProductWinsock(kProductWinsock);

}  // namespace

const ModuleDef& WinsockModule() { return kWinsock; }
const ModuleDef& ProductWinsockModule() { return kProductWinsock; }

}  // namespace pcv::winsock
