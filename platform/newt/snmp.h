// SNMP.DLL: NEWT's SNMPv1 agent library.  It owns the agent's UDP socket
// (port: the PC's setting "snmp.port", default 161; address "snmp.address",
// default every interface), decodes what arrives, and posts the message
// given to SNMP_openagt to its window for every arrival; the agent then
// takes the requests one by one and answers them.  Messages are handles to
// records of the library; variable bindings are read and written at a
// cursor.
//
// Its interface, as this system uses it (argument words as the socket
// library forwards them):
//   SNMP_openagt(window, message, trap address (2), trap port, 0) -> agent
//       handle (32 bits), 0 when the socket cannot be had; traps go to the
//       address (network order) and port, none when the address is 0
//   SNMP_closeagt(agent (2))
//   SNMP_getrequest(agent (2)) -> the next request's message, 0 none
//   SNMP_createmsg() -> an empty message (version 0, no bindings)
//   SNMP_destroymsg(msg)
//   SNMP_getcommunity(msg, buffer (2)) -> its length; the buffer holds 256
//   SNMP_setcommunity(msg, text (2))
//   SNMP_getversion(msg, WORD* (2)), SNMP_setversion(msg, version)
//   SNMP_getpdurequest(msg, WORD* (2)), SNMP_setpdurequest(msg, PDU tag)
//   SNMP_setrequestid(msg, id (2))
//   SNMP_seterrstatus(msg, status): the error index becomes the cursor's
//       binding (counted from 1), or 0 with status 0
//   SNMP_countvb(msg), SNMP_rewindvb(msg), SNMP_nextvb(msg) -> 1 while the
//       cursor is on a binding
//   SNMP_getvb(msg, SnmpOid* (2), SnmpValue* (2)) -> 1, or 0 past the end
//   SNMP_setvb(msg, const SnmpOid* (2), const SnmpValue* (2)): replaces the
//       binding at the cursor, or adds one at the end (the cursor follows)
//   SNMP_getsourceaddr(msg, SOCKADDR_IN* (2)): where a request came from
//   SNMP_putreply(msg): sends it back to the request's source
//   SNMP_puttrap(msg): sends it to the trap destination of the last agent
//   TRAP_setagent_addr(msg, address (2)), TRAP_setenterprise(msg, SnmpOid*
//       (2)), TRAP_setgeneric_trap(msg, generic | specific << 16 (2)),
//       TRAP_settime_stamp(msg, ticks (2))
// Results are 1 (or a count) for success, 0 for failure, unless stated.
#pragma once

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"
#include "platform/winsock/winsock.h"

namespace pcv::newt {

using namespace win16;

#pragma pack(push, 1)
struct SnmpOid {
  WORD length;        // 0x00 sub-identifiers used
  DWORD ids[32];      // 0x02
};
struct SnmpValue {
  WORD type;          // 0x00 BER tag (2 INTEGER, 4 OCTET STRING, 5 NULL, 6 OID, 40h-43h)
  WORD length;        // 0x02 bytes of `bytes` used
  LONG number;        // 0x04 INTEGER, Counter, Gauge, TimeTicks
  BYTE bytes[256];    // 0x08 OCTET STRING, IpAddress
  SnmpOid oid;        // 0x108 OBJECT IDENTIFIER
};
#pragma pack(pop)
static_assert(sizeof(SnmpOid) == 130);
static_assert(sizeof(SnmpValue) == 394);

DWORD SNMP_openagt(HWND window, UINT message, DWORD trapAddress, WORD trapPort, WORD reserved);
INT SNMP_closeagt(DWORD agent);
INT SNMP_countvb(WORD msg);
WORD SNMP_createmsg();
INT SNMP_destroymsg(WORD msg);
INT SNMP_getcommunity(WORD msg, char* buffer);
INT SNMP_getpdurequest(WORD msg, WORD* type);
WORD SNMP_getrequest(DWORD agent);
INT SNMP_getvb(WORD msg, SnmpOid* oid, SnmpValue* value);
INT SNMP_getversion(WORD msg, WORD* version);
INT SNMP_nextvb(WORD msg);
INT SNMP_putreply(WORD msg);
INT SNMP_puttrap(WORD msg);
INT SNMP_rewindvb(WORD msg);
INT TRAP_setagent_addr(WORD msg, DWORD address);
INT SNMP_setcommunity(WORD msg, const char* community);
INT TRAP_setenterprise(WORD msg, const SnmpOid* oid);
INT TRAP_setgeneric_trap(WORD msg, DWORD trap);
INT SNMP_setpdurequest(WORD msg, WORD type);
INT SNMP_setrequestid(WORD msg, DWORD id);
INT TRAP_settime_stamp(WORD msg, DWORD ticks);
INT SNMP_setvb(WORD msg, const SnmpOid* oid, const SnmpValue* value);
INT SNMP_setversion(WORD msg, WORD version);
INT SNMP_getsourceaddr(WORD msg, winsock::SOCKADDR_IN* address);
INT SNMP_seterrstatus(WORD msg, WORD status);

const ModuleDef& SnmpModule();

}  // namespace pcv::newt
