// NMPCIP.DLL: NEWT's socket library, here over the PC's WINSOCK.DLL (which
// it links, as the vendor's own did), so its sockets are host sockets too.
//
// Its interface, as this system uses it:
// - Handles are the numbers of the underlying Windows Sockets table, below
//   getdtablesize() (128); a socket beyond that fails with -24.
// - Every call answers a non-negative result, or a negative code -n where n
//   is the 4.3BSD errno (-35 would block, -36 a connect in progress, -61
//   refused...); look-up failures complete with the Windows Sockets number
//   (11001...) in the high word of the completion's lParam.
// - Host records are HOSTENT records (platform/winsock/winsock.h) with native
//   pointers; the asynchronous look-ups lay theirs out in the caller's
//   buffer, as WSAAsyncGetHostByName does.
// - bindtowindow(handle, window, message) posts `message` for every
//   readiness of the socket, with wParam 0 and lParam = MAKELONG(handle,
//   event), the events being Windows Sockets' FD_ bits.  It makes the
//   socket non-blocking.
// - select takes bit masks of handles: four 32-bit words, bit n of word
//   n/32 is handle n.
// A task's first call registers it with WINSOCK.DLL; its sockets go with
// the task's end.
#pragma once

#include "platform/kernel/module.h"
#include "platform/winsock/winsock.h"

namespace pcv::newt {

using namespace win16;
using winsock::HOSTENT;
using winsock::SOCKADDR_IN;
using winsock::TIMEVAL;

constexpr INT kTableSize = 128;
struct HandleMask {
  DWORD w[4];
};

INT accept(INT s, SOCKADDR_IN* addr, INT* addrlen);
INT bind(INT s, const SOCKADDR_IN* addr, INT len);
INT bindtowindow(INT s, HWND hwnd, UINT msg);
INT close_socket(INT s);
INT connect(INT s, const SOCKADDR_IN* addr, INT len);
INT getdtablesize();
HOSTENT* gethostbyaddr(const char* addr, INT len, INT type);
HOSTENT* gethostbyname(const char* name);
DWORD gethostid();
INT gethostname(char* name, INT len);
INT getpeername(INT s, SOCKADDR_IN* addr, INT* len);
INT getsockname(INT s, SOCKADDR_IN* addr, INT* len);
INT getsockopt(INT s, INT level, INT opt, char* val, INT* len);
INT ioctl(INT s, LONG request, DWORD* arg);
INT listen(INT s, INT backlog);
INT recv(INT s, char* buf, INT len, INT flags);
INT recvfrom(INT s, char* buf, INT len, INT flags, SOCKADDR_IN* from, INT* fromlen);
INT select(INT nfds, HandleMask* readmask, HandleMask* writemask, HandleMask* exceptmask,
           const TIMEVAL* timeout);
INT send(INT s, const char* buf, INT len, INT flags);
INT sendto(INT s, const char* buf, INT len, INT flags, const SOCKADDR_IN* to, INT tolen);
INT setsockopt(INT s, INT level, INT opt, const char* val, INT len);
INT socket(INT family, INT type, INT protocol);
INT async_gethostbyname(HWND hwnd, UINT msg, const char* name, char* buf, INT buflen);
INT async_gethostbyaddr(HWND hwnd, UINT msg, const char* addr, INT len, INT type, char* buf,
                        INT buflen);
INT cancel_async_request(INT request);

const ModuleDef& NmpcipModule();

}  // namespace pcv::newt
