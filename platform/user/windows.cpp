// Classes, windows, the window tree and its properties.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/display/display.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/far_string.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/user/internal.h"

namespace pcv::user {

namespace {

void OnTaskExit(Task& t);

LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCHITTEST) return HTCLIENT;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

std::vector<StartObserver>& StartObservers() {
  static std::vector<StartObserver> observers;
  return observers;
}

void Boot(UserState& s) {
  s.booted = true;
  auto cls = std::make_unique<WndClass>();
  cls->name = "#32769";
  cls->atom = 32769;
  cls->style = CS_GLOBALCLASS;
  cls->proc = DesktopProc;
  WndClass* raw = cls.get();
  s.classes.push_back(std::move(cls));
  auto w = std::make_unique<Wnd>();
  w->handle = s.desktop = s.nextHandle;
  s.nextHandle += 4;
  w->cls = raw;
  w->proc = raw->proc;
  w->style = WS_VISIBLE | WS_CLIPCHILDREN;
  // The desktop is the screen.
  auto& screen = display::TheScreen();
  w->rect = RECT{0, 0, static_cast<INT>(screen.width), static_cast<INT>(screen.height)};
  w->client = w->rect;
  w->created = true;
  raw->windows = 1;
  s.windows[w->handle] = std::move(w);
  Pc::current().scheduler().onTaskExit(OnTaskExit);
  for (StartObserver observer : StartObservers()) observer();
}

HWND NewHandle(UserState& s) {
  for (int tries = 0; tries < 0x4000; ++tries) {
    HWND h = s.nextHandle;
    s.nextHandle = static_cast<WORD>(s.nextHandle + 4);
    if (s.nextHandle < 0x1000 || s.nextHandle > 0xFF00) s.nextHandle = 0x1000;
    if (!s.windows.count(h)) return h;
  }
  return 0;
}

HMODULE ModuleOfInstance(HINSTANCE inst) {
  if (auto* m = kernel::FindLoaded(inst)) return m->hModule;
  return inst;
}

bool ClassNameMatches(const WndClass& c, LPCSTR name) {
  if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return SameText(c.name, name);
}

WndClass* FindClass(LPCSTR name, HINSTANCE inst, bool localOnly = false) {
  if (!name) return nullptr;
  auto& s = State();
  HMODULE mod = ModuleOfInstance(inst);
  for (auto& c : s.classes) {
    if (!(c->style & CS_GLOBALCLASS) && c->module == mod && ClassNameMatches(*c, name))
      return c.get();
  }
  if (localOnly) return nullptr;
  for (auto& c : s.classes) {
    if ((c->style & CS_GLOBALCLASS) && ClassNameMatches(*c, name)) return c.get();
  }
  return nullptr;
}

void Unlink(UserState& s, Wnd* w) {
  if (Wnd* p = FindWnd(w->parent)) {
    auto& ch = p->children;
    ch.erase(std::remove(ch.begin(), ch.end(), w->handle), ch.end());
  }
}

// Puts `w` into its parent's children below `after` (HWND_TOP, HWND_BOTTOM
// or a sibling), keeping topmost windows above the others.
void Link(Wnd* w, HWND after) {
  Wnd* p = FindWnd(w->parent);
  if (!p) return;
  auto& ch = p->children;
  ch.erase(std::remove(ch.begin(), ch.end(), w->handle), ch.end());
  bool top = (w->exStyle & WS_EX_TOPMOST) != 0;
  // The band of the window's kind: topmost ones first.
  size_t bandStart = 0, bandEnd = ch.size();
  for (size_t i = 0; i < ch.size(); ++i) {
    Wnd* o = FindWnd(ch[i]);
    bool ot = o && (o->exStyle & WS_EX_TOPMOST);
    if (ot && !top) bandStart = i + 1;
    if (!ot && top && bandEnd == ch.size()) bandEnd = i;
  }
  size_t pos = bandStart;
  if (after == HWND_BOTTOM) {
    pos = bandEnd;
  } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    auto it = std::find(ch.begin(), ch.end(), after);
    if (it != ch.end()) pos = std::clamp<size_t>(it - ch.begin() + 1, bandStart, bandEnd);
  }
  ch.insert(ch.begin() + static_cast<long>(pos), w->handle);
}

void FreeWindow(UserState& s, Wnd* w) {
  NotifyWindow(w->handle, WindowEvent::Destroyed);
  if (s.shapeHooks.destroyed) s.shapeHooks.destroyed(w->handle);
  Unlink(s, w);
  KillWindowTimers(w->handle);
  ForgetWindowInput(w->handle);
  if (w->cls) --w->cls->windows;
  s.windows.erase(w->handle);
}

void DestroyTree(UserState& s, HWND h) {
  Wnd* w = FindWnd(h);
  if (!w) return;
  w->destroying = true;
  SendMessage(h, WM_DESTROY, 0, 0);
  std::vector<HWND> kids = FindWnd(h) ? FindWnd(h)->children : std::vector<HWND>{};
  for (HWND c : kids) {
    if (Wnd* cw = FindWnd(c); cw && !cw->destroying) DestroyTree(s, c);
  }
  if (!FindWnd(h)) return;
  SendMessage(h, WM_NCDESTROY, 0, 0);
  if (Wnd* again = FindWnd(h)) FreeWindow(s, again);
}

bool InSubtree(HWND root, HWND h) {
  for (Wnd* w = FindWnd(h); w; w = FindWnd(w->parent)) {
    if (w->handle == root) return true;
  }
  return false;
}

