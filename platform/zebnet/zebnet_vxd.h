// zebnet.386, the product's TCP/IP virtual device (id 329Bh), as far as the
// PC needs it: its protected-mode API entry with the SNMP statistics
// services, answered from the host's loopback interface.  The device is
// loaded when the PC's setting "zebnet.device" is "1".
//
// Function codes (AL) and registers:
//   18h/19h/1Ah  IP address / net mask / broadcast address of interface DX
//                (0 the only one): CX:BX the address in network byte order
//   27h 2Bh 2Ch 2Dh 30h  start of the AT, IP, ICMP, TCP, UDP statistics:
//                CX:BX a non-zero table handle
//   28h          address-translation entry: AX = 0FFFFh (no table here)
//   29h 2Ah      set an entry's physical / network address: ignored
//   2Eh          established TCP connections: CX:BX the count
//   2Fh          locate a protocol control block: AX = 0FFFFh (none)
// Unknown codes answer AX = 0FFFFh.
#pragma once

#include <cstdint>

namespace pcv::zebnet {

constexpr uint16_t kDeviceId = 0x329B;

}  // namespace pcv::zebnet
