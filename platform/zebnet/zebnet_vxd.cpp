// zebnet.386's API entry: the SNMP services over the host's loopback.
#include "platform/zebnet/zebnet_vxd.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "platform/dos/int2f.h"
#include "platform/pc/pc.h"

namespace pcv::zebnet {

namespace {

void Put32(dpmi::Regs& r, uint32_t v) {
  r.cx = static_cast<uint16_t>(v >> 16);
  r.bx = static_cast<uint16_t>(v & 0xFFFF);
  r.ax = 0;
}

// The loopback interface's address, mask or broadcast, in network order.
uint32_t Loopback(int which) {
  ifaddrs* list = nullptr;
  uint32_t v = 0;
  if (getifaddrs(&list) != 0) return 0;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_LOOPBACK)) continue;
    auto in = [](const sockaddr* sa) {
      return sa ? reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr : 0u;
    };
    uint32_t addr = in(i->ifa_addr), mask = in(i->ifa_netmask);
    v = which == 0 ? addr : which == 1 ? mask : (addr | ~mask);
    break;
  }
  freeifaddrs(list);
  // As loaded from memory: stored little-endian, its bytes are the address.
  return v;
}

// TCP connections in the established state (state 01 in /proc/net/tcp).
uint32_t EstablishedTcp() {
  uint32_t n = 0;
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    FILE* f = std::fopen(path, "r");
    if (!f) continue;
    char line[512];
    bool header = true;
    while (std::fgets(line, sizeof line, f)) {
      if (header) {
        header = false;
        continue;
      }
      char local[128], remote[128], state[8];
      if (std::sscanf(line, "%*s %127s %127s %7s", local, remote, state) == 3 &&
          std::strcmp(state, "01") == 0) {
        ++n;
      }
    }
    std::fclose(f);
  }
  return n;
}

void Entry(dpmi::Regs& r) {
  switch (r.al()) {
    case 0x18: case 0x19: case 0x1A:
      if (r.dx != 0) {
        r.ax = 0xFFFF;
        return;
      }
      Put32(r, Loopback(r.al() - 0x18));
      return;
    case 0x27: case 0x2B: case 0x2C: case 0x2D: case 0x30:
      Put32(r, 0x00010000u | r.al());
      return;
    case 0x2E:
      Put32(r, EstablishedTcp());
      return;
    case 0x29: case 0x2A:
      r.ax = 0;
      return;
    default:
      r.ax = 0xFFFF;
      return;
  }
}

PcInit init(40, [](Pc& pc) {
  auto it = pc.config().settings.find("zebnet.device");
  if (it != pc.config().settings.end() && it->second == "1") dos::RegisterVirtualDevice(kDeviceId, Entry);
});

}  // namespace

}  // namespace pcv::zebnet