void OnTaskExit(Task& t) {
  auto& s = State();
  MessagesTaskGone(t);
  // The task's top-level windows (and with them their children) go first.
  std::vector<HWND> mine;
  for (auto& [h, w] : s.windows) {
    if (w->task == &t) mine.push_back(h);
  }
  for (HWND h : mine) {
    Wnd* w = FindWnd(h);
    if (w && !w->destroying && !(w->style & WS_CHILD)) DestroyWindow(h);
  }
  for (HWND h : mine) {
    if (Wnd* w = FindWnd(h); w && !w->destroying) DestroyWindow(h);
  }
  TaskTimersGone(&t);
  TaskHooksGone(&t);
  // A program's own classes go with its last instance.
  HMODULE mod = t.module ? t.module : t.instance;
  bool others = false;
  for (auto& task : Pc::current().scheduler().tasks()) {
    if (task.get() != &t && task->state != TaskState::Dead &&
        (task->module ? task->module : task->instance) == mod) {
      others = true;
    }
  }
  if (!others) {
    s.classes.erase(std::remove_if(s.classes.begin(), s.classes.end(),
                                   [&](const std::unique_ptr<WndClass>& c) {
                                     return c->module == mod && c->windows == 0 &&
                                            !(c->style & CS_GLOBALCLASS && t.module);
                                   }),
                    s.classes.end());
  }
}

// Applies a position and sends WM_NCCALCSIZE for the new client area.
void SetRects(Wnd* w, const RECT& r) {
  HWND h = w->handle;  // the window may be gone when the answer comes
  w->rect = r;
  PcRecord rec(sizeof(RECT));
  *rec.as<RECT>() = r;
  SendMessage(h, WM_NCCALCSIZE, 0, static_cast<LPARAM>(rec.far()));
  if (Wnd* again = FindWnd(h)) again->client = *rec.as<RECT>();
}

bool HasMenu(const Wnd* w) {
  return !(w->style & WS_CHILD) && w->id != 0;
}

// Extra bytes of a class or window, little-endian; an index outside them
// reads 0 and writes nothing.
DWORD ReadExtra(const std::vector<BYTE>& e, int index, int size) {
  if (index < 0 || static_cast<size_t>(index) + size > e.size()) return 0;
  DWORD v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | e[static_cast<size_t>(index + i)];
  return v;
}

bool WriteExtra(std::vector<BYTE>& e, int index, int size, DWORD value) {
  if (index < 0 || static_cast<size_t>(index) + size > e.size()) return false;
  for (int i = 0; i < size; ++i)
    e[static_cast<size_t>(index + i)] = static_cast<BYTE>(value >> (8 * i));
  return true;
}

}  // namespace

UserState& State() {
  auto& s = Pc::current().state<UserState>();
  if (!s.booted) Boot(s);
  return s;
}

Wnd* FindWnd(HWND h) {
  if (!h) return nullptr;
  auto& s = State();
  auto it = s.windows.find(h);
  return it == s.windows.end() ? nullptr : it->second.get();
}

POINT ClientOrigin(Wnd* w) {
  POINT o{w->client.left, w->client.top};
  for (Wnd* p = FindWnd(w->parent); p; p = FindWnd(p->parent)) {
    o.x = static_cast<INT>(o.x + p->client.left);
    o.y = static_cast<INT>(o.y + p->client.top);
  }
  return o;
}

RECT ScreenRect(Wnd* w) {
  RECT r = w->rect;
  if (Wnd* p = FindWnd(w->parent)) {
    POINT o = ClientOrigin(p);
    r.left = static_cast<INT>(r.left + o.x);
    r.right = static_cast<INT>(r.right + o.x);
    r.top = static_cast<INT>(r.top + o.y);
    r.bottom = static_cast<INT>(r.bottom + o.y);
  }
  return r;
}

Wnd* TopLevelOf(Wnd* w) {
  while (w && (w->style & WS_CHILD)) w = FindWnd(w->parent);
  return w;
}

