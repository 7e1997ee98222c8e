// FIXME: a minimal message queue per task until the USER module lands; it
// carries only what the library itself posts and reads.
#include "socket/user_glue.h"

#include <deque>
#include <map>

#include "platform/kernel/scheduler.h"
#include "platform/pc/pc.h"

namespace pcv::vostsock::usr {

namespace {

struct Queue {
  std::deque<MSG> msgs;
  bool quit = false;
  int quitCode = 0;
  int timersDue = 0;
};

struct Glue {
  std::map<HWND, WNDPROC> windows;
  HWND nextWindow = 0x100;
  struct Timer {
    HTASK task;
    UINT elapse;
    uint64_t clockId;
  };
  std::map<UINT, Timer> timers;
  UINT nextTimer = 1;
  ATOM nextAtom = 0xC000;
};

Glue& G() { return Pc::current().state<Glue>(); }

void Arm(UINT id) {
  auto& g = G();
  auto it = g.timers.find(id);
  if (it == g.timers.end()) return;
  it->second.clockId = Pc::current().clock().after(it->second.elapse, [id] {
    auto& g2 = G();
    auto t = g2.timers.find(id);
    if (t == g2.timers.end()) return;
    auto& sched = Pc::current().scheduler();
    if (Task* task = sched.find(t->second.task)) {
      auto& q = task->state_of<Queue>();
      if (q.timersDue == 0) {
        q.timersDue = 1;
        sched.wake(task);
      }
    }
    Arm(id);
  });
}

}  // namespace

BOOL PostAppMessage(HTASK task, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& sched = Pc::current().scheduler();
  Task* t = sched.find(task);
  if (!t || t->state == TaskState::Dead) return FALSE;
  auto& q = t->state_of<Queue>();
  if (message == WM_QUIT) {
    q.quit = true;
    q.quitCode = wParam;
  } else {
    q.msgs.push_back(MSG{0, message, wParam, lParam, 0, {0, 0}});
  }
  sched.wake(t);
  return TRUE;
}

BOOL PeekMessage(MSG* msg, HWND, UINT, UINT, UINT flags) {
  auto& sched = Pc::current().scheduler();
  for (int pass = 0; pass < 2; ++pass) {
    auto& q = sched.current()->state_of<Queue>();
    if (!q.msgs.empty()) {
      *msg = q.msgs.front();
      if (flags & PM_REMOVE) q.msgs.pop_front();
      return TRUE;
    }
    if (q.quit) {
      *msg = MSG{0, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {0, 0}};
      if (flags & PM_REMOVE) q.quit = false;
      return TRUE;
    }
    if (q.timersDue) {
      *msg = MSG{0, WM_TIMER, 0, 0, 0, {0, 0}};
      if (flags & PM_REMOVE) q.timersDue = 0;
      return TRUE;
    }
    if (pass == 0 && !(flags & PM_NOYIELD)) sched.yield(true);
    else break;
  }
  return FALSE;
}

void WaitMessage() {
  auto& sched = Pc::current().scheduler();
  for (;;) {
    auto& q = sched.current()->state_of<Queue>();
    if (!q.msgs.empty() || q.quit || q.timersDue) return;
    sched.wait();
  }
}

void PostQuitMessage(int code) {
  auto& q = Pc::current().scheduler().current()->state_of<Queue>();
  q.quit = true;
  q.quitCode = code;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  auto& g = G();
  auto it = g.windows.find(msg->hwnd);
  if (it == g.windows.end()) return 0;
  return it->second(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

int TranslateAccelerator(HWND, HACCEL, MSG*) { return 0; }
BOOL IsDialogMessage(HWND, MSG*) { return FALSE; }
BOOL TranslateMDISysAccel(HWND, MSG*) { return FALSE; }
HWND GetParent(HWND) { return 0; }
LONG GetWindowLong(HWND, int) { return 0; }
HANDLE GetProp(HWND, LPCSTR) { return 0; }
LPCSTR MAKEINTATOM(ATOM atom) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom)); }
ATOM GlobalAddAtom(LPCSTR) { return G().nextAtom++; }
ATOM GlobalDeleteAtom(ATOM) { return 0; }

HWND CreateHiddenWindow(LPCSTR, LPCSTR, WNDPROC proc, HINSTANCE) {
  auto& g = G();
  HWND h = g.nextWindow++;
  g.windows[h] = proc;
  return h;
}

BOOL DestroyWindow(HWND hwnd) { return G().windows.erase(hwnd) ? TRUE : FALSE; }

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

UINT SetTimer(HWND, UINT, UINT elapse) {
  auto& g = G();
  UINT id = g.nextTimer++;
  g.timers[id] = Glue::Timer{Pc::current().scheduler().current()->handle, elapse, 0};
  Arm(id);
  return id;
}

BOOL KillTimer(HWND, UINT id) {
  auto& g = G();
  auto it = g.timers.find(id);
  if (it == g.timers.end()) return FALSE;
  Pc::current().clock().cancel(it->second.clockId);
  g.timers.erase(it);
  return TRUE;
}

int MessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
  Pc::current().report(std::string("MessageBox: ") + caption + ": " + text);
  return 1;
}

}  // namespace pcv::vostsock::usr
