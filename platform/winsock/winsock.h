// WINSOCK.DLL: Windows Sockets 1.1 over the host's BSD sockets.
//
// Socket handles are small numbers of the DLL's own table, each over one
// host descriptor (always non-blocking on the host; a socket the caller has
// not made non-blocking waits in the PC's poll loop).  WSAAsyncSelect
// watches the descriptor from the scheduler's poll() and posts the
// notification; a read, accept or write event is posted once and re-armed
// by the call that consumes it, so a partial recv leaves the next FD_READ
// to the level-triggered poll.  Host look-ups of the WSAAsync calls run on
// helper threads and complete through the PC's event queue.
//
// The product's own stack is the same DLL under another module (see
// winsock_module.h): its description begins "KTR ", it alone exports
// getifflags, and it names the PC from etc\hostname.e0.
//
// What the PC's settings choose (PcConfig::settings):
//   winsock.description  the WSADATA description (default "Host Sockets 1.1",
//                        or "KTR TCP/IP ..." for the product's own stack)
//   winsock.version      highest version the DLL accepts: "1.1" (default) or
//                        "1.0"; "none" refuses every WSAStartup
//   winsock.duplicate    "1": getifflags reports the address taken (1000h)
//   winsock.netdir       DOS path of the networking directory whose
//                        etc\hostname.e0 names the PC and its address (the
//                        product's stack also finds it as SYSTEM.INI
//                        [386Enh] ZEBNET_DIR)
#pragma once

#include <cstddef>

#include "platform/kernel/types.h"