std::string UpperCase(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool SameText(const std::string& a, const std::string& b) {
  return UpperCase(a) == UpperCase(b);
}

PcRecord::PcRecord(uint32_t size) {
  handle_ = kernel::Heap().alloc(GMEM_FIXED | GMEM_ZEROINIT, std::max<uint32_t>(size, 16), 0);
  if (!handle_) throw std::runtime_error("USER: no memory for a message record");
  host_ = GlobalLock(handle_);
  kernel::GlobalBlock* b = kernel::Heap().find(handle_);
  far_ = MAKELP(b ? b->selector : handle_, 0);
}

PcRecord::~PcRecord() {
  kernel::Heap().free(handle_);
}

FARPTR CopyString(PcRecord& rec, uint32_t offset, const char* s) {
  if (!s) return 0;
  if (IS_INTRESOURCE(s)) return static_cast<FARPTR>(reinterpret_cast<uintptr_t>(s));
  std::strcpy(static_cast<char*>(rec.host()) + offset, s);
  return rec.far() + offset;
}

RECT DefaultClientArea(DWORD style, DWORD exStyle, const RECT& window, bool hasMenu) {
  RECT r = window;
  auto inset = [&r](int d) {
    r.left = static_cast<INT>(r.left + d);
    r.top = static_cast<INT>(r.top + d);
    r.right = static_cast<INT>(r.right - d);
    r.bottom = static_cast<INT>(r.bottom - d);
  };
  bool caption = (style & WS_CAPTION) == WS_CAPTION;
  if ((exStyle & WS_EX_DLGMODALFRAME) || ((style & WS_DLGFRAME) && !(style & WS_BORDER))) {
    inset(GetSystemMetrics(SM_CXDLGFRAME));
  } else if (style & WS_THICKFRAME) {
    inset(GetSystemMetrics(SM_CXFRAME));
  } else if (style & WS_BORDER) {
    inset(GetSystemMetrics(SM_CXBORDER));
  }
  // The caption's lower line is the border the frame already took.
  if (caption) r.top = static_cast<INT>(r.top + GetSystemMetrics(SM_CYCAPTION) - 1);
  if (hasMenu) r.top = static_cast<INT>(r.top + GetSystemMetrics(SM_CYMENU));
  if (style & WS_VSCROLL) r.right = static_cast<INT>(r.right - GetSystemMetrics(SM_CXVSCROLL) + 1);
  if (style & WS_HSCROLL)
    r.bottom = static_cast<INT>(r.bottom - GetSystemMetrics(SM_CYHSCROLL) + 1);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

void SetClientAreaProc(ClientAreaProc proc) {
  State().clientArea = proc;
}

void AddWindowObserver(WindowObserver observer) {
  auto& v = State().observers;
  if (std::find(v.begin(), v.end(), observer) == v.end()) v.push_back(observer);
}

void SetWindowShapeHooks(const WindowShapeHooks& hooks) {
  State().shapeHooks = hooks;
}

void NotifyWindow(HWND h, WindowEvent e) {
  std::vector<WindowObserver> v = State().observers;
  for (WindowObserver o : v) o(h, e);
}

void AddDefWindowProcExtension(DefProcExtension ext) {
  auto& v = State().defProcExtensions;
  if (std::find(v.begin(), v.end(), ext) == v.end()) v.push_back(ext);
}

// Internal: used by the show/activation code.
BOOL SetWindowPosOf(Wnd* w, HWND after, int x, int y, int cx, int cy, UINT flags);

BOOL SetWindowPosOf(Wnd* w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  HWND h = w->handle;
  PcRecord rec(sizeof(WINDOWPOS));
  auto* wp = rec.as<WINDOWPOS>();
  *wp = WINDOWPOS{h,
                  after,
                  static_cast<INT>(x),
                  static_cast<INT>(y),
                  static_cast<INT>(cx),
                  static_cast<INT>(cy),
                  flags};
  SendMessage(h, WM_WINDOWPOSCHANGING, 0, static_cast<LPARAM>(rec.far()));
  w = FindWnd(h);
  if (!w) return FALSE;
  flags = wp->flags;
  RECT r = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    int width = r.right - r.left, height = r.bottom - r.top;
    r.left = wp->x;
    r.top = wp->y;
    r.right = static_cast<INT>(wp->x + width);
    r.bottom = static_cast<INT>(wp->y + height);
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = static_cast<INT>(r.left + std::max<int>(0, wp->cx));
    r.bottom = static_cast<INT>(r.top + std::max<int>(0, wp->cy));
  }
  bool moved = r.left != w->rect.left || r.top != w->rect.top;
  bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
               (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  if (moved || sized || (flags & SWP_FRAMECHANGED)) SetRects(w, r);
  w = FindWnd(h);
  if (!w) return FALSE;
  if (!(flags & SWP_NOZORDER)) {
    if (wp->hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (wp->hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    Link(w, wp->hwndInsertAfter);
  }
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  if (!(flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) && (w->style & WS_VISIBLE) &&
      !w->destroying) {
    SetActiveWindow(h);
  }
  w = FindWnd(h);
  if (!w) return TRUE;
  if (moved || sized || !(flags & SWP_NOZORDER) ||
      (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED))) {
    NotifyWindow(h, (flags & SWP_NOREDRAW) ? WindowEvent::ChangedNoRedraw : WindowEvent::Changed);
    if (!(w = FindWnd(h))) return TRUE;
  }
  RECT fin = w->rect;
  *wp = WINDOWPOS{h,
                  wp->hwndInsertAfter,
                  fin.left,
                  fin.top,
                  static_cast<INT>(fin.right - fin.left),
                  static_cast<INT>(fin.bottom - fin.top),
                  static_cast<UINT>(flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE))};
  SendMessage(h, WM_WINDOWPOSCHANGED, 0, static_cast<LPARAM>(rec.far()));
  return TRUE;
}

// Activates the next window when `gone` stops being a candidate.
void ActivateAnother(HWND gone);

StartRegistration::StartRegistration(StartObserver observer) {
  StartObservers().push_back(observer);
}

}  // namespace pcv::user

namespace win16 {

using namespace pcv;
using namespace pcv::user;

// ===== Classes =====

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || wc->cbClsExtra < 0 || wc->cbWndExtra < 0 ||
      wc->cbClsExtra > 1024 || wc->cbWndExtra > 1024) {
    return 0;
  }
  if (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName) return 0;
  auto& s = State();
  HMODULE mod = ModuleOfInstance(wc->hInstance);
  // A name already taken by this module, or by a global class, is refused.
  if (FindClass(wc->lpszClassName, wc->hInstance, true)) return 0;
  for (auto& c : s.classes) {
    if ((c->style & CS_GLOBALCLASS) && ClassNameMatches(*c, wc->lpszClassName)) return 0;
  }
  auto c = std::make_unique<WndClass>();
  if (IS_INTRESOURCE(wc->lpszClassName)) {
    c->atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(wc->lpszClassName));
    c->name = "#" + std::to_string(c->atom);
  } else {
    c->name = wc->lpszClassName;
    c->atom = s.nextClassAtom++;
  }
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->module = mod;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  if (wc->lpszMenuName) {
    if (IS_INTRESOURCE(wc->lpszMenuName)) {
      c->menuId = static_cast<WORD>(reinterpret_cast<uintptr_t>(wc->lpszMenuName));
    } else {
      c->menuName = wc->lpszMenuName;
    }
  }
  c->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  ATOM atom = c->atom;
  s.classes.push_back(std::move(c));
  return atom;
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE instance) {
  auto& s = State();
  WndClass* c = FindClass(className, instance, true);
  if (!c) {
    // A global class is unregistered by the module that made it.
    for (auto& g : s.classes) {
      if ((g->style & CS_GLOBALCLASS) && ClassNameMatches(*g, className) &&
          g->module == ModuleOfInstance(instance)) {
        c = g.get();
      }
    }
  }
  if (!c || c->windows > 0 || c->name == "#32769") return FALSE;
  s.classes.erase(std::remove_if(s.classes.begin(), s.classes.end(),
                                 [c](const std::unique_ptr<WndClass>& p) { return p.get() == c; }),
                  s.classes.end());
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* out) {
  WndClass* c = FindClass(className, instance);
  if (!c || !out) return FALSE;
  out->style = c->style;
  out->lpfnWndProc = c->proc;
  out->cbClsExtra = c->clsExtra;
  out->cbWndExtra = c->wndExtra;
  out->hInstance = c->instance;
  out->hIcon = c->icon;
  out->hCursor = c->cursor;
  out->hbrBackground = c->background;
  out->lpszMenuName = c->menuId ? MAKEINTRESOURCE(c->menuId)
                                : (c->menuName.empty() ? nullptr : c->menuName.c_str());
  out->lpszClassName = IS_INTRESOURCE(className) ? className : c->name.c_str();
  return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buf, int size) {
  Wnd* w = FindWnd(hwnd);
  if (!w || !buf || size <= 0) return 0;
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), size - 1);
  std::memcpy(buf, w->cls->name.data(), static_cast<size_t>(n));
  buf[n] = 0;
  return n;
}

