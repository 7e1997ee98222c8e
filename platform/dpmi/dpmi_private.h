// Helpers shared by the DPMI sources only.
#pragma once

#include <cstdint>

#include "platform/dpmi/dpmi.h"

namespace pcv::dpmi::detail {

inline void Fail(Regs& r, uint16_t code) {
  r.carry = true;
  r.ax = code;
}
inline void Succeed(Regs& r) { r.carry = false; }
inline uint32_t Pair(uint16_t hi, uint16_t lo) { return (uint32_t(hi) << 16) | lo; }
inline void SetPair(uint16_t& hi, uint16_t& lo, uint32_t v) {
  hi = static_cast<uint16_t>(v >> 16);
  lo = static_cast<uint16_t>(v);
}

// Host pointer of ES:DI covering `len` bytes, or nullptr.
uint8_t* BufferAt(uint16_t sel, uint16_t off, uint32_t len);

// 00xxh: descriptors.
void AllocateDescriptors(Regs& r);     // 0000h
void FreeDescriptor(Regs& r);          // 0001h
void SegmentToDescriptor(Regs& r);     // 0002h
void GetSelectorIncrement(Regs& r);    // 0003h
void GetSegmentBase(Regs& r);          // 0006h
void SetSegmentBase(Regs& r);          // 0007h
void SetSegmentLimit(Regs& r);         // 0008h
void SetAccessRights(Regs& r);         // 0009h
void CreateAlias(Regs& r);             // 000Ah
void GetDescriptor(Regs& r);           // 000Bh
// 01xxh: DOS memory.
void AllocateDosMemory(Regs& r);       // 0100h
void FreeDosMemory(Regs& r);           // 0101h
void ResizeDosMemory(Regs& r);         // 0102h
// 02xxh: vectors; 03xxh: real-mode calls (dpmi.cpp).
void GetRealModeVector(Regs& r);       // 0200h
void SetRealModeVector(Regs& r);       // 0201h
void GetProtectedModeVector(Regs& r);  // 0204h
void SetProtectedModeVector(Regs& r);  // 0205h
void SimulateInterrupt(Regs& r);       // 0300h
void CallFarProc(Regs& r);             // 0301h
void CallIretProc(Regs& r);            // 0302h
void GetVersion(Regs& r);              // 0400h
// 05xxh, 06xxh: memory.
void GetFreeMemoryInfo(Regs& r);       // 0500h
void AllocateMemory(Regs& r);          // 0501h
void FreeMemory(Regs& r);              // 0502h
void GetPageSize(Regs& r);             // 0604h

}  // namespace pcv::dpmi::detail