namespace pcv::winsock {

using namespace win16;

using SOCKET = UINT;
constexpr SOCKET INVALID_SOCKET = 0xFFFF;
constexpr INT SOCKET_ERROR = -1;
constexpr int WS_FD_SETSIZE = 64;

constexpr INT WS_AF_INET = 2;
constexpr INT WS_SOCK_STREAM = 1;
constexpr INT WS_SOCK_DGRAM = 2;
constexpr INT WS_SOL_SOCKET = static_cast<INT>(0xFFFF);
constexpr INT WS_SO_REUSEADDR = 0x0004;
constexpr INT WS_SO_KEEPALIVE = 0x0008;
constexpr INT WS_SO_BROADCAST = 0x0020;
constexpr INT WS_SO_LINGER = 0x0080;
constexpr INT WS_SO_OOBINLINE = 0x0100;
constexpr INT WS_SO_SNDBUF = 0x1001;
constexpr INT WS_SO_RCVBUF = 0x1002;
constexpr INT WS_SO_ERROR = 0x1007;
constexpr INT WS_SO_TYPE = 0x1008;
constexpr INT WS_IPPROTO_TCP = 6;
constexpr INT WS_TCP_NODELAY = 0x0001;
constexpr INT WS_MSG_OOB = 1;
constexpr INT WS_MSG_PEEK = 2;

constexpr LONG WS_FIONBIO = static_cast<LONG>(0x8004667E);
constexpr LONG WS_FIONREAD = static_cast<LONG>(0x4004667F);
constexpr LONG WS_SIOCATMARK = static_cast<LONG>(0x40047307);

constexpr LONG FD_READ = 0x01;
constexpr LONG FD_WRITE = 0x02;
constexpr LONG FD_OOB = 0x04;
constexpr LONG FD_ACCEPT = 0x08;
constexpr LONG FD_CONNECT = 0x10;
constexpr LONG FD_CLOSE = 0x20;
constexpr LONG WSAMAKESELECTREPLY(WORD event, WORD error) { return MAKELONG(event, error); }
constexpr LONG WSAMAKEASYNCREPLY(WORD buflen, WORD error) { return MAKELONG(buflen, error); }

enum : INT {
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAEDESTADDRREQ = 10039,
  WSAEMSGSIZE = 10040,
  WSAEPROTOTYPE = 10041,
  WSAENOPROTOOPT = 10042,
  WSAEPROTONOSUPPORT = 10043,
  WSAESOCKTNOSUPPORT = 10044,
  WSAEOPNOTSUPP = 10045,
  WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAEISCONN = 10056,
  WSAENOTCONN = 10057,
  WSAESHUTDOWN = 10058,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAEHOSTUNREACH = 10065,
  WSASYSNOTREADY = 10091,
  WSAVERNOTSUPPORTED = 10092,
  WSANOTINITIALISED = 10093,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
};

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;
constexpr int MAXGETHOSTSTRUCT = 1024;

#pragma pack(push, 1)
struct WSADATA {
  WORD wVersion;                                // 0x000
  WORD wHighVersion;                            // 0x002
  char szDescription[WSADESCRIPTION_LEN + 1];   // 0x004
  char szSystemStatus[WSASYS_STATUS_LEN + 1];   // 0x105
  WORD iMaxSockets;                             // 0x186
  WORD iMaxUdpDg;                               // 0x188
  DWORD lpVendorInfo;                           // 0x18A far pointer, 0
};
// An internet address as the stack and its callers lay it out: port and
// address in network order.
struct SOCKADDR_IN {
  INT sin_family;       // 0x00 WS_AF_INET
  WORD sin_port;        // 0x02 network order
  DWORD sin_addr;       // 0x04 network order
  char sin_zero[8];     // 0x08
};
struct LINGER {
  WORD l_onoff;
  WORD l_linger;
};
struct WS_FD_SET {
  WORD fd_count;
  SOCKET fd_array[WS_FD_SETSIZE];
};
struct TIMEVAL {
  LONG tv_sec;
  LONG tv_usec;
};
#pragma pack(pop)
static_assert(sizeof(WSADATA) == 398, "WSADATA");
static_assert(offsetof(WSADATA, szSystemStatus) == 0x105);
static_assert(offsetof(WSADATA, iMaxSockets) == 0x186);
static_assert(sizeof(SOCKADDR_IN) == 16);
static_assert(sizeof(WS_FD_SET) == 130);

// A host record.  API calls take native pointers, so its pointers are the
// host addresses of the names and addresses (in the DLL's static record, or
// inside the caller's buffer for the asynchronous look-ups).
struct HOSTENT {
  char* h_name;
  char** h_aliases;
  INT h_addrtype;
  INT h_length;
  char** h_addr_list;
};

// --- Exports (ordinals in winsock_module.cpp) ---
SOCKET accept(SOCKET s, SOCKADDR_IN* addr, INT* addrlen);
INT bind(SOCKET s, const SOCKADDR_IN* addr, INT namelen);
INT closesocket(SOCKET s);
INT connect(SOCKET s, const SOCKADDR_IN* name, INT namelen);
INT getpeername(SOCKET s, SOCKADDR_IN* name, INT* namelen);
INT getsockname(SOCKET s, SOCKADDR_IN* name, INT* namelen);
INT getsockopt(SOCKET s, INT level, INT optname, char* optval, INT* optlen);
INT ioctlsocket(SOCKET s, LONG cmd, DWORD* argp);
INT listen(SOCKET s, INT backlog);
INT recv(SOCKET s, char* buf, INT len, INT flags);
INT recvfrom(SOCKET s, char* buf, INT len, INT flags, SOCKADDR_IN* from, INT* fromlen);
INT select(INT nfds, WS_FD_SET* readfds, WS_FD_SET* writefds, WS_FD_SET* exceptfds, const TIMEVAL* timeout);
INT send(SOCKET s, const char* buf, INT len, INT flags);
INT sendto(SOCKET s, const char* buf, INT len, INT flags, const SOCKADDR_IN* to, INT tolen);
INT setsockopt(SOCKET s, INT level, INT optname, const char* optval, INT optlen);
INT shutdown(SOCKET s, INT how);
SOCKET socket(INT af, INT type, INT protocol);
HOSTENT* gethostbyaddr(const char* addr, INT len, INT type);
HOSTENT* gethostbyname(const char* name);
INT gethostname(char* name, INT namelen);
HANDLE WSAAsyncGetHostByName(HWND hwnd, UINT msg, const char* name, char* buf, INT buflen);
HANDLE WSAAsyncGetHostByAddr(HWND hwnd, UINT msg, const char* addr, INT len, INT type, char* buf,
                             INT buflen);
INT WSACancelAsyncRequest(HANDLE request);
INT WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, LONG events);
INT WSACancelBlockingCall();
INT WSACleanup();
INT WSAGetLastError();
void WSASetLastError(INT error);
FARPROC WSASetBlockingHook(FARPROC hook);
INT WSAUnhookBlockingHook();
BOOL WSAIsBlocking();
INT WSAStartup(WORD version, WSADATA* data);
// Only the product's own stack has it: interface flags; 1000h = another host
// answers for the PC's address.
DWORD getifflags(INT interfaceNumber);
constexpr DWORD IFF_DUPLICATE = 0x1000;

}  // namespace pcv::winsock
