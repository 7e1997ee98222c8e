// Stand-in for the vendor socket library WSOCKETS.DLL of the HP ARPA
// Services and 3Com TCP stacks, over host BSD sockets on this machine.
//
// Both stacks ship a WSOCKETS.DLL with the same calls under two ordinal
// layouts; a PC has one of them, chosen by the module its file binds to:
// "WSOCKETS" (HP's ordinals) or "WSOCKET3" (3Com's).  Every call takes a
// pointer to the caller's 16-bit error cell last and stores the stack's own
// error number there: BSD 38-58 plus 62 (100-120), 121 timed out, 122
// refused, 123 host down, 124 unreachable, 125 would block, 126 in
// progress, 127 already; smaller numbers as BSD has them.
#pragma once

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace pcv::vendor {

using win16::DWORD;
using win16::FARPTR;
using win16::INT;
using win16::WORD;

struct WsTimeval {
  int32_t sec;
  int32_t usec;
};

// The calls, as the back ends bind them.
using WsAccept = INT (*)(INT s, void* address, INT* length, INT* err);
using WsBind = INT (*)(INT s, const void* address, INT length, INT* err);
using WsClose = INT (*)(INT s, INT* err);
using WsConnect = INT (*)(INT s, const void* address, INT length, INT* err);
using WsGetHostName = INT (*)(char* buffer, INT length, INT* err);
using WsIoctl = INT (*)(INT s, INT request, INT* value, INT* err);
using WsListen = INT (*)(INT s, INT backlog, INT* err);
using WsRecv = INT (*)(INT s, char* buffer, INT length, INT flags, INT* err);
using WsRecvFrom = INT (*)(INT s, char* buffer, INT length, INT flags, void* from, INT* fromLength, INT* err);
// Sets of 256 sockets, 16 words; socket s is bit s % 16 of word s / 16.
using WsSelect = INT (*)(INT width, WORD* read, WORD* write, WORD* except, const WsTimeval* timeout, INT* err);
using WsSend = INT (*)(INT s, const char* buffer, INT length, INT flags, INT* err);
using WsSendTo = INT (*)(INT s, const char* buffer, INT length, INT flags, const void* to, INT toLength, INT* err);
using WsSetSockOpt = INT (*)(INT s, INT level, INT option, const void* value, INT length, INT* err);
using WsSocket = INT (*)(INT family, INT type, INT protocol, INT* err);
// A far host entry (16 bytes: name, aliases, type, length, address list),
// or 0.  `work` is the caller's host work area.
using WsGetHostByName = FARPTR (*)(const char* name, void* work);
using WsGetHostByAddr = FARPTR (*)(const void* address, INT length, INT type, void* work);
using WsHtons = WORD (*)(WORD v);
using WsHtonl = DWORD (*)(DWORD v);

// Fault injection for tests: PC setting "WSOCKETS.Fail.<call>" = n makes
// every such call fail with the stack's error n ("send", "connect",
// "select"...).  WsCalls counts the calls made by name.
int WsCalls(const char* call);
// The stack's sockets now open.
int WsOpenSockets();

// The stack's error numbering of a host errno.
INT WsErrorOf(int hostErrno);

// TCPDRV.DOS, the stacks' DOS protocol driver (device TCPDRV$), whose DOS
// sockets library makes the same calls as WSOCKETS.DLL.
const ModuleDef& TcpdrvModule();
bool TcpdrvPresent();

const ModuleDef& WsocketsHpModule();
const ModuleDef& Wsockets3ComModule();

}  // namespace pcv::vendor
