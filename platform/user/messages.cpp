// Message queues: posting, sending within and across tasks, retrieval with
// filters, dispatch, translation, the quit flag and timers.
//
// A task blocked for a message waits in the scheduler and is woken by
// whoever gives it something to do: a post, a send, a due timer, input.  A
// cross-task SendMessage queues a record with the receiver and waits; the
// receiver runs it inside GetMessage, PeekMessage or WaitMessage, or while
// it waits in a send of its own, so sends may nest in both directions.
#include <algorithm>
#include <map>

#include "platform/kernel/kernel.h"
#include "platform/kernel/tasks.h"
#include "platform/pc/pc.h"
#include "platform/user/internal.h"

namespace pcv::user {

namespace {

struct SendRegistry {
  std::map<SendRecord*, uint64_t> live;
  uint64_t nextSerial = 1;
};

SendRegistry& Sends() {
  return Pc::current().state<SendRegistry>();
}

bool Alive(const SendRef& r) {
  auto& live = Sends().live;
  auto it = live.find(r.rec);
  return it != live.end() && it->second == r.serial;
}

void Reply(const SendRef& r, LRESULT result) {
  if (!Alive(r) || r.rec->replied) return;
  r.rec->result = result;
  r.rec->replied = true;
  Pc::current().scheduler().wake(r.rec->sender);
}

MSG MakeMsg(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& s = State();
  // Stamped from the scheduler's copy of the clock, read once per round.
  return MSG{hwnd, msg, wParam, lParam, Pc::current().clock().roundTickCount(), s.cursor};
}

bool PostTo(Task* t, const MSG& m) {
  if (!t || t->state == TaskState::Dead) return false;
  Queue& q = QueueOf(t);
  if (q.posted.size() >= q.limit) return false;
  q.posted.push_back(m);
  WakeQueue(t);
  return true;
}

std::vector<HWND> TopLevels() {
  return FindWnd(State().desktop)->children;
}

enum class Source { None, Posted, Input, Quit, Paint, Timer };

bool InRange(UINT m, UINT first, UINT last) {
  return (first == 0 && last == 0) || (m >= first && m <= last);
}

bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
  return (filter == 0 || m.hwnd == filter) && InRange(m.message, first, last);
}

bool TimerPending(Task* t) {
  for (auto& tm : State().timers) {
    if (tm.task == t && tm.pending) return true;
  }
  return false;
}

bool Take(Queue& q, MSG* out, HWND filter, UINT first, UINT last, bool remove, Source* src) {
  auto& s = State();
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Matches(*it, filter, first, last)) continue;
    *out = *it;
    if (remove) q.posted.erase(it);
    *src = Source::Posted;
    return true;
  }
  RouteInput(q);
  for (auto it = q.input.begin(); it != q.input.end(); ++it) {
    if (!Matches(*it, filter, first, last)) continue;
    *out = *it;
    if (remove) {
      q.input.erase(it);
      ApplyKeyState(*out);
    }
    *src = Source::Input;
    return true;
  }
  // The quit flag is seen whatever the filter asks for.
  if (q.quit) {
    *out = MakeMsg(0, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
    if (remove) q.quit = false;
    *src = Source::Quit;
    return true;
  }
  if (s.paintSource && InRange(WM_PAINT, first, last) &&
      s.paintSource(q.task->handle, filter, out, remove)) {
    *src = Source::Paint;
    return true;
  }
  for (auto& tm : s.timers) {
    if (tm.task != q.task || !tm.pending) continue;
    MSG m = MakeMsg(tm.hwnd, WM_TIMER, static_cast<WPARAM>(tm.id),
                    tm.proc ? static_cast<LPARAM>(ThunkOf(reinterpret_cast<FARPROC>(tm.proc))) : 0);
    m.time = tm.firedAt;
    if (!Matches(m, filter, first, last)) continue;
    *out = m;
    if (remove) tm.pending = false;
    *src = Source::Timer;
    return true;
  }
  return false;
}

