// ZEBSNMP: the SNMP client of the product's TCP/IP virtual device.  The
// X server calls one export per service of the device; each loads AL with
// the service's code and the arguments into registers, and returns what the
// device leaves.  Without the device every export returns 0.
#pragma once

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace pcv::zebsnmp {

using namespace win16;

// What the library's start found (nothing reads it back).
enum Status : WORD { STATUS_FOUND = 0, STATUS_NOT_ENHANCED = 1, STATUS_NO_DEVICE = 2 };

DWORD VXDSNMP_INIT();
WORD VXDSNMP_GET_AT(DWORD a, WORD b, DWORD d);
void VXDSNMP_SET_AT_PHYS(DWORD a, DWORD b);
void VXDSNMP_SET_AT_NADDR(DWORD a, DWORD b);
DWORD VXDSNMP_IP_INIT();
DWORD VXDSNMP_GETNETMASK();
DWORD VXDSNMP_GETBCAST();
DWORD VXDSNMP_GETIPADDR();
DWORD VXDSNMP_ICMP_INIT();
DWORD VXDSNMP_TCP_INIT();
DWORD VXDSNMP_GET_ESTAB_CONN();
WORD VXDSNMP_LOCATEPCB(DWORD a, DWORD b);
DWORD VXDSNMP_UDP_INIT();

const ModuleDef& ZebsnmpModule();
// The status word of the loaded library.
WORD ZebsnmpStatus();

}  // namespace pcv::zebsnmp
