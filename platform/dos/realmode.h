// The real-mode side of the PC: the interrupt vector table at linear 0 and
// "real-mode code" at arena addresses.
//
// No x86 code runs here.  Code of resident programs and vendor stacks is a
// native handler registered at a segment:offset, with its bytes really in
// memory, because callers identify handlers by reading them (a signature a
// few bytes into the handler, or just before it).  A vector that nothing
// hooked points at an IRET byte; a vector that DOS or the BIOS serves points
// at a system stub that dispatches to the registered service (interrupts.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/regs.h"
#include "platform/kernel/types.h"

namespace pcv::dos {

// The system area between the BIOS data area and the first MCB (0100h).
namespace sysarea {
constexpr uint16_t kDosDataSeg = 0x0060;  // DOS kernel data, see below
constexpr uint16_t kCriticalErrorOff = 0x0000;  // the byte before InDOS
constexpr uint16_t kInDosOff = 0x0001;
constexpr uint16_t kScratchOff = 0x0010;  // DOS's scratch buffer for host-made calls
constexpr uint16_t kScratchSize = 0x0070;
constexpr uint16_t kDefaultDtaOff = 0x0080;  // DTA when no program runs
constexpr uint16_t kCodeSeg = 0x0070;     // system code
constexpr uint16_t kIretOff = 0x0000;     // one IRET (CFh) for unhooked vectors
constexpr uint16_t kStubOff = 0x0010;     // + 4 * vector: the system stub
constexpr uint16_t kStubSize = 4;
constexpr uint16_t kHostStackSeg = 0x00C0;  // the stack DPMI supplies when SS:SP is 0
constexpr uint16_t kHostStackTop = 0x0400;
constexpr uint32_t kVxdEntryBase = 0x0500;  // protected-mode virtual-device entries
constexpr uint32_t kVxdEntrySize = 0x0100;
}  // namespace sysarea

constexpr win16::SEGPTR MakeSegPtr(uint16_t seg, uint16_t off) {
  return (static_cast<uint32_t>(seg) << 16) | off;
}
constexpr uint32_t SegPtrLinear(win16::SEGPTR p) {
  return (static_cast<uint32_t>(p >> 16) << 4) + (p & 0xFFFF);
}

// --- Buffers at real-mode addresses ---
// How many of `len` bytes from seg:off a real-mode buffer holds: it ends
// with its 64 KB segment and with what real mode reaches (1 MB + 64 KB less
// 16 bytes), so nothing is ever read or written past either.
uint32_t RealModeRoom(uint16_t seg, uint16_t off, uint32_t len);
// The host address of seg:off when `len` bytes fit there (see
// RealModeRoom); nullptr otherwise.
uint8_t* RealModeBytes(uint16_t seg, uint16_t off, uint32_t len);
// The NUL-terminated (or `end`-terminated) text at seg:off, at most `max`
// bytes, within its segment.
std::string RealModeString(uint16_t seg, uint16_t off, uint32_t max, char end = 0);

// --- The vector table ---
win16::SEGPTR GetVector(uint8_t vector);
void SetVector(uint8_t vector, win16::SEGPTR handler);
// The address every unhooked vector holds.
win16::SEGPTR IretAddress();
// The system stub of a vector (what the vector holds while DOS or the BIOS
// serves it).
win16::SEGPTR SystemStubAddress(uint8_t vector);
// Points `vector` at its system stub if nothing hooked it yet (the services
// registry calls this when a service is registered).
void InstallSystemVector(uint8_t vector);

// --- Native real-mode code ---
// Registers `fn` as the code at seg:off, after writing `bytes` there (the
// bytes a caller may read at and around the entry).  A later registration at
// the same address replaces the earlier one.
void RegisterRealModeEntry(uint16_t seg, uint16_t off, InterruptService fn,
                           std::string_view bytes = {});
void UnregisterRealModeEntry(uint16_t seg, uint16_t off);
// Forgets every entry inside [linear, linear+len): their memory was freed,
// so a stale vector into it reaches nothing instead of running dead code.
void DropRealModeEntriesIn(uint32_t linear, uint32_t len);
bool HasRealModeEntry(uint16_t seg, uint16_t off);

// What a far call or an INT to seg:off would reach.
enum class RealModeCode {
  None,        // nothing known: running it would run garbage
  Native,      // a registered native entry
  SystemStub,  // the stub of a DOS or BIOS service
  Return,      // an IRET or RETF byte: returns at once
};
RealModeCode CodeAt(uint16_t seg, uint16_t off);

// Runs whatever is at seg:off as an INT or a far call would reach it: a
// native entry, a system stub (its service), or an IRET (nothing happens).
// false when no code is known there or a stub's service is missing; the
// registers are then unchanged.
bool CallRealMode(uint16_t seg, uint16_t off, RealModeRegs& regs);

}  // namespace pcv::dos
