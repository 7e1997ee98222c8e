// VOSTA16's input side: hardware events into the shared queue, one wake-up
// per arming, the lock keys at start and the mouse facts.
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "xhost/vosta16/bitmap_bits.h"
#include "xhost/vosta16/event_queue.h"
#include "xhost/vosta16/state.h"

namespace pcv::vosta16 {

namespace {

constexpr UINT kChordDownA = 0x5203, kChordDownB = 0x5988;
constexpr UINT kChordUpA = 0x5204, kChordUpB = 0x5989;

struct LockKey {
  BYTE vk;
  WORD scan;
};
// Virtual key, scan-code word; queued in this order.
constexpr LockKey kLockKeys[] = {
    {0x14, 0x003A},  // Caps Lock
    {0x90, 0x0145},  // Num Lock
    {0x91, 0x0046},  // Scroll Lock
};

// The keys whose modifiers the server's accelerators need.
bool WantsModifiers(BYTE vk) {
  switch (vk) {
    case 9: case 13: case 19: case 27: case 32: case 115: case 121: case 123:
      return true;
    default:
      return false;
  }
}

EventRecord Taken(WORD kind, UINT message) {
  EventRecord r{};
  r.time = GetTickCount();
  r.kind = kind;
  r.message = static_cast<WORD>(message);
  r.captureWindow = GetCapture();
  return r;
}

void win16QueueEvent(const EventRecord& r) {
  auto& s = State();
  if (!s.queue) return;
  EventQueueView(s.queue).write(r);
  // A dropped event wakes the server too: it is behind.
  if (s.armed && s.server) {
    s.armed = false;
    PostAppMessage(s.server, s.wakeMessage, 0, 0);
  }
}

void QueuePointer(UINT message) {
  POINT pt;
  GetCursorPos(&pt);
  EventRecord r = Taken(kPointerEvent, message);
  r.pointer.x = static_cast<int16_t>(pt.x);
  r.pointer.y = static_cast<int16_t>(pt.y);
  win16QueueEvent(r);
}

void QueueKey(UINT message, BYTE vk, WORD keyData, BYTE modifiers) {
  EventRecord r = Taken(kKeyEvent, message);
  r.key.virtualKey = vk;
  r.key.keyData = keyData;
  r.key.modifiers = modifiers;
  win16QueueEvent(r);
}

void win16QueueLockKey(const LockKey& k) {
  QueueKey(WM_KEYDOWN, k.vk, k.scan | kLockKeyMark, 0);
  QueueKey(WM_KEYUP, k.vk, k.scan | kLockKeyMark, 0);
}

// A button's down is queued only while it is up, its up only while down.
void Button(bool& down, bool wantDown, UINT message) {
  if (down == wantDown) return;
  down = wantDown;
  QueuePointer(message);
}

bool win16PostHardwareEvent(UINT message, WORD vkWord, WORD keyData) {
  auto& s = State();
  if (message == WM_KEYDOWN || message == WM_KEYUP) {
    const BYTE vk = LOBYTE(vkWord);
    BYTE& b = s.keyState[vk];
    if (message == WM_KEYDOWN) {
      if (!(b & 0x80)) b = static_cast<BYTE>((b | 0x80) ^ 0x01);
    } else {
      b &= 0x7F;
    }
    BYTE mods = 0;
    if (WantsModifiers(vk)) {
      if (s.keyState[VK_SHIFT] & 0x80) mods |= 1;
      if (s.keyState[VK_CONTROL] & 0x80) mods |= 2;
      if (s.keyState[VK_MENU] & 0x80) mods |= 4;
    }
    QueueKey(message, vk, keyData, mods);
    return false;
  }
  switch (message) {
    case WM_MOUSEMOVE: QueuePointer(message); return false;
    case WM_LBUTTONDOWN: Button(s.leftDown, true, message); return false;
    case WM_LBUTTONUP: Button(s.leftDown, false, message); return false;
    case WM_RBUTTONDOWN: Button(s.rightDown, true, message); return false;
    case WM_RBUTTONUP: Button(s.rightDown, false, message); return false;
    case WM_MBUTTONDOWN: Button(s.middleDown, true, message); return false;
    case WM_MBUTTONUP: Button(s.middleDown, false, message); return false;
    case kChordDownA:
    case kChordDownB:
      Button(s.leftDown, true, WM_LBUTTONDOWN);
      Button(s.rightDown, true, WM_RBUTTONDOWN);
      return true;
    case kChordUpA:
    case kChordUpB:
      Button(s.leftDown, false, WM_LBUTTONUP);
      Button(s.rightDown, false, WM_RBUTTONUP);
      return true;
    default:
      return false;  // double clicks and the rest are Windows' own
  }
}

// USER's hardware event path calls this for every event; true drops it.
bool win16EventHookProc(UINT message, WORD vkWord, WORD keyData) {
  return win16PostHardwareEvent(message, vkWord, keyData);
}

// This PC's USER keeps its event hook where CurrentEventHook reads it, so
// the variable is always found; no heap scan for it is needed.
void win16LocateEventHookSlot() {
  user::SetEventHook(win16EventHookProc);
  State().hookSlotFound = user::CurrentEventHook() == win16EventHookProc;
}

}  // namespace

// VOSTA16.1
FARPTR WIN16INITEVENTHOOK(WORD reserved, WORD wakeMessage) {
  auto& s = State();
  if (!s.queue) {
    // The ring lives in a fixed block, so the server's far pointer stays good.
    s.queueBlock = GlobalAlloc(GMEM_FIXED | GMEM_SHARE | GMEM_ZEROINIT, kEventQueueBytes);
    if (!s.queueBlock) return 0;
    s.queue = static_cast<BYTE*>(GlobalLock(s.queueBlock));
  }
  if (!s.server) {
    s.server = GetCurrentTask();
    s.reserved = reserved;
    s.wakeMessage = wakeMessage;
    EventQueueView(s.queue).reset();
    s.armed = true;
    win16LocateEventHookSlot();
  }
  win16MakeMemoryDcs();
  return FarPtrOf(s.queue);
}

// VOSTA16.2
WORD WIN16RELEASEEVENTHOOK() {
  auto& s = State();
  if (user::CurrentEventHook() == win16EventHookProc) user::SetEventHook(nullptr);
  s.server = 0;
  win16DeleteMemoryDcs();
  return 0;
}

// VOSTA16.3
WORD WIN16VERIFYEVENTHOOK() {
  auto& s = State();
  if (!s.server) return 1;
  if (!s.hookSlotFound) return 0;
  if (user::CurrentEventHook() != win16EventHookProc) user::SetEventHook(win16EventHookProc);
  return 1;
}

// VOSTA16.4
void WIN16ENABLEMESSAGE() {
  State().armed = true;
}

// VOSTA16.5
void WIN16INITLOCKKEYSTATES() {
  auto& s = State();
  GetKeyboardState(s.keyState.data());
  for (const LockKey& k : kLockKeys) {
    if (s.keyState[k.vk] & 0x01) win16QueueLockKey(k);
  }
}

// VOSTA16.6: this PC's keyboard driver keeps no dead-key state in a data
// segment of its own, so there is nothing to copy; the server then calls
// ToAscii unswapped, as it does when the driver's prologue is not found.
WORD WIN16GETKEYBOARDDRIVERDATA() {
  return 0;
}

// VOSTA16.7
WORD WIN16RELEASEKEYBOARDDRIVERDATA() {
  return 0;
}

// VOSTA16.8
INT WIN16TOASCII(UINT vk, UINT scan, const BYTE* keyState, DWORD* result, UINT state) {
  return ToAscii(vk, scan, keyState, result, state);
}

// VOSTA16.9
WORD WIN16GETMOUSEBUTTONCOUNT() {
  return static_cast<WORD>(GetSystemMetrics(SM_CMOUSEBUTTONS));
}

// VOSTA16.13
HWND WIN16GRABKEYBOARD(HWND window) {
  HWND old = State().keyboardGrab;
  State().keyboardGrab = window;
  return old;
}

// VOSTA16.14
HWND WIN16GRABPOINTER(HWND window) {
  HWND old = State().pointerGrab;
  State().pointerGrab = window;
  return old;
}

// VOSTA16.15
DWORD WIN16MAPTIMERCALLBACK(WORD high, WORD low) {
  return MAKELONG(low, high);
}

}  // namespace pcv::vosta16
