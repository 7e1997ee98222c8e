// The BIOS data area at 0040:0000 (linear 400h) and the BIOS services.
//
// Win16 code reaches the area through the selector __0040H, whose base is
// 400h, as DOS code does through segment 0040h.  The tick count at 006Ch is
// kept in step with the PC's clock (18.2 Hz: 1573040 ticks a day, with the
// midnight flag at 0070h); the keyboard buffer, shift flags, equipment word
// and the serial port base addresses are filled in when the PC starts.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace win16 {
// The system selector of the BIOS data area (KERNEL's __0040H).
inline constexpr WORD __0040H = 0x0040;
}  // namespace win16

namespace pcv::bios {

constexpr uint32_t kDataArea = 0x400;
// Offsets in the data area.
constexpr uint16_t kComPorts = 0x00;     // 4 words: COM1-COM4 I/O bases, 0 = absent
constexpr uint16_t kLptPorts = 0x08;     // 3 words
constexpr uint16_t kEquipment = 0x10;
constexpr uint16_t kMemoryKb = 0x13;
constexpr uint16_t kShiftFlags = 0x17;
constexpr uint16_t kKeyHead = 0x1A;      // offsets from 0040:0000 into the buffer
constexpr uint16_t kKeyTail = 0x1C;
constexpr uint16_t kKeyBuffer = 0x1E;    // 16 words of scan code (high) and ASCII (low)
constexpr uint16_t kKeyBufferEnd = 0x3E;
constexpr uint16_t kTicks = 0x6C;        // dword: ticks since midnight
constexpr uint16_t kMidnight = 0x70;     // non-zero once midnight has passed
constexpr uint16_t kKeyBufferStart = 0x80;  // words: the buffer's bounds
constexpr uint16_t kKeyBufferStop = 0x82;

constexpr uint32_t kTicksPerDay = 1573040;  // 0x1800B0

// Shift flag bits at 0040:0017.
constexpr uint8_t kRightShift = 0x01;
constexpr uint8_t kLeftShift = 0x02;
constexpr uint8_t kCtrl = 0x04;
constexpr uint8_t kAlt = 0x08;

// Brings the tick count and the midnight flag up to the clock's time.
void RefreshTicks();
// The tick count, refreshed first.
uint32_t TickCount();

// Puts a key (scan code, ASCII) at the buffer's tail; false when full.
bool PushKey(uint8_t scan, uint8_t ascii);
// Takes the key at the buffer's head; false when empty.
bool PopKey(uint16_t* key);
void SetShiftFlags(uint8_t flags);

}  // namespace pcv::bios
