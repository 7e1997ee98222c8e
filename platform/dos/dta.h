// The disk transfer address (INT 21h 1Ah/2Fh) of the running program.
//
// Find first/next write their 43-byte records there.  Until a program sets
// one, the DTA is PSP:0080h of its current PSP, as DOS starts every program.
#pragma once

#include <cstdint>

namespace pcv::dos {

uint32_t CurrentDtaLinear();
// The DTA's first `len` bytes, when they fit its segment and what real mode
// reaches; nullptr otherwise.
uint8_t* CurrentDtaBytes(uint32_t len);
void SetDta(uint16_t seg, uint16_t off);

}  // namespace pcv::dos
