// VOSTA16's memory and timing services: what the server's 32-bit side
// cannot ask for itself (free memory, DPMI blocks, the tick counter's place).
#pragma once

#include "xhost/vosta16/vosta16.h"

namespace pcv::vosta16 {

#pragma pack(push, 1)
// What WIN16MEMSCANAVAIL finds below 640 KB.
struct LowMemoryInfo {
  DWORD totalBytes;
  DWORD blocks;
  DWORD largest;
};
#pragma pack(pop)
static_assert(sizeof(LowMemoryInfo) == 12, "LowMemoryInfo is 12 bytes");

void WIN16MEMSCANAVAIL(LowMemoryInfo* info);
DWORD WIN16MEMAVAIL();
DWORD WIN16ALLOCATEBLOCK(DWORD size, DWORD* handle);
void WIN16FREEBLOCK(DWORD handle);
FARPTR WIN16FINDTIME();

}  // namespace pcv::vosta16
