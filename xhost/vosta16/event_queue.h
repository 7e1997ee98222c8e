// The event ring VOSTA16 shares with the X server: a fixed block the server
// reads through a far pointer.  Offsets are from the start of the block.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/kernel/types.h"

namespace pcv::vosta16 {

using namespace win16;

#pragma pack(push, 1)
struct EventRecord {
  DWORD time;           // 0x00 tick count when taken
  WORD kind;            // 0x04 kPointerEvent or kKeyEvent
  WORD message;         // 0x06 WM_KEYDOWN..., WM_MOUSEMOVE...
  WORD captureWindow;   // 0x08
  union {
    struct {
      BYTE virtualKey;  // 0x0A
      WORD keyData;     // 0x0B scan code, flags; 0x0400 a made-up lock key
      BYTE modifiers;   // 0x0D bit 0 Shift, 1 Control, 2 Alt
    } key;
    struct {
      int16_t x;        // 0x0A screen position
      int16_t y;        // 0x0C
    } pointer;
  };
};
struct MotionEntry {
  DWORD time;
  int16_t x;
  int16_t y;
};
#pragma pack(pop)
static_assert(sizeof(EventRecord) == 14, "EventRecord is 14 bytes");
static_assert(sizeof(MotionEntry) == 8, "MotionEntry is 8 bytes");

constexpr WORD kPointerEvent = 1;
constexpr WORD kKeyEvent = 2;
constexpr WORD kMotion = 0x200;
constexpr WORD kLockKeyMark = 0x0400;

constexpr DWORD kQueueSlots = 256;
// Field offsets of the shared block.
constexpr size_t kHeadAt = 0;
constexpr size_t kTailAt = 4;
constexpr size_t kSizeAt = 8;
constexpr size_t kLastWasMotionAt = 12;
constexpr size_t kSlotsAt = 14;
constexpr size_t kHistoryHeadAt = kSlotsAt + kQueueSlots * sizeof(EventRecord);  // 3598
constexpr size_t kHistoryTailAt = kHistoryHeadAt + 4;
constexpr size_t kHistorySizeAt = kHistoryHeadAt + 8;
constexpr size_t kHistoryAt = kHistoryHeadAt + 12;  // 3610
constexpr size_t kEventQueueBytes = kHistoryAt + kQueueSlots * sizeof(MotionEntry);
static_assert(kHistoryHeadAt == 3598 && kHistoryAt == 3610);

// A view of the block; every field goes through memcpy, as the block is
// packed and shared.
class EventQueueView {
 public:
  explicit EventQueueView(BYTE* base) : base_(base) {}

  DWORD get(size_t at) const {
    DWORD v;
    std::memcpy(&v, base_ + at, 4);
    return v;
  }
  void set(size_t at, DWORD v) { std::memcpy(base_ + at, &v, 4); }
  WORD lastWasMotion() const {
    WORD v;
    std::memcpy(&v, base_ + kLastWasMotionAt, 2);
    return v;
  }
  void setLastWasMotion(WORD v) { std::memcpy(base_ + kLastWasMotionAt, &v, 2); }
  EventRecord slot(DWORD i) const {
    EventRecord r;
    std::memcpy(&r, base_ + kSlotsAt + i * sizeof(EventRecord), sizeof r);
    return r;
  }
  MotionEntry history(DWORD i) const {
    MotionEntry e;
    std::memcpy(&e, base_ + kHistoryAt + i * sizeof(MotionEntry), sizeof e);
    return e;
  }
  BYTE* base() const { return base_; }

  // Empties the ring and the history.
  void reset();
  // The writer: merges a motion into an unread motion, drops the event when
  // the ring is full; false when it was dropped.
  bool write(const EventRecord& r);
  // Events waiting (what the server would read).
  DWORD waiting() const { return (get(kTailAt) + kQueueSlots - get(kHeadAt)) % kQueueSlots; }

 private:
  BYTE* base_;
};

}  // namespace pcv::vosta16