bool IsKeyMessage(UINT m) {
  return m >= WM_KEYDOWN && m <= WM_SYSDEADCHAR;
}
bool IsMouseMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
         (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// Runs the keyboard, mouse and get-message hooks on a message about to be
// returned; false when a hook discarded it.
bool Finish(Queue& q, MSG* m, bool remove, Source src) {
  Task* t = q.task;
  if (src == Source::Input && IsKeyMessage(m->message) && HasHooks(WH_KEYBOARD, t)) {
    if (CallHooks(WH_KEYBOARD, t, remove ? HC_ACTION : HC_NOREMOVE, m->wParam, m->lParam))
      return false;
  }
  if (src == Source::Input && IsMouseMessage(m->message) && HasHooks(WH_MOUSE, t)) {
    PcRecord rec(sizeof(MOUSEHOOKSTRUCT));
    auto* mh = rec.as<MOUSEHOOKSTRUCT>();
    mh->pt = m->pt;
    mh->hwnd = m->hwnd;
    mh->wHitTestCode = m->message >= WM_MOUSEFIRST ? static_cast<UINT>(HTCLIENT) : m->wParam;
    if (CallHooks(WH_MOUSE, t, remove ? HC_ACTION : HC_NOREMOVE, m->message,
                  static_cast<LPARAM>(rec.far()))) {
      return false;
    }
  }
  if (HasHooks(WH_GETMESSAGE, t)) {
    PcRecord rec(sizeof(MSG));
    *rec.as<MSG>() = *m;
    CallHooks(WH_GETMESSAGE, t, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE,
              static_cast<LPARAM>(rec.far()));
    *m = *rec.as<MSG>();
  }
  if (remove) {
    q.lastTime = m->time;
    q.lastPos = m->pt;
  }
  return true;
}

// Looks for a message; a discarded one is removed and the next one tried.
bool Retrieve(Queue& q, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  for (;;) {
    MSG m{};
    Source src = Source::None;
    if (!Take(q, &m, filter, first, last, remove, &src)) return false;
    if (Finish(q, &m, remove, src)) {
      *out = m;
      return true;
    }
    if (!remove) {
      MSG drop{};
      Take(q, &drop, filter, first, last, true, &src);
    }
  }
}

bool HasMessages(Queue& q) {
  RouteInput(q);
  if (!q.posted.empty() || !q.input.empty() || q.quit || TimerPending(q.task)) return true;
  auto& s = State();
  MSG m{};
  return s.paintSource && s.paintSource(q.task->handle, 0, &m, false);
}

Timer* FindTimer(HWND hwnd, UINT id, Task* t) {
  for (auto& tm : State().timers) {
    if (tm.hwnd == hwnd && tm.id == id && (hwnd || tm.task == t)) return &tm;
  }
  return nullptr;
}

void ArmTimer(HWND hwnd, UINT id, Task* t) {
  Timer* tm = FindTimer(hwnd, id, t);
  if (!tm) return;
  tm->clockId = Pc::current().clock().after(tm->elapse, [hwnd, id, t] {
    Timer* due = FindTimer(hwnd, id, t);
    if (!due) return;
    // One WM_TIMER stands for every tick missed while it waited.
    due->pending = true;
    due->firedAt = GetTickCount();
    ArmTimer(hwnd, id, t);
    WakeQueue(t);
  });
}

void DropTimers(const std::function<bool(const Timer&)>& which) {
  auto& timers = State().timers;
  for (auto& tm : timers) {
    if (which(tm)) Pc::current().clock().cancel(tm.clockId);
  }
  timers.erase(std::remove_if(timers.begin(), timers.end(), which), timers.end());
}

// Yield runs the sends waiting for the yielding task.
void UserYield() {
  Task* t = Pc::current().currentTask();
  if (t) t->yieldWork = false;
  if (Queue* q = t ? t->find_state<Queue>() : nullptr) ProcessIncomingSends(*q);
}

// A task waiting for its messages after it found its host sockets quiet
// gets a null message when one of them becomes ready, so that its poll
// runs again at once.
void QuietSocketReady(Task& t) {
  PostTo(&t, MakeMsg(0, WM_NULL, 0, 0));
}

PcInit installYieldHook(200, [](Pc& pc) {
  kernel::SetYieldHook(UserYield);
  pc.scheduler().setQuietReadyHook(QuietSocketReady);
});

}  // namespace

Queue& QueueOf(Task* t) {
  Queue& q = t->state_of<Queue>();
  q.task = t;
  return q;
}

Queue* CurrentQueue() {
  Task* t = Pc::current().currentTask();
  return t ? &QueueOf(t) : nullptr;
}

void WakeQueue(Task* t) {
  // The running task looks at its queue before it waits: it needs no wake,
  // and a wake would count its own polling loop as work done.
  if (t && t != Pc::current().currentTask()) Pc::current().scheduler().wake(t);
}

LRESULT Deliver(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam, bool fromOtherTask) {
  HWND hwnd = w->handle;
  Task* t = Pc::current().currentTask();
  if (HasHooks(WH_CALLWNDPROC, t)) {
    PcRecord rec(sizeof(CWPSTRUCT));
    auto* cwp = rec.as<CWPSTRUCT>();
    *cwp = CWPSTRUCT{lParam, wParam, msg, hwnd};
    CallHooks(WH_CALLWNDPROC, t, HC_ACTION, fromOtherTask ? 0 : 1, static_cast<LPARAM>(rec.far()));
    // The hook may rewrite the message, down to another window or WM_NULL.
    hwnd = cwp->hwnd;
    msg = cwp->message;
    wParam = cwp->wParam;
    lParam = cwp->lParam;
    w = FindWnd(hwnd);
    if (!w) return 0;
  }
  return w->proc(hwnd, msg, wParam, lParam);
}

