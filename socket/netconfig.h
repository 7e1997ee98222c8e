// NetConfigTable: the one 648-byte record through which the socket library
// and a network back end (a resident DOS module or a back-end DLL) talk.
//
// The library writes a request code and its arguments, calls the back end
// and reads the result (byte 74), the 4.3BSD error number (byte 38) and any
// data from the same record.  Words are little-endian; far pointers are
// offset first, then selector (DLL) or real-mode segment (DOS module).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

namespace pcv::net {

using win16::BYTE;
using win16::DWORD;
using win16::FARPTR;
using win16::WORD;

constexpr WORD kNetSignature = 0xF0AD;
constexpr WORD kNetRecordSize = 648;

#pragma pack(push, 1)
struct NetConfigTable {
  WORD signature;          // 0x000 0xF0AD
  WORD size;               // 0x002 648
  WORD interrupt;          // 0x004 the module's software interrupt
  WORD moduleSegment;      // 0x006 the module's PSP
  WORD hooked;             // 0x008 1: the module hooked its vector (INITNET writes 1)
  BYTE reserved10[16];     // 0x00A
  FARPTR previousVector;   // 0x01A the vector the module replaced
  FARPTR dispatcher;       // 0x01E real-mode entry of the module's dispatcher
  WORD request;            // 0x022 request code
  WORD selectServed;       // 0x024 non-zero: the back end serves request 7
  WORD error;              // 0x026 4.3BSD error of the request
  WORD freeBuffer;         // 0x028 (dword with 42) the unloader asks the module to free its buffer
  WORD zero42;             // 0x02A
  WORD bufferKb;           // 0x02C the module's network buffer in KB
  WORD bufferSegment;      // 0x02E its real-mode segment, 0 when none
  BYTE callerFlags;        // 0x030 bit 0: the caller is the socket library
  BYTE reserved49;         // 0x031
  BYTE status;             // 0x032 LAT/CTERM/node-database bits of the last connection
  BYTE reserved51[5];      // 0x033
  WORD family;             // 0x038 2 internet, 12 DECnet, 14 DECnet address in the buffer
  WORD service;            // 0x03A service code of listen and connect
  WORD slot;               // 0x03C the back end's socket slot 0-31
  WORD length;             // 0x03E socket type (listen, service 6) or address length
  WORD port;               // 0x040 port in host order
  WORD readLength;         // 0x042 bytes wanted (requests 5, 8)
  WORD writeLength;        // 0x044 bytes to send (requests 6, 9)
  WORD selectCount;        // 0x046 highest slot plus one (request 7)
  WORD closeArgument;      // 0x048 0
  WORD result;             // 0x04A the request's result; 0xFFFF failure
  WORD errorText;          // 0x04C 1: an error text lies at the pointer of byte 102
  DWORD readMask;          // 0x04E request 7, in and out
  DWORD writeMask;         // 0x052 request 7, in and out
  BYTE address[16];        // 0x056 socket address (family word, port, host)
  FARPTR buffer;           // 0x066 the transfer buffer
  FARPTR hostName;         // 0x06A request 11: the name
  BYTE addressBlock[20];   // 0x06E a second copy of the address; DECnet object block at 112
  WORD flags;              // 0x082 socket flags of read/write/receive/send
  WORD reserved132;        // 0x084
  WORD listenLock;         // 0x086 bit 1: PC/TCP back ends refuse listens
  WORD textSize;           // 0x088 > 0: texts into the buffer of byte 102, at most this long
  WORD typeCode;           // 0x08A the back end's own type code
  WORD hostRecordLevel;    // 0x08C 2: copy the host record into the buffer
  BYTE backEnd142[98];     // 0x08E the back end's own
  BYTE reserved240;        // 0x0F0
  BYTE hotKeyShift;        // 0x0F1 pop-up hot key: bit 0 Shift, 1 Ctrl, 2 Alt
  BYTE hotKeyScan;         // 0x0F2
  BYTE backEnd243[9];      // 0x0F3 the back end's own
  FARPTR decnetNode;       // 0x0FC DECnet back ends: default node
  BYTE backEnd256[392];    // 0x100 the back end's own
};
#pragma pack(pop)

static_assert(sizeof(NetConfigTable) == kNetRecordSize, "NetConfigTable is 648 bytes");
static_assert(offsetof(NetConfigTable, previousVector) == 26);
static_assert(offsetof(NetConfigTable, dispatcher) == 30);
static_assert(offsetof(NetConfigTable, request) == 34);
static_assert(offsetof(NetConfigTable, error) == 38);
static_assert(offsetof(NetConfigTable, bufferKb) == 44);
static_assert(offsetof(NetConfigTable, callerFlags) == 48);
static_assert(offsetof(NetConfigTable, status) == 50);
static_assert(offsetof(NetConfigTable, family) == 56);
static_assert(offsetof(NetConfigTable, result) == 74);
static_assert(offsetof(NetConfigTable, readMask) == 78);
static_assert(offsetof(NetConfigTable, address) == 86);
static_assert(offsetof(NetConfigTable, buffer) == 102);
static_assert(offsetof(NetConfigTable, hostName) == 106);
static_assert(offsetof(NetConfigTable, addressBlock) == 110);
static_assert(offsetof(NetConfigTable, flags) == 130);
static_assert(offsetof(NetConfigTable, listenLock) == 134);
static_assert(offsetof(NetConfigTable, textSize) == 136);
static_assert(offsetof(NetConfigTable, typeCode) == 138);
static_assert(offsetof(NetConfigTable, hostRecordLevel) == 140);
static_assert(offsetof(NetConfigTable, hotKeyShift) == 241);
static_assert(offsetof(NetConfigTable, decnetNode) == 252);
static_assert(offsetof(NetConfigTable, backEnd256) == 256);

// The bytes a resident module's record has cleared before the library's
// first request.
constexpr size_t kClearFrom = 134;
constexpr size_t kClearTo = 312;

// Request codes (byte 34).
enum NetRequest : WORD {
  NET_NULL = 0,
  NET_LISTEN = 1,
  NET_ACCEPT = 2,
  NET_CONNECT = 3,
  NET_SOCKETNUMBER = 4,
  NET_READ = 5,
  NET_WRITE = 6,
  NET_SELECT = 7,
  NET_RECVFROM = 8,
  NET_SENDTO = 9,
  NET_CLOSE = 10,
  NET_GETHOSTBYNAME = 11,
  NET_CLOSEALL = 12,
  NET_HOOKMOUSE = 13,
  NET_HOOKKEYBOARD = 14,
  NET_NULL15 = 15,
  NET_RUNCLIENT = 16,
  NET_INITPOPUP = 17,
};
constexpr int kNetRequestCount = 18;

// Service codes (byte 58) of listen and connect.
enum NetService : WORD {
  SVC_X11 = 1,          // listen: TCP 6000, backlog 3, one listener at a time
  SVC_RSH = 3,          // connect: TCP 514 from a reserved port
  SVC_REXEC = 4,        // connect: TCP 512 from a reserved port
  SVC_RSHD = 5,         // listen: TCP 514
  SVC_PORT = 6,         // the port of byte 64 (connect: from a reserved port)
  SVC_TFTP = 7,         // listen: UDP 69
  SVC_UDP = 8,          // listen: UDP, any port
  SVC_UDP9 = 9,
  SVC_UDPONE = 10,      // listen: UDP, any port, one at a time
  SVC_TELNET = 11,      // connect: TCP 23
  SVC_LAT = 12,
  SVC_CTERM = 13,
  SVC_PORTDIRECT = 14,  // connect: the port as given
};

// 4.3BSD error numbers the channel itself looks at.
constexpr WORD NETE_BADF = 9;
constexpr WORD NETE_NOMEM = 12;
constexpr WORD NETE_WOULDBLOCK = 35;
constexpr WORD NETE_INPROGRESS = 36;

// The host record of request 11, at the buffer of byte 102.
#pragma pack(push, 1)
struct NetHostRecord {
  FARPTR name;          // 0x00
  FARPTR aliases;       // 0x04 not used
  WORD addressType;     // 0x08
  WORD addressLength;   // 0x0A
  FARPTR addressList;   // 0x0C far pointer to the address bytes
};
#pragma pack(pop)
static_assert(sizeof(NetHostRecord) == 16);

}  // namespace pcv::net
