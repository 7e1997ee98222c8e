// Real-mode registers and the interrupt services of the PC.
//
// RealModeRegs is the 50-byte register record of DPMI 0300h-0302h, laid out
// byte for byte.  Services of DOS, the BIOS and of resident programs are
// native handlers: DOS and BIOS services register per interrupt (and per AH
// for INT 21h), resident code registers at an arena address (see realmode.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pcv::dos {

#pragma pack(push, 1)
struct RealModeRegs {
  uint32_t edi;     // 0x00
  uint32_t esi;     // 0x04
  uint32_t ebp;     // 0x08
  uint32_t reserved;  // 0x0C
  uint32_t ebx;     // 0x10
  uint32_t edx;     // 0x14
  uint32_t ecx;     // 0x18
  uint32_t eax;     // 0x1C
  uint16_t flags;   // 0x20
  uint16_t es;      // 0x22
  uint16_t ds;      // 0x24
  uint16_t fs;      // 0x26
  uint16_t gs;      // 0x28
  uint16_t ip;      // 0x2A
  uint16_t cs;      // 0x2C
  uint16_t sp;      // 0x2E
  uint16_t ss;      // 0x30

  uint16_t ax() const { return static_cast<uint16_t>(eax); }
  uint16_t bx() const { return static_cast<uint16_t>(ebx); }
  uint16_t cx() const { return static_cast<uint16_t>(ecx); }
  uint16_t dx() const { return static_cast<uint16_t>(edx); }
  uint16_t si() const { return static_cast<uint16_t>(esi); }
  uint16_t di() const { return static_cast<uint16_t>(edi); }
  uint8_t ah() const { return static_cast<uint8_t>(eax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(eax); }
  void setAx(uint16_t v) { eax = (eax & 0xFFFF0000u) | v; }
  void setBx(uint16_t v) { ebx = (ebx & 0xFFFF0000u) | v; }
  void setCx(uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
  void setDx(uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
  void setSi(uint16_t v) { esi = (esi & 0xFFFF0000u) | v; }
  void setDi(uint16_t v) { edi = (edi & 0xFFFF0000u) | v; }
  void setAl(uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
  void setAh(uint8_t v) { eax = (eax & 0xFFFF00FFu) | (uint32_t(v) << 8); }
  bool carry() const { return flags & 1; }
  void setCarry(bool c) { flags = static_cast<uint16_t>(c ? (flags | 1) : (flags & ~1)); }
  bool zero() const { return flags & 0x40; }
  void setZero(bool z) { flags = static_cast<uint16_t>(z ? (flags | 0x40) : (flags & ~0x40)); }
};
#pragma pack(pop)
static_assert(sizeof(RealModeRegs) == 0x32, "the DPMI real-mode register record is 50 bytes");
static_assert(offsetof(RealModeRegs, flags) == 0x20);
static_assert(offsetof(RealModeRegs, es) == 0x22);
static_assert(offsetof(RealModeRegs, ss) == 0x30);

// A native service of an interrupt (or of one INT 21h function).
using InterruptService = std::function<void(RealModeRegs&)>;

}  // namespace pcv::dos