void ProcessIncomingSends(Queue& q) {
  while (!q.incoming.empty()) {
    SendRef r = q.incoming.front();
    q.incoming.pop_front();
    if (!Alive(r)) continue;
    q.handling.push_back(r);
    LRESULT result = 0;
    if (Wnd* w = FindWnd(r.rec->hwnd))
      result = Deliver(w, r.rec->message, r.rec->wParam, r.rec->lParam, true);
    q.handling.pop_back();
    Reply(r, result);
  }
}

void MessagesTaskGone(Task& t) {
  auto& reg = Sends();
  if (Queue* q = t.find_state<Queue>()) {
    // Whoever waits on this task gets 0.
    for (auto& r : q->incoming) Reply(r, 0);
    for (auto& r : q->handling) Reply(r, 0);
    q->incoming.clear();
    q->handling.clear();
    q->waiting = false;
  }
  // Sends the task made itself are gone with its stack.
  for (auto it = reg.live.begin(); it != reg.live.end();) {
    it = it->first->sender == &t ? reg.live.erase(it) : std::next(it);
  }
}

void TaskTimersGone(Task* t) {
  DropTimers([t](const Timer& tm) { return tm.task == t; });
}

void KillWindowTimers(HWND h) {
  DropTimers([h](const Timer& tm) { return tm.hwnd == h; });
}

}  // namespace pcv::user

namespace win16 {

using namespace pcv;
using namespace pcv::user;

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevels()) {
      if (Wnd* w = FindWnd(h)) PostTo(w->task, MakeMsg(h, msg, wParam, lParam));
    }
    return TRUE;
  }
  if (!hwnd) return PostAppMessage(GetCurrentTask(), msg, wParam, lParam);
  Wnd* w = FindWnd(hwnd);
  if (!w || !w->task) return FALSE;
  return PostTo(w->task, MakeMsg(hwnd, msg, wParam, lParam)) ? TRUE : FALSE;
}

BOOL PostAppMessage(HTASK task, UINT msg, WPARAM wParam, LPARAM lParam) {
  Task* t = task ? Pc::current().scheduler().find(task) : nullptr;
  if (!t) return FALSE;
  return PostTo(t, MakeMsg(0, msg, wParam, lParam)) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevels()) {
      if (FindWnd(h)) SendMessage(h, msg, wParam, lParam);
    }
    return 0;
  }
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  auto& sched = Pc::current().scheduler();
  Task* self = sched.current();
  if (!self || !w->task || w->task == self || w->task->state == TaskState::Dead) {
    return Deliver(w, msg, wParam, lParam, false);
  }
  auto& reg = Sends();
  SendRecord rec;
  rec.hwnd = hwnd;
  rec.message = msg;
  rec.wParam = wParam;
  rec.lParam = lParam;
  rec.sender = self;
  rec.receiver = w->task;
  rec.serial = reg.nextSerial++;
  reg.live[&rec] = rec.serial;
  QueueOf(w->task).incoming.push_back(SendRef{&rec, rec.serial});
  w->task->yieldWork = true;  // its next Yield runs the send
  WakeQueue(w->task);
  Queue& mine = QueueOf(self);
  while (!rec.replied) {
    // Sends to us from the receiver (or anyone) run while we wait.
    ProcessIncomingSends(mine);
    if (rec.replied) break;
    sched.wait();
  }
  Sends().live.erase(&rec);
  return rec.result;
}

BOOL InSendMessage() {
  Queue* q = CurrentQueue();
  return q && !q->handling.empty() ? TRUE : FALSE;
}

void ReplyMessage(LRESULT result) {
  Queue* q = CurrentQueue();
  if (!q || q->handling.empty()) return;
  SendRef r = q->handling.back();
  if (!Alive(r) || r.rec->replied) return;
  Task* sender = r.rec->sender;
  Reply(r, result);
  // The sender goes on at once, as it would on Windows.
  Pc::current().scheduler().directedYield(sender);
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
  Queue* q = CurrentQueue();
  if (!q || !msg) return FALSE;
  auto& sched = Pc::current().scheduler();
  for (;;) {
    ProcessIncomingSends(*q);
    MSG m{};
    if (Retrieve(*q, &m, hwnd, first, last, true)) {
      *msg = m;
      return m.message == WM_QUIT ? FALSE : TRUE;
    }
    q->waiting = true;
    sched.wait();
    q->waiting = false;
  }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags) {
  Queue* q = CurrentQueue();
  if (!q || !msg) return FALSE;
  if (!(flags & PM_NOYIELD)) {
    // Other ready tasks get their turn even when a message waits.  A peek
    // counts as idle: programs poll with it (a message posted to themselves
    // and one peek, the quit taken and posted again), and virtual time must
    // pass for their deadlines.
    Pc::current().scheduler().yield(true);
  }
  ProcessIncomingSends(*q);
  MSG m{};
  if (!Retrieve(*q, &m, hwnd, first, last, (flags & PM_REMOVE) != 0)) return FALSE;
  *msg = m;
  return TRUE;
}