WORD GetClassWord(HWND hwnd, int index) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  WndClass* c = w->cls;
  switch (index) {
    case GCW_HBRBACKGROUND:
      return c->background;
    case GCW_HCURSOR:
      return c->cursor;
    case GCW_HICON:
      return c->icon;
    case GCW_HMODULE:
      return c->module;
    case GCW_CBWNDEXTRA:
      return static_cast<WORD>(c->wndExtra);
    case GCW_CBCLSEXTRA:
      return static_cast<WORD>(c->clsExtra);
    case GCW_STYLE:
      return c->style;
    case GCW_ATOM:
      return c->atom;
    default:
      break;
  }
  return static_cast<WORD>(ReadExtra(c->extra, index, 2));
}

WORD SetClassWord(HWND hwnd, int index, WORD value) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  WndClass* c = w->cls;
  WORD old = GetClassWord(hwnd, index);
  switch (index) {
    case GCW_HBRBACKGROUND:
      c->background = value;
      return old;
    case GCW_HCURSOR:
      c->cursor = value;
      return old;
    case GCW_HICON:
      c->icon = value;
      return old;
    case GCW_STYLE:
      c->style = value;
      return old;
    default:
      break;
  }
  return WriteExtra(c->extra, index, 2, value) ? old : 0;
}

LONG GetClassLong(HWND hwnd, int index) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  if (index == GCL_WNDPROC) return WndProcLong(w->cls->proc);
  if (index == GCL_MENUNAME) return 0;
  if (index < 0) return GetClassWord(hwnd, index);
  return static_cast<LONG>(ReadExtra(w->cls->extra, index, 4));
}

LONG SetClassLong(HWND hwnd, int index, LONG value) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  LONG old = GetClassLong(hwnd, index);
  if (index == GCL_WNDPROC) {
    auto p = reinterpret_cast<WNDPROC>(ProcOfThunk(static_cast<DWORD>(value)));
    if (!p) return 0;
    w->cls->proc = p;
    return old;
  }
  return WriteExtra(w->cls->extra, index, 4, static_cast<DWORD>(value)) ? old : 0;
}

// ===== Windows =====

HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU menuOrId, HINSTANCE instance, void* param) {
  return CreateWindowEx(0, className, title, style, x, y, cx, cy, parent, menuOrId, instance,
                        param);
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                    int cx, int cy, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param) {
  auto& s = State();
  WndClass* cls = FindClass(className, instance);
  if (!cls) return 0;
  Wnd* parentWnd = nullptr;
  Wnd* ownerWnd = nullptr;
  if (style & WS_CHILD) {
    parentWnd = FindWnd(parent);
    if (!parentWnd) return 0;  // a child needs a parent
  } else {
    if (parent && !FindWnd(parent)) return 0;
    ownerWnd = TopLevelOf(FindWnd(parent));
    if (ownerWnd && ownerWnd->handle == s.desktop) ownerWnd = nullptr;
    parentWnd = FindWnd(s.desktop);
  }
  HWND h = NewHandle(s);
  if (!h) return 0;
  // Default placement of overlapped windows, cascading from the top left.
  RECT screen = FindWnd(s.desktop)->rect;
  if (!(style & (WS_CHILD | WS_POPUP))) {
    int n = static_cast<int>(parentWnd->children.size() % 8);
    if (x == CW_USEDEFAULT || static_cast<INT>(x) == CW_USEDEFAULT) {
      x = n * 20;
      y = n * 20;
    }
    if (cx == CW_USEDEFAULT || static_cast<INT>(cx) == CW_USEDEFAULT) {
      cx = screen.right * 3 / 4;
      cy = screen.bottom * 3 / 4;
    }
  }
  auto w = std::make_unique<Wnd>();
  w->handle = h;
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->parent = parentWnd->handle;
  w->owner = ownerWnd ? ownerWnd->handle : 0;
  w->id = menuOrId;
  w->instance = instance;
  w->task = Pc::current().currentTask();
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  w->rect = RECT{static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(x + cx),
                 static_cast<INT>(y + cy)};
  w->client = DefaultClientArea(w->style, exStyle, w->rect, HasMenu(w.get()));
  ++cls->windows;
  Wnd* raw = w.get();
  s.windows[h] = std::move(w);
  Link(raw, HWND_TOP);

  // CREATESTRUCT and its strings in the PC's memory.
  size_t titleLen = title && !IS_INTRESOURCE(title) ? std::strlen(title) + 1 : 0;
  size_t classLen = !IS_INTRESOURCE(className) ? std::strlen(className) + 1 : 0;
  PcRecord rec(static_cast<uint32_t>(sizeof(CREATESTRUCT) + titleLen + classLen));
  auto* cs = rec.as<CREATESTRUCT>();
  // The parameter travels as a far pointer: memory of the PC gets its 16:16
  // form, a 32-bit value (a far pointer already, a number) goes as it is,
  // and a host address outside the PC cannot go at all.
  cs->lpCreateParams = FarPtrOf(param);
  if (!cs->lpCreateParams && reinterpret_cast<uintptr_t>(param) <= 0xFFFFFFFFu) {
    cs->lpCreateParams = static_cast<FARPTR>(reinterpret_cast<uintptr_t>(param));
  }
  cs->hInstance = instance;
  cs->hMenu = menuOrId;
  cs->hwndParent = parent;
  cs->cy = static_cast<INT>(cy);
  cs->cx = static_cast<INT>(cx);
  cs->y = static_cast<INT>(y);
  cs->x = static_cast<INT>(x);
  cs->style = static_cast<LONG>(style);
  cs->lpszName = CopyString(rec, sizeof(CREATESTRUCT), title);
  cs->lpszClass =
      CopyString(rec, static_cast<uint32_t>(sizeof(CREATESTRUCT) + titleLen), className);
  cs->dwExStyle = exStyle;

  auto fail = [&]() -> HWND {
    if (Wnd* again = FindWnd(h)) {
      again->destroying = true;
      FreeWindow(s, again);
    }
    return 0;
  };
  if (!SendMessage(h, WM_NCCREATE, 0, static_cast<LPARAM>(rec.far()))) {
    if (FindWnd(h)) SendMessage(h, WM_NCDESTROY, 0, 0);
    return fail();
  }
  if (!FindWnd(h)) return 0;
  FindWnd(h)->created = true;
  NotifyWindow(h, WindowEvent::Created);
  if (!FindWnd(h)) return 0;
  SetRects(FindWnd(h), FindWnd(h)->rect);
  if (SendMessage(h, WM_CREATE, 0, static_cast<LPARAM>(rec.far())) == -1) {
    DestroyWindow(h);
    return 0;
  }
  Wnd* nw = FindWnd(h);
  if (!nw) return 0;
  // WM_SIZE and WM_MOVE follow WM_CREATE, with the client area's size and
  // its origin in the parent's client coordinates.
  SendMessage(h, WM_SIZE, SIZE_RESTORED,
              MAKELONG(static_cast<WORD>(nw->client.right - nw->client.left),
                       static_cast<WORD>(nw->client.bottom - nw->client.top)));
  if ((nw = FindWnd(h)) == nullptr) return 0;
  SendMessage(h, WM_MOVE, 0,
              MAKELONG(static_cast<WORD>(nw->client.left), static_cast<WORD>(nw->client.top)));
  if ((nw = FindWnd(h)) == nullptr) return 0;
  if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
    SendMessage(nw->parent, WM_PARENTNOTIFY, WM_CREATE, MAKELONG(h, nw->id));
  }
  if (FindWnd(h) && (style & WS_VISIBLE)) ShowWindow(h, SW_SHOW);
  return FindWnd(h) ? h : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  auto& s = State();
  Wnd* w = FindWnd(hwnd);
  if (!w || w->destroying || hwnd == s.desktop) return FALSE;
  w->destroying = true;
  bool wasActive = s.active == hwnd;
  // Owned windows go first.
  std::vector<HWND> owned;
  for (auto& [h, o] : s.windows) {
    if (o->owner == hwnd && !o->destroying) owned.push_back(h);
  }
  for (HWND h : owned) DestroyWindow(h);
  w = FindWnd(hwnd);
  if (!w) return TRUE;
  if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) {
    SendMessage(w->parent, WM_PARENTNOTIFY, WM_DESTROY, MAKELONG(hwnd, w->id));
  }
  if ((w = FindWnd(hwnd)) && (w->style & WS_VISIBLE)) {
    SetWindowPosOf(w, 0, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (s.capture && InSubtree(hwnd, s.capture)) s.capture = 0;
  if (s.focus && InSubtree(hwnd, s.focus)) s.focus = 0;
  DestroyTree(s, hwnd);
  if (wasActive || s.active == hwnd) {
    s.active = 0;
    ActivateAnother(hwnd);
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  return FindWnd(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return FALSE;
  // Visible only when every ancestor is.
  for (; w; w = FindWnd(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Wnd* w = FindWnd(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Wnd* w = FindWnd(hwnd);
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == parent) return TRUE;
    w = FindWnd(w->parent);
  }
  return FALSE;
}

BOOL IsIconic(HWND hwnd) {
  Wnd* w = FindWnd(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  Wnd* w = FindWnd(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto& s = State();
  Wnd* w = FindWnd(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  if (enable && wasDisabled) {
    w->style &= ~WS_DISABLED;
    SendMessage(hwnd, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    SendMessage(hwnd, WM_ENABLE, FALSE, 0);
    if (s.focus && InSubtree(hwnd, s.focus)) SetFocus(0);
    if (s.capture && InSubtree(hwnd, s.capture)) s.capture = 0;
  }
  return wasDisabled;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  auto& s = State();
  Wnd* w = FindWnd(hwnd);
  if (!w || hwnd == s.desktop) return FALSE;
  BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  bool show = cmd != SW_HIDE;
  bool activate = cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_SHOWMAXIMIZED ||
                  cmd == SW_SHOWMINIMIZED || cmd == SW_RESTORE;
  if (show != static_cast<bool>(wasVisible)) {
    SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!(w = FindWnd(hwnd))) return wasVisible;
  }
  WPARAM sizeKind = 0xFFFF;
  switch (cmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      if (!(w->style & WS_MINIMIZE)) sizeKind = SIZE_MINIMIZED;
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
      break;
    case SW_SHOWMAXIMIZED:
      if (!(w->style & WS_MAXIMIZE)) sizeKind = SIZE_MAXIMIZED;
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) sizeKind = SIZE_RESTORED;
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      break;
    default:
      break;
  }
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  if (!activate || !show) flags |= SWP_NOACTIVATE;
  if (activate && show && !(w->style & WS_CHILD)) flags &= ~SWP_NOZORDER;
  SetWindowPosOf(w, HWND_TOP, 0, 0, 0, 0, flags);
  if (!(w = FindWnd(hwnd))) return wasVisible;
  if (sizeKind != 0xFFFF) {
    SendMessage(hwnd, WM_SIZE, sizeKind,
                sizeKind == SIZE_MINIMIZED
                    ? 0
                    : MAKELONG(static_cast<WORD>(w->client.right - w->client.left),
                               static_cast<WORD>(w->client.bottom - w->client.top)));
  }
  if (!show) {
    if (s.focus && InSubtree(hwnd, s.focus)) SetFocus(0);
    if (s.active == hwnd) ActivateAnother(hwnd);
  }
  return wasVisible;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return FALSE;
  return SetWindowPosOf(w, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Wnd* w = FindWnd(hwnd);
  if (!w || hwnd == State().desktop) return FALSE;
  if (flags & SWP_SHOWWINDOW && !(w->style & WS_VISIBLE)) SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
  if (flags & SWP_HIDEWINDOW && (w->style & WS_VISIBLE)) SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
  if (!(w = FindWnd(hwnd))) return FALSE;
  BOOL ok = SetWindowPosOf(w, insertAfter, x, y, cx, cy, flags);
  if ((flags & SWP_HIDEWINDOW) && State().active == hwnd) ActivateAnother(hwnd);
  return ok;
}

BOOL BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void GetWindowRect(HWND hwnd, RECT* rect) {
  Wnd* w = FindWnd(hwnd);
  if (!rect) return;
  *rect = w ? ScreenRect(w) : RECT{};
}

void GetClientRect(HWND hwnd, RECT* rect) {
  Wnd* w = FindWnd(hwnd);
  if (!rect) return;
  *rect = w ? RECT{0, 0, static_cast<INT>(w->client.right - w->client.left),
                   static_cast<INT>(w->client.bottom - w->client.top)}
            : RECT{};
}

void ClientToScreen(HWND hwnd, POINT* pt) {
  Wnd* w = FindWnd(hwnd);
  if (!w || !pt) return;
  POINT o = ClientOrigin(w);
  pt->x = static_cast<INT>(pt->x + o.x);
  pt->y = static_cast<INT>(pt->y + o.y);
}

void ScreenToClient(HWND hwnd, POINT* pt) {
  Wnd* w = FindWnd(hwnd);
  if (!w || !pt) return;
  POINT o = ClientOrigin(w);
  pt->x = static_cast<INT>(pt->x - o.x);
  pt->y = static_cast<INT>(pt->y - o.y);
}

void MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
  if (!pts) return;
  for (UINT i = 0; i < count; ++i) {
    if (from) ClientToScreen(from, &pts[i]);
    if (to) ScreenToClient(to, &pts[i]);
  }
}

LONG GetWindowLong(HWND hwnd, int index) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC:
      return WndProcLong(w->proc);
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->exStyle);
    case GWW_HINSTANCE:
    case GWW_HWNDPARENT:
    case GWW_ID:
      return GetWindowWord(hwnd, index);
    default:
      break;
  }
  return static_cast<LONG>(ReadExtra(w->extra, index, 4));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  LONG old = GetWindowLong(hwnd, index);
  switch (index) {
    case GWL_WNDPROC: {
      // Only an address the thunk table gave can be called.
      auto p = reinterpret_cast<WNDPROC>(ProcOfThunk(static_cast<DWORD>(value)));
      if (!p) return 0;
      w->proc = p;
      return old;
    }
    case GWL_STYLE:
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWW_HINSTANCE:
    case GWW_HWNDPARENT:
    case GWW_ID:
      return SetWindowWord(hwnd, index, static_cast<WORD>(value));
    default:
      break;
  }
  return WriteExtra(w->extra, index, 4, static_cast<DWORD>(value)) ? old : 0;
}

WORD GetWindowWord(HWND hwnd, int index) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWW_HINSTANCE:
      return w->instance;
    case GWW_HWNDPARENT:
      return (w->style & WS_CHILD) ? w->parent : w->owner;
    case GWW_ID:
      return w->id;
    case GWL_STYLE:
      return LOWORD(w->style);
    case GWL_EXSTYLE:
      return LOWORD(w->exStyle);
    default:
      break;
  }
  return static_cast<WORD>(ReadExtra(w->extra, index, 2));
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  WORD old = GetWindowWord(hwnd, index);
  switch (index) {
    case GWW_HINSTANCE:
      w->instance = value;
      return old;
    case GWW_ID:
      w->id = value;
      return old;
    case GWW_HWNDPARENT:
      if (w->style & WS_CHILD) return 0;  // SetParent moves children
      w->owner = FindWnd(value) ? value : 0;
      return old;
    default:
      break;
  }
  return WriteExtra(w->extra, index, 2, value) ? old : 0;
}

void SetWindowText(HWND hwnd, LPCSTR text) {
  if (!FindWnd(hwnd)) return;
  const char* t = text ? text : "";
  PcRecord rec(static_cast<uint32_t>(std::strlen(t) + 1));
  std::strcpy(static_cast<char*>(rec.host()), t);
  SendMessage(hwnd, WM_SETTEXT, 0, static_cast<LPARAM>(rec.far()));
}

int GetWindowText(HWND hwnd, LPSTR buf, int size) {
  if (!buf || size <= 0) return 0;
  buf[0] = 0;
  if (!FindWnd(hwnd)) return 0;
  size = std::min(size, 0x7FFF);
  PcRecord rec(static_cast<uint32_t>(size));
  LRESULT n =
      SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), static_cast<LPARAM>(rec.far()));
  n = std::clamp<LRESULT>(n, 0, size - 1);
  std::memcpy(buf, rec.host(), static_cast<size_t>(n));
  buf[n] = 0;
  return n;
}

