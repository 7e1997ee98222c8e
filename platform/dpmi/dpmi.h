// DPMI (INT 31h) for protected-mode code of the PC.
//
// Win16 code issues INT 31h with its registers in a Regs record and reads
// the results back from it: the carry flag set means failure, with the DPMI
// error code in AX.  Int31() dispatches by function through a table that is
// checked before it is indexed; a function the host does not offer gets
// carry and AX = 8001h.  Functions can also be refused per PC, as a host of
// an older DPMI version would: settings["DPMI.Unsupported"] = "0604,0500"
// (hexadecimal function numbers, comma separated).
#pragma once

#include <cstdint>

#include "platform/dos/regs.h"

namespace pcv::dpmi {

// The protected-mode registers an INT 31h call reads and writes.  ES and DS
// hold selectors.  Win16 code is 16-bit, so (E)DI is DI.
struct Regs {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  uint16_t si = 0;
  uint16_t di = 0;
  uint16_t es = 0;
  uint16_t ds = 0;
  bool carry = false;

  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t bl() const { return static_cast<uint8_t>(bx); }
  uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
  uint8_t cl() const { return static_cast<uint8_t>(cx); }
  uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
  void setAl(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
  void setAh(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
};

// DPMI error codes (AX with carry set).
constexpr uint16_t kUnsupportedFunction = 0x8001;
constexpr uint16_t kLinearMemoryUnavailable = 0x8012;
constexpr uint16_t kDescriptorUnavailable = 0x8011;
constexpr uint16_t kInvalidValue = 0x8021;
constexpr uint16_t kInvalidSelector = 0x8022;
constexpr uint16_t kInvalidHandle = 0x8023;
constexpr uint16_t kInvalidLinearAddress = 0x8025;
// DOS error codes of the 01xxh functions.
constexpr uint16_t kDosInsufficientMemory = 0x0008;
constexpr uint16_t kDosInvalidBlock = 0x0009;

constexpr uint32_t kPageSize = 4096;

// INT 31h.
void Int31(Regs& regs);

// --- C++ forms of the real-mode calls (0300h, 0301h, 0302h) ---
// Simulates INT `vector` in real mode with the record's registers; the
// record receives the results.  false when the call could not be made (the
// registers are then unchanged).  An unhooked vector (an IRET) succeeds and
// changes nothing.
bool SimulateRealModeInterrupt(int vector, dos::RealModeRegs& regs);
// Calls the real-mode procedure at the record's CS:IP, which returns with
// RETF (0301h) or IRET (0302h); false when no code is known at CS:IP.
bool CallRealModeProc(dos::RealModeRegs& regs);
bool CallRealModeProcIret(dos::RealModeRegs& regs);

}  // namespace pcv::dpmi
