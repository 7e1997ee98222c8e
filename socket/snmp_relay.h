// The SNMP relay to NEWT: VOSTSOCK.40-64 forward their arguments unchanged
// to snmp.dll, bound by name at the first SNMP_OPENAGT; the agent's
// notifications come to the library's window as WM_VK_SNMP and wake the
// task that opened the agent.
#pragma once

#include "platform/newt/snmp.h"
#include "socket/vostsock.h"

namespace pcv::vostsock {

namespace sn = pcv::newt;

// ordinal, export, entry of snmp.dll
#define VK_SNMP_FORWARDERS(X)                          \
  X(40, SNMP_CLOSEAGT, SNMP_closeagt)                  \
  X(41, SNMP_COUNTVB, SNMP_countvb)                    \
  X(42, SNMP_CREATEMSG, SNMP_createmsg)                \
  X(43, SNMP_DESTROYMSG, SNMP_destroymsg)              \
  X(44, SNMP_GETCOMMUNITY, SNMP_getcommunity)          \
  X(45, SNMP_GETPDUREQUEST, SNMP_getpdurequest)        \
  X(46, SNMP_GETREQUEST, SNMP_getrequest)              \
  X(47, SNMP_GETVB, SNMP_getvb)                        \
  X(48, SNMP_GETVERSION, SNMP_getversion)              \
  X(49, SNMP_NEXTVB, SNMP_nextvb)                      \
  X(51, SNMP_PUTREPLY, SNMP_putreply)                  \
  X(52, SNMP_PUTTRAP, SNMP_puttrap)                    \
  X(53, SNMP_REWINDVB, SNMP_rewindvb)                  \
  X(54, SNMP_SETAGENTADDR, TRAP_setagent_addr)         \
  X(55, SNMP_SETCOMMUNITY, SNMP_setcommunity)          \
  X(56, SNMP_SETENTERPRISE, TRAP_setenterprise)        \
  X(57, SNMP_SETGENERICTRAP, TRAP_setgeneric_trap)     \
  X(58, SNMP_SETPDUREQUEST, SNMP_setpdurequest)        \
  X(59, SNMP_SETREQUESTID, SNMP_setrequestid)          \
  X(60, SNMP_SETTIMESTAMP, TRAP_settime_stamp)         \
  X(61, SNMP_SETVB, SNMP_setvb)                        \
  X(62, SNMP_SETVERSION, SNMP_setversion)              \
  X(63, SNMP_GETSOURCEADDR, SNMP_getsourceaddr)        \
  X(64, SNMP_SETERRSTATUS, SNMP_seterrstatus)

struct SnmpProcs {
  decltype(&sn::SNMP_openagt) SNMP_openagt = nullptr;
#define VK_SNMP_SLOT(ord, exp, entry) decltype(&sn::entry) entry = nullptr;
  VK_SNMP_FORWARDERS(VK_SNMP_SLOT)
#undef VK_SNMP_SLOT
};
const SnmpProcs& BoundSnmp();

// A forwarder: the bound entry with the caller's arguments, or 0 before
// the agent was opened.
template <auto Member>
struct SnmpForward;
template <class R, class... A, R (*SnmpProcs::*Member)(A...)>
struct SnmpForward<Member> {
  static R call(A... a) {
    auto fn = BoundSnmp().*Member;
    return fn ? fn(a...) : R{};
  }
};

// VOSTSOCK.50: the library's window and WM_VK_SNMP take the place of the
// caller's window and message.
DWORD SNMP_OPENAGT(HWND window, UINT message, DWORD trapAddress, WORD trapPort, WORD reserved);
#define VK_SNMP_EXPORT(ord, exp, entry) \
  inline constexpr auto exp = &SnmpForward<&SnmpProcs::entry>::call;
VK_SNMP_FORWARDERS(VK_SNMP_EXPORT)
#undef VK_SNMP_EXPORT

// WM_VK_SNMP at the library's window or in the background task's queue.
void RelaySnmp();

}  // namespace pcv::vostsock