void WaitMessage() {
  Queue* q = CurrentQueue();
  if (!q) return;
  auto& sched = Pc::current().scheduler();
  for (;;) {
    ProcessIncomingSends(*q);
    // A pending quit counts as a message: GetMessage would return it.
    if (HasMessages(*q)) return;
    q->waiting = true;
    sched.wait();
    q->waiting = false;
  }
}

LONG DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if ((msg->message == WM_TIMER || msg->message == WM_SYSTIMER) && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(ProcOfThunk(static_cast<DWORD>(msg->lParam)));
    if (proc) {
      proc(msg->hwnd, msg->message, msg->wParam, GetTickCount());
      return 0;
    }
  }
  Wnd* w = FindWnd(msg->hwnd);
  if (!w) return 0;
  return w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  BYTE state[256];
  GetKeyboardState(state);
  DWORD chars = 0;
  UINT scan = (static_cast<DWORD>(msg->lParam) >> 16) & 0xFF;
  if (ToAscii(msg->wParam, scan, state, &chars, 0) != 1) return FALSE;
  Queue* q = CurrentQueue();
  if (!q) return FALSE;
  // The character comes next, whatever the queue's limit: a key is never lost.
  MSG c = *msg;
  c.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  c.wParam = static_cast<WPARAM>(chars & 0xFF);
  q->posted.push_back(c);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  Queue* q = CurrentQueue();
  if (!q) return;
  q->quit = true;
  q->quitCode = exitCode;
  WakeQueue(q->task);
}

LONG GetMessageTime() {
  Queue* q = CurrentQueue();
  return q ? static_cast<LONG>(q->lastTime) : 0;
}

DWORD GetMessagePos() {
  Queue* q = CurrentQueue();
  return q ? static_cast<DWORD>(
                 MAKELONG(static_cast<WORD>(q->lastPos.x), static_cast<WORD>(q->lastPos.y)))
           : 0;
}

BOOL SetMessageQueue(int size) {
  Queue* q = CurrentQueue();
  // Windows drops what the old queue held; we keep it.
  if (!q || size < 1 || size > 120) return FALSE;
  q->limit = static_cast<size_t>(size);
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  Queue* q = CurrentQueue();
  if (!q) return 0;
  RouteInput(*q);
  WORD bits = 0;
  for (auto& m : q->input)
    bits |= IsKeyMessage(m.message) ? 0x0001 : (m.message == WM_MOUSEMOVE ? 0x0002 : 0x0004);
  if (!q->posted.empty() || q->quit) bits |= 0x0008;
  if (TimerPending(q->task)) bits |= 0x0010;
  if (!q->incoming.empty()) bits |= 0x0040;
  bits &= flags;
  return static_cast<DWORD>(MAKELONG(bits, bits));
}

UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, TIMERPROC proc) {
  auto& s = State();
  Task* t = nullptr;
  if (hwnd) {
    Wnd* w = FindWnd(hwnd);
    if (!w || !w->task) return 0;
    t = w->task;
  } else {
    t = Pc::current().currentTask();
    if (!t) return 0;
    // A timer without a window gets a number of its own.
    do {
      id = static_cast<UINT>(s.nextTimerId++);
      if (s.nextTimerId == 0) s.nextTimerId = 1;
    } while (!id || FindTimer(0, id, t));
  }
  if (Timer* old = FindTimer(hwnd, id, t)) {
    Pc::current().clock().cancel(old->clockId);
    old->elapse = std::max<UINT>(elapseMs, 1);
    old->proc = proc;
    old->pending = false;
  } else {
    Timer tm;
    tm.hwnd = hwnd;
    tm.id = id;
    tm.task = t;
    tm.elapse = std::max<UINT>(elapseMs, 1);
    tm.proc = proc;
    s.timers.push_back(tm);
  }
  ArmTimer(hwnd, id, t);
  return id;
}

BOOL KillTimer(HWND hwnd, UINT id) {
  Task* t = Pc::current().currentTask();
  Timer* tm = FindTimer(hwnd, id, t);
  if (!tm) return FALSE;
  Task* owner = tm->task;
  DropTimers([&](const Timer& x) { return x.hwnd == hwnd && x.id == id && x.task == owner; });
  return TRUE;
}

}  // namespace win16
