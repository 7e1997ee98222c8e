// Input: the system queue of hardware events, key state, focus, activation,
// capture, the cursor and hit testing.
//
// Hardware events pass the event hook and the WH_HARDWARE hooks as they
// arrive, then wait in the system queue.  The first task that looks for a
// message routes them, in order: keys to the focus window (or, with none,
// to the active window as system keys), the mouse to the capture window or
// to the window hit testing finds, each into its task's queue.
#include <algorithm>
#include <cstdlib>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/internal.h"

namespace pcv::user {

namespace {

// Presses and motions beyond this many waiting events are dropped; releases
// never are, so no key or button stays down for want of room.
constexpr size_t kSystemQueueLimit = 1024;

bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

RECT ScreenClient(Wnd* w) {
  POINT o = ClientOrigin(w);
  return RECT{o.x, o.y, static_cast<INT>(o.x + w->client.right - w->client.left),
              static_cast<INT>(o.y + w->client.bottom - w->client.top)};
}

POINT Clamp(UserState& s, POINT p) {
  RECT lim = s.clipped ? s.clip : FindWnd(s.desktop)->rect;
  p.x = static_cast<INT>(std::clamp<int>(p.x, lim.left, std::max<int>(lim.left, lim.right - 1)));
  p.y = static_cast<INT>(std::clamp<int>(p.y, lim.top, std::max<int>(lim.top, lim.bottom - 1)));
  return p;
}

void WakeWaiters() {
  for (auto& t : Pc::current().scheduler().tasks()) {
    if (t->state == TaskState::Dead) continue;
    if (Queue* q = t->find_state<Queue>(); q && q->waiting) WakeQueue(t.get());
  }
}

bool IsRelease(UINT m) {
  return m == WM_KEYUP || m == WM_SYSKEYUP || m == WM_LBUTTONUP || m == WM_RBUTTONUP ||
         m == WM_MBUTTONUP;
}

void Enqueue(UserState& s, const HwEvent& e) {
  if (e.message == WM_MOUSEMOVE && !s.systemQueue.empty() &&
      s.systemQueue.back().message == WM_MOUSEMOVE) {
    s.systemQueue.back() = e;  // motions merge while unread
  } else if (s.systemQueue.size() < kSystemQueueLimit || IsRelease(e.message)) {
    s.systemQueue.push_back(e);
  }
  WakeWaiters();
}

// The hardware hooks: false when one dropped the event.  They may rewrite
// the message, the key word and the key data or position.
bool RunHardwareHooks(UserState& s, UINT* msg, WORD* vkWord, LPARAM* data) {
  // The event hook gets the key word and data of keys; the mouse gives 0
  // there and the hook reads the cursor position.
  bool key = *msg >= WM_KEYFIRST && *msg <= WM_KEYLAST;
  if (s.eventHook &&
      s.eventHook(*msg, key ? *vkWord : 0, key ? LOWORD(static_cast<DWORD>(*data)) : 0)) {
    return false;
  }
  if (!HasHooks(WH_HARDWARE, nullptr)) return true;
  PcRecord rec(sizeof(HARDWAREHOOKSTRUCT));
  auto* hw = rec.as<HARDWAREHOOKSTRUCT>();
  *hw = HARDWAREHOOKSTRUCT{0, *msg, *vkWord, *data};
  if (CallHooks(WH_HARDWARE, nullptr, HC_ACTION, 0, static_cast<LPARAM>(rec.far()))) return false;
  *msg = hw->wMessage;
  *vkWord = hw->wParam;
  *data = hw->lParam;
  return true;
}

WORD MouseKeyState(UserState& s) {
  WORD mk = s.buttons;
  if (s.asyncState[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
  if (s.asyncState[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
  return mk;
}

void MouseEvent(UserState& s, UINT msg, POINT pt, bool hooks) {
  LPARAM data = MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
  WORD mk = MouseKeyState(s);
  if (hooks && !RunHardwareHooks(s, &msg, &mk, &data)) return;
  if (msg < WM_MOUSEFIRST || msg > WM_MOUSELAST) return;  // rewritten into nothing
  HwEvent e;
  e.message = msg;
  e.pt = POINT{static_cast<INT>(LOWORD(static_cast<DWORD>(data))),
               static_cast<INT>(HIWORD(static_cast<DWORD>(data)))};
  e.buttons = mk;
  e.time = GetTickCount();
  Enqueue(s, e);
}

bool InSubtreeOf(HWND root, HWND h) {
  for (Wnd* w = FindWnd(h); w; w = FindWnd(w->parent)) {
    if (w->handle == root) return true;
  }
  return false;
}

HWND HitIn(Wnd* parent, POINT pt, INT* code) {
  auto& s = State();
  std::vector<HWND> kids = parent->children;
  for (HWND c : kids) {
    Wnd* w = FindWnd(c);
    if (!w || !(w->style & WS_VISIBLE) || !Contains(ScreenRect(w), pt)) continue;
    if (s.shapeHooks.hitTest && !s.shapeHooks.hitTest(c, static_cast<INT>(pt.y), static_cast<INT>(pt.x)))
      continue;
    if (w->style & WS_DISABLED) {
      // A disabled top-level window takes the point and refuses it; a
      // disabled child lets it through to what lies below.
      if (parent->handle == s.desktop) {
        *code = HTERROR;
        return c;
      }
      continue;
    }
    if (Contains(ScreenClient(w), pt)) {
      if (HWND h = HitIn(w, pt, code)) return h;
    }
    if (!FindWnd(c)) continue;
    LRESULT r =
        SendMessage(c, WM_NCHITTEST, 0, MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    if (static_cast<INT>(r) == HTTRANSPARENT) continue;
    *code = static_cast<INT>(r);
    return c;
  }
  return 0;
}

// WM_ACTIVATEAPP goes to every top-level window of the task that loses or
// gains the activation, with the other task in lParam.
void TellApp(Task* task, BOOL active, Task* other) {
  if (!task) return;
  std::vector<HWND> tops = FindWnd(State().desktop)->children;
  for (HWND h : tops) {
    Wnd* w = FindWnd(h);
    if (w && w->task == task) SendMessage(h, WM_ACTIVATEAPP, active, other ? other->handle : 0);
  }
}

void RouteKey(UserState& s, const HwEvent& e, Queue& self) {
  HWND target = s.focus;
  bool sys = false;
  if (!FindWnd(target)) {
    target = s.active;
    sys = true;
  }
  Wnd* w = FindWnd(target);
  if (!w || !w->task) return;
  bool up = e.message == WM_KEYUP;
  if ((e.altDown && !e.ctrlDown) || e.vk == VK_F10 || (e.vk == VK_MENU)) sys = true;
  MSG m{};
  m.hwnd = target;
  m.message = sys ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
  m.wParam = e.vk;
  DWORD lp = 1u | (static_cast<DWORD>(e.keyData & 0xFF) << 16);
  if (e.keyData & 0x100) lp |= 1u << 24;
  if (e.altDown) lp |= 1u << 29;
  if (e.prevDown) lp |= 1u << 30;
  if (up) lp |= 1u << 31;
  m.lParam = static_cast<LPARAM>(lp);
  m.time = e.time;
  m.pt = s.cursor;
  if (w->task == self.task) {
    self.input.push_back(m);
  } else {
    QueueOf(w->task).input.push_back(m);
    WakeQueue(w->task);
  }
}

void RouteMouse(UserState& s, const HwEvent& e, Queue& self) {
  UINT msg = e.message;
  INT hit = HTCLIENT;
  HWND target = s.capture;
  bool captured = FindWnd(target) != nullptr;
  if (!captured) target = HitTest(e.pt, &hit);
  if (!FindWnd(target)) return;
  if (!captured) {
    SendMessage(target, WM_SETCURSOR, target,
                MAKELONG(static_cast<WORD>(hit), static_cast<WORD>(msg)));
  }
  if (hit == HTERROR || hit == HTNOWHERE || !FindWnd(target)) return;
  bool down = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
  if (down && !captured) {
    Wnd* topWnd = TopLevelOf(FindWnd(target));
    HWND top = topWnd ? topWnd->handle : 0;
    if (top && top != s.active) {
      LRESULT r = SendMessage(target, WM_MOUSEACTIVATE, top,
                              MAKELONG(static_cast<WORD>(hit), static_cast<WORD>(msg)));
      if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) SetActiveWindow(top);
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
    }
  }
  // Each parent of a clicked child hears of the click, in its own client
  // coordinates, unless a child on the way asked not to tell (an MDI client
  // activates the child clicked in this way).
  if (down && !captured) {
    for (HWND c = target;;) {
      Wnd* cw = FindWnd(c);
      if (!cw || !(cw->style & WS_CHILD) || (cw->exStyle & WS_EX_NOPARENTNOTIFY)) break;
      Wnd* p = FindWnd(cw->parent);
      if (!p) break;
      const POINT o = ClientOrigin(p);
      SendMessage(p->handle, WM_PARENTNOTIFY, msg,
                  MAKELONG(static_cast<WORD>(e.pt.x - o.x), static_cast<WORD>(e.pt.y - o.y)));
      c = p->handle;
    }
    if (!FindWnd(target)) return;
  }
  Wnd* w = FindWnd(target);
  if (!w || !w->task) return;
  if (down) {
    auto& lc = s.lastClick;
    if ((w->cls->style & CS_DBLCLKS) && lc.hwnd == target && lc.message == msg &&
        e.time - lc.time <= s.doubleClickMs && std::abs(e.pt.x - lc.pt.x) <= 4 &&
        std::abs(e.pt.y - lc.pt.y) <= 4) {
      msg += 2;  // the DBLCLK form
      lc = {};
    } else {
      lc = {target, msg, e.time, e.pt};
    }
  }
  MSG m{};
  m.hwnd = target;
  if (hit == HTCLIENT) {
    POINT o = ClientOrigin(w);
    m.message = msg;
    m.wParam = e.buttons;
    m.lParam = MAKELONG(static_cast<WORD>(e.pt.x - o.x), static_cast<WORD>(e.pt.y - o.y));
  } else {
    m.message = msg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    m.wParam = static_cast<WPARAM>(hit);
    m.lParam = MAKELONG(static_cast<WORD>(e.pt.x), static_cast<WORD>(e.pt.y));
  }
  m.time = e.time;
  m.pt = e.pt;
  if (w->task == self.task) {
    self.input.push_back(m);
  } else {
    QueueOf(w->task).input.push_back(m);
    WakeQueue(w->task);
  }
}

}  // namespace

void RouteInput(Queue& self) {
  auto& s = State();
  if (s.routing) return;  // a send made while routing must not reorder events
  // A task that faults in a window procedure while routing must not leave
  // the flag set, or no input would move again.
  struct Routing {
    bool& flag;
    explicit Routing(bool& f) : flag(f) { flag = true; }
    ~Routing() { flag = false; }
  } routing(s.routing);
  while (!s.systemQueue.empty()) {
    HwEvent e = s.systemQueue.front();
    s.systemQueue.pop_front();
    if (e.message == WM_KEYDOWN || e.message == WM_KEYUP) {
      RouteKey(s, e, self);
    } else {
      RouteMouse(s, e, self);
    }
  }
}

void ApplyKeyState(const MSG& m) {
  auto& s = State();
  auto press = [&s](BYTE vk) {
    if (!(s.keyState[vk] & 0x80)) s.keyState[vk] ^= 0x01;
    s.keyState[vk] |= 0x80;
  };
  auto release = [&s](BYTE vk) { s.keyState[vk] &= static_cast<BYTE>(~0x80); };
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      press(static_cast<BYTE>(m.wParam));
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      release(static_cast<BYTE>(m.wParam));
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      press(VK_LBUTTON);
      break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP:
      release(VK_LBUTTON);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
      press(VK_RBUTTON);
      break;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
      release(VK_RBUTTON);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
      press(VK_MBUTTON);
      break;
    case WM_MBUTTONUP:
    case WM_NCMBUTTONUP:
      release(VK_MBUTTON);
      break;
    default:
      break;
  }
}

HWND HitTest(POINT pt, INT* code) {
  *code = HTNOWHERE;
  return HitIn(FindWnd(State().desktop), pt, code);
}

void ForgetWindowInput(HWND h) {
  auto& s = State();
  if (s.focus == h) s.focus = 0;
  if (s.active == h) s.active = 0;
  if (s.capture == h) s.capture = 0;
  if (s.lastClick.hwnd == h) s.lastClick = {};
}

void ActivateAnother(HWND gone) {
  auto& s = State();
  auto usable = [&](Wnd* w) {
    return w && w->handle != gone && !w->destroying && (w->style & WS_VISIBLE) &&
           !(w->style & WS_DISABLED);
  };
  Wnd* g = FindWnd(gone);
  Wnd* pick = g ? FindWnd(g->owner) : nullptr;
  if (!usable(pick)) {
    pick = nullptr;
    for (HWND h : FindWnd(s.desktop)->children) {
      if (usable(FindWnd(h))) {
        pick = FindWnd(h);
        break;
      }
    }
  }
  if (pick) {
    SetActiveWindow(pick->handle);
  } else {
    s.active = 0;
  }
}

bool DefInputProc(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  HWND hwnd = w->handle;
  switch (msg) {
    case WM_NCHITTEST: {
      POINT pt{static_cast<INT>(LOWORD(static_cast<DWORD>(lParam))),
               static_cast<INT>(HIWORD(static_cast<DWORD>(lParam)))};
      RECT wr = ScreenRect(w);
      RECT cr = ScreenClient(w);
      INT code = HTBORDER;
      if (!Contains(wr, pt)) {
        code = HTNOWHERE;
      } else if (Contains(cr, pt)) {
        code = HTCLIENT;
      } else {
        int f = GetSystemMetrics(SM_CXFRAME);
        bool left = pt.x < wr.left + f, right = pt.x >= wr.right - f;
        bool top = pt.y < wr.top + f, bottom = pt.y >= wr.bottom - f;
        int box = GetSystemMetrics(SM_CYCAPTION) - 1;
        if ((w->style & WS_THICKFRAME) && (left || right || top || bottom)) {
          code = top      ? (left    ? HTTOPLEFT
                             : right ? HTTOPRIGHT
                                     : HTTOP)
                 : bottom ? (left    ? HTBOTTOMLEFT
                             : right ? HTBOTTOMRIGHT
                                     : HTBOTTOM)
                          : (left ? HTLEFT : HTRIGHT);
        } else if ((w->style & WS_CAPTION) == WS_CAPTION && pt.y < cr.top &&
                   pt.y < wr.top + f + box) {
          if ((w->style & WS_SYSMENU) && pt.x < cr.left + box) {
            code = HTSYSMENU;
          } else if ((w->style & WS_MAXIMIZEBOX) && pt.x >= cr.right - box) {
            code = HTMAXBUTTON;
          } else if ((w->style & WS_MINIMIZEBOX) &&
                     pt.x >= cr.right - box * ((w->style & WS_MAXIMIZEBOX) ? 2 : 1)) {
            code = HTMINBUTTON;
          } else {
            code = HTCAPTION;
          }
        } else if (!(w->style & WS_CHILD) && w->id && pt.y < cr.top) {
          code = HTMENU;
        } else if ((w->style & WS_VSCROLL) && pt.x >= cr.right) {
          code = HTVSCROLL;
        } else if ((w->style & WS_HSCROLL) && pt.y >= cr.bottom) {
          code = HTHSCROLL;
        }
      }
      *result = code;
      return true;
    }
    case WM_SETCURSOR: {
      // The parent is asked first; it may take over a child's cursor.
      if ((w->style & WS_CHILD) && FindWnd(w->parent)) {
        if (SendMessage(w->parent, WM_SETCURSOR, wParam, lParam)) {
          *result = TRUE;
          return true;
        }
      }
      Wnd* self = FindWnd(hwnd);
      if (self && static_cast<INT>(LOWORD(static_cast<DWORD>(lParam))) == HTCLIENT &&
          self->cls->cursor) {
        SetCursor(self->cls->cursor);
      }
      *result = FALSE;
      return true;
    }
    case WM_MOUSEACTIVATE: {
      if ((w->style & WS_CHILD) && FindWnd(w->parent)) {
        if (LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam)) {
          *result = r;
          return true;
        }
      }
      *result = MA_ACTIVATE;
      return true;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
      *result = 0;
      return true;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window.
      if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & (1u << 29))) {
        if (Wnd* top = TopLevelOf(w)) SendMessage(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      *result = 0;
      return true;
    default:
      return false;
  }
}

// --- Host-side input ---

void InjectKey(BYTE vk, BYTE scan, bool down, bool extended) {
  auto& s = State();
  UINT msg = down ? WM_KEYDOWN : WM_KEYUP;
  WORD vkWord = vk;
  // The key data as the keyboard event gives it: the scan code, then the
  // flags byte with 0x01 extended and 0x80 a release.
  WORD keyData = static_cast<WORD>(scan | (extended ? 0x0100 : 0) | (down ? 0 : 0x8000));
  LPARAM data = keyData;
  if (!RunHardwareHooks(s, &msg, &vkWord, &data)) return;
  if (msg != WM_KEYDOWN && msg != WM_KEYUP && msg != WM_SYSKEYDOWN && msg != WM_SYSKEYUP) return;
  down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  vk = LOBYTE(vkWord);
  keyData = LOWORD(static_cast<DWORD>(data));
  bool prev = (s.asyncState[vk] & 0x80) != 0;
  if (down) {
    s.asyncState[vk] = 0x81;  // down, and pressed since last asked
  } else {
    s.asyncState[vk] &= static_cast<BYTE>(~0x80);
  }
  HwEvent e;
  e.message = down ? WM_KEYDOWN : WM_KEYUP;
  e.vk = vk;
  e.keyData = keyData;
  e.altDown = (s.asyncState[VK_MENU] & 0x80) != 0;
  e.ctrlDown = (s.asyncState[VK_CONTROL] & 0x80) != 0;
  e.shiftDown = (s.asyncState[VK_SHIFT] & 0x80) != 0;
  e.prevDown = prev;
  e.pt = s.cursor;
  e.time = GetTickCount();
  Enqueue(s, e);
}

void InjectMouse(int x, int y, WORD buttons) {
  auto& s = State();
  POINT pt = Clamp(s, POINT{static_cast<INT>(x), static_cast<INT>(y)});
  if (pt.x != s.cursor.x || pt.y != s.cursor.y) {
    s.cursor = pt;
    MouseEvent(s, WM_MOUSEMOVE, pt, true);
  }
  struct Button {
    WORD mk;
    BYTE vk;
    UINT downMsg;
  };
  static const Button kButtons[] = {
      {MK_LBUTTON, VK_LBUTTON, WM_LBUTTONDOWN},
      {MK_RBUTTON, VK_RBUTTON, WM_RBUTTONDOWN},
      {MK_MBUTTON, VK_MBUTTON, WM_MBUTTONDOWN}
  };
  for (const Button& b : kButtons) {
    bool now = (buttons & b.mk) != 0, was = (s.buttons & b.mk) != 0;
    if (now == was) continue;
    if (now) {
      s.buttons |= b.mk;
      s.asyncState[b.vk] = 0x81;
    } else {
      s.buttons &= static_cast<WORD>(~b.mk);
      s.asyncState[b.vk] &= static_cast<BYTE>(~0x80);
    }
    MouseEvent(s, now ? b.downMsg : b.downMsg + 1, s.cursor, true);
  }
}

EventHookProc SetEventHook(EventHookProc hook) {
  auto& s = State();
  EventHookProc old = s.eventHook;
  s.eventHook = hook;
  return old;
}

EventHookProc CurrentEventHook() {
  return State().eventHook;
}

HCURSOR CurrentCursor() {
  return State().cursorShape;
}

size_t SystemQueueLength() {
  return State().systemQueue.size();
}

}  // namespace pcv::user

namespace win16 {

using namespace pcv;
using namespace pcv::user;

HWND SetFocus(HWND hwnd) {
  auto& s = State();
  HWND prev = s.focus;
  if (hwnd == prev) return prev;
  Wnd* w = FindWnd(hwnd);
  if (hwnd && !w) return 0;
  HWND old = prev;
  if (w) {
    // Activating the window's top-level window may move the focus first.
    Wnd* top = TopLevelOf(w);
    if (top && top->handle != s.active && top->handle != s.desktop) SetActiveWindow(top->handle);
    if (!FindWnd(hwnd)) return 0;
    old = s.focus;
    if (old == hwnd) return prev;
  }
  if (FindWnd(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
  s.focus = FindWnd(hwnd) ? hwnd : 0;
  if (s.focus) SendMessage(s.focus, WM_SETFOCUS, old, 0);
  return prev;
}

HWND GetFocus() {
  return State().focus;
}

HWND SetActiveWindow(HWND hwnd) {
  auto& s = State();
  Wnd* top = TopLevelOf(FindWnd(hwnd));
  HWND old = s.active;
  if (!top || top->handle == s.desktop || top->destroying) return old;
  HWND h = top->handle;
  if (h == old) return old;
  auto& sched = Pc::current().scheduler();
  Task* oldTask = s.activeApp ? sched.find(s.activeApp) : nullptr;
  if (Wnd* ow = FindWnd(old)) oldTask = ow->task;
  Task* newTask = top->task;
  if (FindWnd(old)) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    if (FindWnd(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, MAKELONG(h, IsIconic(old)));
    if (oldTask != newTask) TellApp(oldTask, FALSE, newTask);
    if (s.focus && InSubtreeOf(old, s.focus)) {
      HWND f = s.focus;
      s.focus = 0;
      if (FindWnd(f)) SendMessage(f, WM_KILLFOCUS, 0, 0);
    }
  }
  if (!FindWnd(h)) return old;
  s.active = h;
  s.activeApp = newTask ? newTask->handle : 0;
  if (Wnd* w = FindWnd(h)) {
    // The active window comes to the top of its siblings.
    Wnd* d = FindWnd(s.desktop);
    auto& ch = d->children;
    auto it = std::find(ch.begin(), ch.end(), h);
    if (it != ch.end() && !(w->exStyle & WS_EX_TOPMOST)) {
      ch.erase(it);
      size_t pos = 0;
      while (pos < ch.size() && FindWnd(ch[pos]) && (FindWnd(ch[pos])->exStyle & WS_EX_TOPMOST))
        ++pos;
      ch.insert(ch.begin() + static_cast<long>(pos), h);
    }
  }
  if (oldTask != newTask) TellApp(newTask, TRUE, oldTask);
  if (FindWnd(h)) SendMessage(h, WM_NCACTIVATE, TRUE, 0);
  if (FindWnd(h)) SendMessage(h, WM_ACTIVATE, WA_ACTIVE, MAKELONG(old, IsIconic(h)));
  return old;
}

HWND GetActiveWindow() {
  return State().active;
}

HWND SetCapture(HWND hwnd) {
  auto& s = State();
  HWND old = s.capture;
  s.capture = FindWnd(hwnd) ? hwnd : 0;
  return old;
}

void ReleaseCapture() {
  State().capture = 0;
}

HWND GetCapture() {
  return State().capture;
}

void ClipCursor(const RECT* rect) {
  auto& s = State();
  if (!rect) {
    s.clipped = false;
    return;
  }
  RECT r = *rect;
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  // Confined to the screen as well.
  RECT screen = FindWnd(s.desktop)->rect;
  r.left = std::max(r.left, screen.left);
  r.top = std::max(r.top, screen.top);
  r.right = std::min(r.right, screen.right);
  r.bottom = std::min(r.bottom, screen.bottom);
  s.clip = r;
  s.clipped = true;
  s.cursor = Clamp(s, s.cursor);
}

void GetClipCursor(RECT* rect) {
  auto& s = State();
  if (rect) *rect = s.clipped ? s.clip : FindWnd(s.desktop)->rect;
}

void SetCursorPos(int x, int y) {
  auto& s = State();
  s.cursor = Clamp(s, POINT{static_cast<INT>(x), static_cast<INT>(y)});
  // A motion without the hardware hooks: windows get their WM_SETCURSOR
  // and WM_MOUSEMOVE as for a real move.
  MouseEvent(s, WM_MOUSEMOVE, s.cursor, false);
}

void GetCursorPos(POINT* pt) {
  if (pt) *pt = State().cursor;
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& s = State();
  HCURSOR old = s.cursorShape;
  s.cursorShape = cursor;
  return old;
}

HCURSOR GetCursor() {
  return State().cursorShape;
}

int ShowCursor(BOOL show) {
  auto& s = State();
  s.cursorCount += show ? 1 : -1;
  return s.cursorCount;
}

INT GetKeyState(int vk) {
  BYTE b = State().keyState[vk & 0xFF];
  return static_cast<INT>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
}

INT GetAsyncKeyState(int vk) {
  BYTE& b = State().asyncState[vk & 0xFF];
  INT r = static_cast<INT>(((b & 0x80) ? 0x8000 : 0) | (b & 0x01));
  b &= 0x80;
  return r;
}

void GetKeyboardState(BYTE* state) {
  if (state) std::memcpy(state, State().keyState, 256);
}

void SetKeyboardState(const BYTE* state) {
  if (state) std::memcpy(State().keyState, state, 256);
}

UINT GetDoubleClickTime() {
  return State().doubleClickMs;
}

void SetDoubleClickTime(UINT ms) {
  State().doubleClickMs = ms ? ms : 500;
}

HWND WindowFromPoint(POINT pt) {
  INT code = HTNOWHERE;
  HWND h = HitTest(pt, &code);
  return h ? h : State().desktop;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  Wnd* p = FindWnd(parent);
  if (!p) return 0;
  RECT client{0, 0, static_cast<INT>(p->client.right - p->client.left),
              static_cast<INT>(p->client.bottom - p->client.top)};
  if (!Contains(client, pt)) return 0;
  // Hidden and disabled children count here, as on Windows.
  for (HWND c : p->children) {
    Wnd* w = FindWnd(c);
    if (w && Contains(w->rect, pt)) return c;
  }
  return parent;
}

}  // namespace win16
