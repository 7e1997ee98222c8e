// Blocking calls: the message pump, the waits built on it and the deadline
// list that the background task's 55 ms timer serves.
#include "platform/kernel/kernel.h"
#include "socket/state.h"
#include "platform/user/user.h"

namespace pcv::vostsock {


DWORD tickNow() { return GetTickCount(); }

namespace {

bool IsChild(HWND w) {
  return (static_cast<DWORD>(GetWindowLong(w, GWL_STYLE)) & WS_CHILD) != 0;
}

// Options 0x100, 0x200 and 0x400: accelerators and modeless dialogs of the
// task's windows.  True when the message was taken.
bool Translated(const TaskEntry& t, MSG& m) {
  auto& st = S();
  if (t.options & VKOPT_ACCELERATORS) {
    HWND w = m.hwnd;
    HANDLE table = 0;
    while (w) {
      table = GetProp(w, MAKEINTATOM(st.acceleratorAtom));
      if (table || !IsChild(w)) break;
      w = GetParent(w);
    }
    if (w) {
      HANDLE use = table ? table : t.accelTable;
      if (use && TranslateAccelerator(w, use, &m)) return true;
    }
  }
  if (t.options & (VKOPT_DIALOGS | VKOPT_MDI)) {
    HWND w = m.hwnd;
    while (w && IsChild(w) && !GetProp(w, MAKEINTATOM(st.dialogAtom))) {
      w = GetParent(w);
    }
    if (w) {
      if ((t.options & VKOPT_MDI) && TranslateMDISysAccel(w, &m)) return true;
      if ((t.options & VKOPT_DIALOGS) && IsDialogMessage(w, &m)) return true;
    }
  }
  return false;
}

}  // namespace

int pumpMessages(int slot, bool mayYield) {
  auto& st = S();
  static const TaskEntry kNone{};
  HTASK self = GetCurrentTask();
  if (slot >= 0) ++st.tasks[slot].waitDepth;
  bool handled = false;
  int interrupts = 0;
  MSG m;
  // A poll's last, empty look is an idle yield: that lets virtual time
  // pass for a task that polls.
  const UINT flags = PM_REMOVE | (mayYield ? 0 : PM_NOYIELD);
  while (PeekMessage(&m, 0, 0, 0, flags)) {
    handled = true;
    const TaskEntry& t = slot >= 0 ? st.tasks[slot] : kNone;
    if (m.message >= WM_VK_SELECT && m.message < WM_VK_SELECT + kMaxSockets) {
      // Notifications of the task's own Windows Sockets and NEWT sockets are
      // checked by their binding; none is bound here.
      if (st.sockets[m.message - WM_VK_SELECT].owner == self) continue;
    } else if (slot >= 0 && m.message == WM_VK_HOSTLOOKUP + slot) {
      st.tasks[slot].lookupDone = m.wParam;
      st.tasks[slot].lookupInfo = static_cast<DWORD>(m.lParam);
      continue;
    } else if (m.message == WM_QUIT) {
      // The application's own loop must still see it, but a blocking call
      // that put it straight back would find it again at once and spin: it
      // is held until the outermost wait ends.
      if (slot >= 0 && st.tasks[slot].callDepth > 0) {
        st.tasks[slot].quitHeld = true;
        st.tasks[slot].quitCode = static_cast<INT>(m.wParam);
      } else {
        PostQuitMessage(static_cast<INT>(m.wParam));
      }
      break;
    } else if (m.message == WM_VK_WAKEUP || m.message == WM_VK_TIMER) {
      if (slot >= 0 && m.message == WM_VK_WAKEUP) st.tasks[slot].wakeQueued = false;
      continue;
    } else if (m.message == WM_VK_INTERRUPT) {
      ++interrupts;
      continue;
    }
    bool key = m.message == WM_KEYDOWN || m.message == WM_KEYUP ||
               m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP;
    if (Translated(t, m)) continue;
    if (key) TranslateMessage(&m);
    DispatchMessage(&m);
  }
  if (slot >= 0 && st.tasks[slot].waitDepth) --st.tasks[slot].waitDepth;
  if (interrupts) {
    setErrno(VKE_INTERRUPTED);
    return -1;
  }
  return handled ? 1 : 0;
}

namespace {

void LinkDeadline(int slot, DWORD until) {
  auto& st = S();
  st.tasks[slot].deadline = until;
  INT* link = &st.deadlineHead;
  while (*link >= 0 && static_cast<LONG>(st.tasks[*link].deadline - until) < 0) {
    link = &st.tasks[*link].next;
  }
  st.tasks[slot].next = *link;
  *link = static_cast<INT>(slot);
}

void UnlinkDeadline(int slot) {
  auto& st = S();
  for (INT* link = &st.deadlineHead; *link >= 0; link = &st.tasks[*link].next) {
    if (*link == slot) {
      *link = st.tasks[slot].next;
      st.tasks[slot].next = -1;
      return;
    }
  }
}

// Keeps the wait depth and the deadline link right however the wait is left
// (an interrupt hook or the task's end may unwind through it).
class WaitScope {
 public:
  explicit WaitScope(int slot) : slot_(slot) { ++S().tasks[slot].waitDepth; }
  ~WaitScope() {
    auto& st = S();
    TaskEntry& t = st.tasks[slot_];
    if (linked_) UnlinkDeadline(slot_);
    if (t.waitDepth) --t.waitDepth;
  }
  void link(DWORD until) {
    LinkDeadline(slot_, until);
    linked_ = true;
  }
  bool linked() const { return linked_; }

 private:
  int slot_;
  bool linked_ = false;
};

}  // namespace

int waitEvent(WaitMode mode, DWORD until) {
  int slot = currentSlot();
  if (slot < 0) return -1;
  WaitScope scope(slot);
  // The application's own message loop may have taken a wake-up that was
  // queued: from here on every new one is posted.
  S().tasks[slot].wakeQueued = false;
  for (;;) {
    // A poll lets the other tasks run, as PeekMessage does.  A wait does
    // not need to: when nothing came it sleeps in WaitMessage, and when
    // something came the caller looks at its condition first.
    int r = pumpMessages(slot, mode == WAIT_POLL);
    if (r != 0) return r;
    if (mode == WAIT_POLL) return 0;
    if (mode == WAIT_UNTIL) {
      if (static_cast<LONG>(until - tickNow()) <= 0) return 0;
      if (!scope.linked()) scope.link(until);
    }
    WaitMessage();
  }
}

void helperTimerTick() {
  auto& st = S();
  st.tick = GetTickCount();
  for (INT i = st.deadlineHead; i >= 0; i = st.tasks[i].next) {
    if (static_cast<LONG>(st.tasks[i].deadline - st.tick) > 0) break;
    PostAppMessage(st.tasks[i].task, WM_VK_TIMER, 0, 0);
  }
}

BlockingCall::BlockingCall() : slot_(currentSlot()) {
  if (slot_ >= 0) ++S().tasks[slot_].callDepth;
}

BlockingCall::~BlockingCall() {
  if (slot_ < 0) return;
  TaskEntry& t = S().tasks[slot_];
  if (t.callDepth && --t.callDepth == 0 && t.quitHeld) {
    t.quitHeld = false;
    PostQuitMessage(t.quitCode);
  }
}

// VOSTSOCK.35
INT VKCHECKMESSAGE(INT waitFlag) {
  BlockingCall call;
  return waitEvent(waitFlag ? WAIT_MESSAGE : WAIT_POLL, 0);
}

}  // namespace pcv::vostsock
