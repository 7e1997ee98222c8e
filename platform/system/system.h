// SYSTEM: the system driver, with the PC's millisecond counter.
//
// The counter is a 32-bit word in SYSTEM's data segment (a block SYSTEM
// owns), written with every tick count the PC hands out, so that code that
// finds it there (by comparing the words of SYSTEM's blocks with
// GetTickCount) reads the time without a call.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace pcv::system {

// Where in SYSTEM's data segment the counter lies.
constexpr win16::WORD kCounterOffset = 0x10;

// Stores `ticks` in the counter (GetTickCount calls it).
void MirrorTicks(uint32_t ticks);

}  // namespace pcv::system

namespace win16 {

// SYSTEM.6: milliseconds since the PC started, as GetTickCount.
DWORD GetSystemMSecCount();

}  // namespace win16
