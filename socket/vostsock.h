// VOSTSOCK: the socket library that every program of the system loads.
//
// Socket numbers are indexes 0-127 into one table that all tasks share; a
// task uses the library between its VKSTARTUP and its VKCLEANUP.  Callers
// bind the exports by ordinal (see module.cpp for the ordinal table); the
// declarations here give each export its Win16 signature so that a caller
// can type the procedure it gets from GetProcAddress.
#pragma once

#include <cstddef>

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace pcv::vostsock {

using namespace win16;

constexpr int kMaxTasks = 40;
constexpr int kMaxSockets = 128;

// Window messages of the library.
constexpr UINT WM_VK_WAKEUP = 0x440;
constexpr UINT WM_VK_INTERRUPT = 0x441;
constexpr UINT WM_VK_TIMER = 0x442;
constexpr UINT WM_VK_SNMP = 0x443;
constexpr UINT WM_VK_SELECT = 0x444;      // + socket 0-127
constexpr UINT WM_VK_HOSTLOOKUP = 0x4C4;  // + task slot 0-39

// VKSTARTUP option flags.
constexpr WORD VKOPT_ACCELERATORS = 0x0100;
constexpr WORD VKOPT_DIALOGS = 0x0200;
constexpr WORD VKOPT_MDI = 0x0400;
constexpr WORD VKOPT_NOTIFYWINDOW = 0x0800;
constexpr WORD VKOPT_NOGDIWALK = 0x1000;

// VKDATA capability flags (offset 2).
constexpr WORD VKCAP_BASE = 0x11;
constexpr WORD VKCAP_NETWORK = 0x02;
constexpr WORD VKCAP_WINSOCK = 0x04;
constexpr WORD VKCAP_NEWT = 0x08;

// Address families, socket types and kinds.
constexpr INT VKAF_LOCAL = 1;
constexpr INT VKAF_INET = 2;
constexpr INT VKAF_DECNET = 12;
constexpr INT VKAF_PSEUDO = 129;
constexpr INT VKSOCK_STREAM = 1;
constexpr INT VKSOCK_DGRAM = 2;

enum Kind : WORD {
  KIND_FREE = 0,
  KIND_LOCAL = 1,
  KIND_MODULE = 2,
  KIND_WINSOCK = 3,
  KIND_NEWT = 4,
  KIND_SERIAL = 5,
  KIND_FILE = 6,
  KIND_PSEUDO = 7,
};

// Requests of VKIOCTLSOCKET, by their full 32-bit values.
constexpr DWORD VKFIONBIO = 0x8004667E;
constexpr DWORD VKFIONREAD = 0x4004667F;
constexpr DWORD VKFIONSPACE = 0x4004667A;  // free space for output
constexpr DWORD VKSIOCSOWNER = 0x80047700;
constexpr DWORD VKTIOCCBRK = 0x2000747A;
constexpr DWORD VKTIOCSBRK = 0x80047402;
constexpr DWORD VKTIOCGETP = 0x40117401;
constexpr DWORD VKTIOCSETP = 0x80117402;

constexpr INT VKMSG_PEEK = 2;
constexpr INT VKSOL_SOCKET = static_cast<INT>(0xFFFF);
constexpr INT VKSO_OOBINLINE = 0x100;
constexpr INT VKSO_LINGER = 0x80;
constexpr INT VKSO_DONTLINGER = static_cast<INT>(0xFF7F);

// Error numbers the library stores for a task (VKGETERRNO).
enum Errno : INT {
  VKE_NOREQUEST = 1201,
  VKE_ERRTEXT = 1202,
  VKE_BACKENDFAMILY = 1203,
  VKE_IOCTL = 1300,
  VKE_BADSOCKET = 1301,
  VKE_REFUSEDTASK = 1302,
  VKE_TASKTABLEFULL = 1303,
  VKE_NOTREGISTERED = 1304,
  VKE_STATE = 1305,
  VKE_SOCKTABLEFULL = 1306,
  VKE_LOCK = 1307,
  VKE_ALLOC = 1308,
  VKE_INTERRUPTED = 1309,
  VKE_NOBACKEND = 1310,
  VKE_COMMCLOSE = 1315,
  VKE_SERIAL = 1500,
  WSAEBADF = 10009,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAENOPROTOOPT = 10042,
  WSAEAFNOSUPPORT = 10047,
  WSAENETUNREACH = 10051,
  WSAECONNRESET = 10054,
  WSAENOTCONN = 10057,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAHOST_NOT_FOUND = 11001,
};

// 128-bit socket set: bit n of word n/32 is socket n, as callers' select
// sets are laid out.
struct SocketSet {
  DWORD w[4] = {0, 0, 0, 0};
  bool has(int s) const { return (w[s >> 5] >> (s & 31)) & 1u; }
  void add(int s) { w[s >> 5] |= 1u << (s & 31); }
  void remove(int s) { w[s >> 5] &= ~(1u << (s & 31)); }
  void clear() { w[0] = w[1] = w[2] = w[3] = 0; }
  bool any() const { return (w[0] | w[1] | w[2] | w[3]) != 0; }
};
static_assert(sizeof(SocketSet) == 16);

// A select time-out: seconds and microseconds, both signed 32-bit.
struct TIMEVAL {
  LONG tv_sec;
  LONG tv_usec;
};
static_assert(sizeof(TIMEVAL) == 8);

// A local socket address: family word 1, then a NUL-terminated name of at
// most 108 bytes.  Callers pass the length 110.
constexpr int kLocalNameMax = 108;
#pragma pack(push, 1)
struct SOCKADDR_LOCAL {
  WORD family;                 // 0x00 1
  char name[kLocalNameMax];    // 0x02
};
#pragma pack(pop)
static_assert(sizeof(SOCKADDR_LOCAL) == 110);

// The start-up information record copied to the caller by every VKSTARTUP.
#pragma pack(push, 1)
struct VKDATA {
  WORD zero0;              // 0x000 0
  WORD capabilities;       // 0x002 VKCAP_ flags
  WORD maxSockets;         // 0x004 128
  WORD interruptMessage;   // 0x006 0x441
  WORD window;             // 0x008 the library's hidden window
  WORD refusal;            // 0x00A 1303 / 1302 of the last refused registration
  DWORD physicalMemory;    // 0x00C bytes: DPMI 0500h pages times the page size
  DWORD version;           // 0x010 GetVersion
  BYTE zero20[18];         // 0x014
  BYTE wsaData[394];       // 0x026 start-up data of the bound Windows Sockets
  BYTE zero432[40];        // 0x1B0
  WORD zero472;            // 0x1D8
  WORD backendKind;        // 0x1DA 1 back-end DLL, 0 resident DOS module
  WORD backendType;        // 0x1DC the back end's own type code
  WORD openTcp;            // 0x1DE open stream sockets of family 2
  WORD openUdp;            // 0x1E0 open datagram sockets of family 2
  WORD openDecnet;         // 0x1E2 open sockets of family 12
  WORD openLocal;          // 0x1E4
  WORD openSerial;         // 0x1E6
  WORD openPseudo;         // 0x1E8
  WORD openFile;           // 0x1EA
  BYTE zero492[6];         // 0x1EC
  WORD accelTable;         // 0x1F2 input: accelerator table (option 0x100)
  WORD notifyWindow;       // 0x1F4 input: notification window (option 0x800)
  BYTE zero502[6];         // 0x1F6
  WORD gdiHeap;            // 0x1FC the GDI segment holding bitmap objects, plus 1
};
#pragma pack(pop)
static_assert(sizeof(VKDATA) == 510, "VKDATA is 510 bytes");
static_assert(offsetof(VKDATA, refusal) == 10);
static_assert(offsetof(VKDATA, physicalMemory) == 12);
static_assert(offsetof(VKDATA, wsaData) == 38);
static_assert(offsetof(VKDATA, zero432) == 432);
static_assert(offsetof(VKDATA, backendKind) == 474);
static_assert(offsetof(VKDATA, openTcp) == 478);
static_assert(offsetof(VKDATA, openFile) == 490);
static_assert(offsetof(VKDATA, accelTable) == 498);
static_assert(offsetof(VKDATA, notifyWindow) == 500);
static_assert(offsetof(VKDATA, gdiHeap) == 508);

// --- Exports (ordinals in module.cpp) ---
INT VKMAIN(WORD number);
BOOL VKSTARTUP(WORD flags, LPCSTR networkType, LPVOID reserved, VKDATA* info);
INT VKCLEANUP();
INT VKACCEPT(INT s, void* address, INT* length);
INT VKBIND(INT s, const void* address, INT length);
INT VKCLOSESOCKET(INT s);
INT VKCONNECT(INT s, const void* address, INT length);
INT VKGETPEERNAME(INT s, void* address, INT* length);
INT VKGETSOCKNAME(INT s, void* address, INT* length);
INT VKGETSOCKOPT(INT s, INT level, INT option, void* value, INT* length);
DWORD VKHTONL(DWORD v);
WORD VKHTONS(WORD v);
DWORD VKINET_ADDR(LPCSTR text);
LPSTR VKINET_NTOA(DWORD address);
INT VKIOCTLSOCKET(INT s, LONG request, DWORD* argument);
INT VKLISTEN(INT s, INT backlog);
DWORD VKNTOHL(DWORD v);
WORD VKNTOHS(WORD v);
INT VKRECV(INT s, LPSTR buffer, INT length, INT flags);
INT VKRECVFROM(INT s, LPSTR buffer, INT length, INT flags, void* address, INT* addressLength);
INT VKSELECT(INT count, SocketSet* readSet, SocketSet* writeSet, SocketSet* exceptSet,
             const TIMEVAL* timeout);
INT VKSEND(INT s, LPCSTR buffer, INT length, INT flags);
INT VKSENDTO(INT s, LPCSTR buffer, INT length, INT flags, const void* address, INT addressLength);
INT VKSETSOCKOPT(INT s, INT level, INT option, const void* value, INT length);
INT VKSHUTDOWN(INT s, INT how);
INT VKSOCKET(INT family, INT type, INT protocol);
void* VKGETHOSTBYADDR(LPCSTR address, INT length, INT type);
void* VKGETHOSTBYNAME(LPCSTR name);
INT VKGETHOSTNAME(LPSTR buffer, INT length);
INT VKINTERRUPT();
INT VKGETERRNO();
INT VKFCNTL(INT s, INT command, INT argument);
INT VKOPEN(LPCSTR path, INT flags, INT mode);
LRESULT VOSTSOCKWINDOWPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
INT VKCHECKMESSAGE(INT waitFlag);
INT VKRUNCLIENT(LPCSTR host, LPCSTR user, LPCSTR password, LPCSTR account, LPCSTR command);
INT VKWAITMUTEX();
INT VKRELEASEMUTEX();

// Export ordinals that callers bind to.
enum Ordinal : WORD {
  ORD_VKMAIN = 1, ORD_VKSTARTUP, ORD_VKCLEANUP,
  ORD_VKACCEPT, ORD_VKBIND, ORD_VKCLOSESOCKET, ORD_VKCONNECT, ORD_VKGETPEERNAME,
  ORD_VKGETSOCKNAME, ORD_VKGETSOCKOPT, ORD_VKHTONL, ORD_VKHTONS, ORD_VKINET_ADDR,
  ORD_VKINET_NTOA, ORD_VKIOCTLSOCKET, ORD_VKLISTEN, ORD_VKNTOHL, ORD_VKNTOHS,
  ORD_VKRECV, ORD_VKRECVFROM, ORD_VKSELECT, ORD_VKSEND, ORD_VKSENDTO, ORD_VKSETSOCKOPT,
  ORD_VKSHUTDOWN, ORD_VKSOCKET,
  ORD_VKGETHOSTBYADDR, ORD_VKGETHOSTBYNAME, ORD_VKGETHOSTNAME,
  ORD_VKINTERRUPT, ORD_VKGETERRNO, ORD_VKFCNTL, ORD_VKOPEN, ORD_VOSTSOCKWINDOWPROC,
  ORD_VKCHECKMESSAGE, ORD_VKRUNCLIENT, ORD_VKWAITMUTEX, ORD_VKRELEASEMUTEX,
};
static_assert(ORD_VKSOCKET == 26 && ORD_VKINTERRUPT == 30 && ORD_VKRELEASEMUTEX == 38);

// The module definitions of the library and of its background program.
const ModuleDef& VostsockModule();
const ModuleDef& VkmainModule();

}  // namespace pcv::vostsock
