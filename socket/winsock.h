// Internet sockets through the PC's winsock.dll (socket kind 3): the
// binding by name, the vendor quirks, the per-task start-up and the calls.
#pragma once

#include <string>

#include "platform/winsock/winsock.h"
#include "socket/vostsock.h"

namespace pcv::vostsock {

namespace ws = pcv::winsock;

// The quirk flags of one vendor row, in the order of the table.
struct Quirks {
  const char* vendor;
  BYTE asyncSelect, asyncLookup, syncLookup, closeDelay, taskWindow, taskTableClear, cap4096,
      acceptInSelect;
};
// The row chosen for a description; `capabilities` other than -1 replaces
// the first row by "special" with bits 1-7 of it.
Quirks ChooseQuirks(const char* description, int capabilities);

// The entries of winsock.dll, bound by name.
struct WinsockProcs {
  decltype(&ws::accept) accept;
  decltype(&ws::bind) bind;
  decltype(&ws::closesocket) closesocket;
  decltype(&ws::connect) connect;
  decltype(&ws::getpeername) getpeername;
  decltype(&ws::getsockname) getsockname;
  decltype(&ws::getsockopt) getsockopt;
  decltype(&ws::ioctlsocket) ioctlsocket;
  decltype(&ws::listen) listen;
  decltype(&ws::recv) recv;
  decltype(&ws::recvfrom) recvfrom;
  decltype(&ws::select) select;
  decltype(&ws::send) send;
  decltype(&ws::sendto) sendto;
  decltype(&ws::setsockopt) setsockopt;
  decltype(&ws::shutdown) shutdown;
  decltype(&ws::socket) socket;
  decltype(&ws::gethostbyaddr) gethostbyaddr;
  decltype(&ws::gethostbyname) gethostbyname;
  decltype(&ws::gethostname) gethostname;  // null with version 1.0
  decltype(&ws::WSAAsyncGetHostByAddr) WSAAsyncGetHostByAddr;
  decltype(&ws::WSAAsyncGetHostByName) WSAAsyncGetHostByName;
  decltype(&ws::WSAAsyncSelect) WSAAsyncSelect;
  decltype(&ws::WSACancelBlockingCall) WSACancelBlockingCall;
  decltype(&ws::WSACleanup) WSACleanup;
  decltype(&ws::WSAGetLastError) WSAGetLastError;
  decltype(&ws::WSASetBlockingHook) WSASetBlockingHook;
  decltype(&ws::WSAStartup) WSAStartup;
  decltype(&ws::WSAUnhookBlockingHook) WSAUnhookBlockingHook;
};

struct WinsockBinding {
  HINSTANCE dll = 0;
  WinsockProcs p{};
  WORD version = 0x0101;
  Quirks quirks{};
  std::string refusedDescription;  // of a start-up that refused both versions
  INT lastError = 0;
};

struct WinsockPart {
  ws::SOCKET handle = ws::INVALID_SOCKET;
  bool bound = false;
  INT advance = -1;         // handle of a connection accepted in advance
  BYTE advanceAddress[16] = {};
  INT advanceLength = 0;
  WORD connectProgress = 0;  // 0 none, 1 in progress, 2 waiting for the outcome
};

// Binding (background task).  False with the error stored in `binding`.
bool BindWinsock(VKDATA& info);
void UnbindWinsock();
bool WinsockBound();
// Per task, at registration and at VKCLEANUP.
bool WinsockTaskStartup();
void WinsockTaskCleanup();
// The stack's error of the calling task (WSAGetLastError).
INT WinsockLastError();

// The calls of kind 3 (dispatched by calls.cpp).
INT wsSocket(int s, INT type);
INT wsBind(int s, const void* address, INT length);
INT wsListen(int s, INT backlog);
INT wsAccept(int s, void* address, INT* length);
INT wsConnect(int s, const void* address, INT length);
INT wsRecv(int s, LPSTR buffer, INT length, INT flags, void* from, INT* fromLength, bool datagram);
INT wsSend(int s, LPCSTR buffer, INT length, INT flags, const void* to, INT toLength,
           bool datagram);
INT wsClose(int s);
INT wsShutdown(int s, INT how);
INT wsName(int s, void* address, INT* length, bool peer);
INT wsGetOption(int s, INT level, INT option, void* value, INT* length);
INT wsSetOption(int s, INT level, INT option, const void* value, INT length);
INT wsIoctl(int s, DWORD request, DWORD* argument);
// Step 5 of a connect: waits with the time left for the socket to become
// writable; -1 with 10060 past the deadline, 10061 when it becomes readable
// only, or the select's error.
int waitConnect(int s, DWORD deadline, bool& writable);
constexpr DWORD kConnectTimeout = 37500;
// Shared with NEWT sockets (inet_common.cpp): FIONSPACE and FIONREAD
// (true when handled), the wait of a blocking call on one socket (-1 with
// the select's error), and the forms of an option's value.
bool inetIoctl(int s, DWORD request, DWORD* argument);
INT inetWait(int s, bool write);
void inetOption(INT& option, const void*& value, INT& length);
// Re-registers the task's sockets for notification to its new window.
void wsRetarget(HTASK task);

// Select's part: `step` as the rules set it; adds ready sockets to the
// outputs and returns their count, or -1 (the stack's error stored).
DWORD wsSelectStep(const SocketSet& read, int count);
int wsSelect(const SocketSet& read, const SocketSet& write, SocketSet& readOut,
             SocketSet& writeOut, int count);

}  // namespace pcv::vostsock