int GetWindowTextLength(HWND hwnd) {
  if (!FindWnd(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND GetParent(HWND hwnd) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND SetParent(HWND child, HWND newParent) {
  auto& s = State();
  Wnd* w = FindWnd(child);
  if (!w || child == s.desktop) return 0;
  if (!newParent) newParent = s.desktop;
  Wnd* p = FindWnd(newParent);
  if (!p || InSubtree(child, newParent)) return 0;
  HWND old = w->parent;
  Unlink(s, w);
  w->parent = newParent;
  Link(w, HWND_TOP);
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  Wnd* p = FindWnd(w->parent);
  if (!p) return 0;
  auto& ch = p->children;
  auto it = std::find(ch.begin(), ch.end(), hwnd);
  if (it == ch.end()) return 0;
  switch (cmd) {
    case GW_HWNDFIRST:
      return ch.front();
    case GW_HWNDLAST:
      return ch.back();
    case GW_HWNDNEXT:
      return it + 1 == ch.end() ? 0 : *(it + 1);
    case GW_HWNDPREV:
      return it == ch.begin() ? 0 : *(it - 1);
    default:
      return 0;
  }
}

HWND GetTopWindow(HWND hwnd) {
  return GetWindow(hwnd ? hwnd : State().desktop, GW_CHILD);
}

HWND GetNextWindow(HWND hwnd, UINT cmd) {
  return cmd == GW_HWNDNEXT || cmd == GW_HWNDPREV ? GetWindow(hwnd, cmd) : 0;
}

HWND GetDesktopWindow() {
  return State().desktop;
}

HWND GetDlgItem(HWND dialog, int id) {
  Wnd* d = FindWnd(dialog);
  if (!d) return 0;
  for (HWND c : d->children) {
    Wnd* w = FindWnd(c);
    if (w && w->id == static_cast<WORD>(id)) return c;
  }
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  Wnd* w = FindWnd(hwnd);
  return w && (w->style & WS_CHILD) ? w->id : 0;
}

HTASK GetWindowTask(HWND hwnd) {
  Wnd* w = FindWnd(hwnd);
  return w && w->task ? w->task->handle : 0;
}

HWND FindWindow(LPCSTR className, LPCSTR title) {
  auto& s = State();
  std::vector<HWND> tops = FindWnd(s.desktop)->children;
  for (HWND h : tops) {
    Wnd* w = FindWnd(h);
    if (!w) continue;
    if (className && !ClassNameMatches(*w->cls, className)) continue;
    if (title && !SameText(w->text, title)) continue;
    return h;
  }
  return 0;
}

namespace {
bool EnumList(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lParam) {
  for (HWND h : list) {
    if (!FindWnd(h)) continue;
    if (!proc(h, lParam)) return false;
  }
  return true;
}
void CollectDescendants(Wnd* w, std::vector<HWND>& out) {
  for (HWND c : w->children) {
    out.push_back(c);
    if (Wnd* cw = FindWnd(c)) CollectDescendants(cw, out);
  }
}
}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  return EnumList(FindWnd(State().desktop)->children, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  Wnd* p = FindWnd(parent);
  if (!p || !proc) return FALSE;
  std::vector<HWND> all;
  CollectDescendants(p, all);
  return EnumList(all, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumTaskWindows(HTASK task, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> mine;
  for (HWND h : FindWnd(State().desktop)->children) {
    Wnd* w = FindWnd(h);
    if (w && w->task && w->task->handle == task) mine.push_back(h);
  }
  return EnumList(mine, proc, lParam) ? TRUE : FALSE;
}

// GetSystemMetrics is the painting manager's (paint_frame.cpp).

// ===== Properties =====
//
// A key given as a string matches a key given as the global atom of the
// same string, and the other way round.

namespace {
Prop* FindProp(Wnd* w, LPCSTR key) {
  if (IS_INTRESOURCE(key)) {
    ATOM a = static_cast<ATOM>(reinterpret_cast<uintptr_t>(key));
    char name[256];
    std::string byName =
        GlobalGetAtomName(a, name, sizeof name) ? std::string(name) : std::string();
    for (auto& p : w->props) {
      if ((p.atom && p.atom == a) ||
          (!byName.empty() && !p.name.empty() && SameText(p.name, byName))) {
        return &p;
      }
    }
    return nullptr;
  }
  ATOM a = GlobalFindAtom(key);
  for (auto& p : w->props) {
    if ((!p.name.empty() && SameText(p.name, key)) || (a && p.atom == a)) return &p;
  }
  return nullptr;
}
}  // namespace

BOOL SetProp(HWND hwnd, LPCSTR nameOrAtom, HANDLE data) {
  Wnd* w = FindWnd(hwnd);
  if (!w || !nameOrAtom) return FALSE;
  if (!IS_INTRESOURCE(nameOrAtom) && !*nameOrAtom) return FALSE;
  if (Prop* p = FindProp(w, nameOrAtom)) {
    p->data = data;
    return TRUE;
  }
  Prop p;
  if (IS_INTRESOURCE(nameOrAtom)) {
    p.atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(nameOrAtom));
    if (!p.atom) return FALSE;
  } else {
    p.name = nameOrAtom;
  }
  p.data = data;
  w->props.push_back(std::move(p));
  return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCSTR nameOrAtom) {
  Wnd* w = FindWnd(hwnd);
  if (!w || !nameOrAtom) return 0;
  Prop* p = FindProp(w, nameOrAtom);
  return p ? p->data : 0;
}

HANDLE RemoveProp(HWND hwnd, LPCSTR nameOrAtom) {
  Wnd* w = FindWnd(hwnd);
  if (!w || !nameOrAtom) return 0;
  Prop* p = FindProp(w, nameOrAtom);
  if (!p) return 0;
  HANDLE d = p->data;
  w->props.erase(w->props.begin() + (p - w->props.data()));
  return d;
}

int EnumProps(HWND hwnd, PROPENUMPROC proc) {
  Wnd* w = FindWnd(hwnd);
  if (!w || !proc) return -1;
  std::vector<Prop> snapshot = w->props;
  int last = -1;
  for (auto& p : snapshot) {
    LPCSTR key = p.name.empty() ? MAKEINTATOM(p.atom) : p.name.c_str();
    last = proc(hwnd, key, p.data);
    if (!last) break;
    if (!FindWnd(hwnd)) break;
  }
  return last;
}

// ===== Default processing =====

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& s = State();
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  for (DefProcExtension ext : s.defProcExtensions) {
    LRESULT r = 0;
    if (ext(hwnd, msg, wParam, lParam, &r)) return r;
  }
  LRESULT r = 0;
  if (DefInputProc(w, msg, wParam, lParam, &r)) return r;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs =
          static_cast<CREATESTRUCT*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(CREATESTRUCT)));
      if (cs && cs->lpszName && SELECTOROF(cs->lpszName)) {
        w->text = pcv::FarStringOr(cs->lpszName);
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      if (auto* rc = static_cast<RECT*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(RECT)))) {
        ClientAreaProc calc = s.clientArea ? s.clientArea : DefaultClientArea;
        *rc = calc(w->style, w->exStyle, *rc, HasMenu(w));
      }
      return 0;
    }
    case WM_SETTEXT: {
      w->text = pcv::FarStringOr(static_cast<FARPTR>(lParam));
      return TRUE;
    }
    case WM_GETTEXT: {
      if (!wParam) return 0;
      auto* buf = static_cast<char*>(HostPtrOf(static_cast<FARPTR>(lParam), wParam));
      if (!buf) return 0;
      size_t n = std::min<size_t>(w->text.size(), wParam - 1u);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
    case WM_NCACTIVATE:
      return TRUE;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = static_cast<WINDOWPOS*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(WINDOWPOS)));
      if (!wp) return 0;
      UINT f = wp->flags;
      if (!(f & SWP_NOMOVE)) {
        SendMessage(hwnd, WM_MOVE, 0,
                    MAKELONG(static_cast<WORD>(w->client.left), static_cast<WORD>(w->client.top)));
      }
      if (!(f & SWP_NOSIZE) && (w = FindWnd(hwnd))) {
        WPARAM kind = (w->style & WS_MINIMIZE)
                          ? SIZE_MINIMIZED
                          : ((w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED);
        SendMessage(hwnd, WM_SIZE, kind,
                    MAKELONG(static_cast<WORD>(w->client.right - w->client.left),
                             static_cast<WORD>(w->client.bottom - w->client.top)));
      }
      return 0;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_SHOWMAXIMIZED);
          return 0;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          return 0;
        default:
          return 0;  // unknown items (a program's own) are harmless
      }
    default:
      return 0;
  }
}

LRESULT CallWindowProc(PROCREF proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc.proc) return 0;
  return proc.proc(hwnd, msg, wParam, lParam);
}

}  // namespace win16
