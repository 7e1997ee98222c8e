#include "xhost/vosta16/event_queue.h"

namespace pcv::vosta16 {

namespace {
DWORD Next(DWORD i) { return (i + 1) % kQueueSlots; }
}  // namespace

void EventQueueView::reset() {
  set(kHeadAt, 0);
  set(kTailAt, 0);
  set(kSizeAt, kQueueSlots);
  setLastWasMotion(0);
  set(kHistoryHeadAt, 0);
  set(kHistoryTailAt, 0);
  set(kHistorySizeAt, kQueueSlots);
}

bool EventQueueView::write(const EventRecord& r) {
  const bool motion = r.kind == kPointerEvent && r.message == kMotion;
  if (motion) {
    // The history never refuses: it drops its oldest entry instead.
    const DWORD at = get(kHistoryTailAt) % kQueueSlots;
    const MotionEntry e{r.time, r.pointer.x, r.pointer.y};
    std::memcpy(base_ + kHistoryAt + at * sizeof(MotionEntry), &e, sizeof e);
    const DWORD tail = Next(at);
    set(kHistoryTailAt, tail);
    if (tail == get(kHistoryHeadAt) % kQueueSlots) set(kHistoryHeadAt, Next(tail));
  }
  const DWORD head = get(kHeadAt) % kQueueSlots;
  DWORD tail = get(kTailAt) % kQueueSlots;
  DWORD slot = tail;
  // A motion replaces the last motion while the server has not read it.
  if (motion && lastWasMotion() && tail != head) slot = (tail + kQueueSlots - 1) % kQueueSlots;
  const DWORD next = Next(slot);
  if (next == head) return false;
  // The tail moves before the slot is filled, as the server expects.
  set(kTailAt, next);
  setLastWasMotion(motion ? 1 : 0);
  BYTE* s = base_ + kSlotsAt + slot * sizeof(EventRecord);
  std::memcpy(s, &r, 10);
  std::memcpy(s + 10, reinterpret_cast<const BYTE*>(&r) + 10, 4);
  return true;
}

}  // namespace pcv::vosta16
