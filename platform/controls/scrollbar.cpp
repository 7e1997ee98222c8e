// SCROLLBAR controls and the scroll-bar values of windows with WS_HSCROLL
// or WS_VSCROLL.  Positions are clamped to the range.
#include <algorithm>
#include <map>
#include <utility>

#include "platform/controls/internal.h"
#include "platform/gdi/gdi.h"
#include "platform/pc/pc.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"

namespace pcv::controls {

using namespace win16;

namespace {

struct Bar {
  int min = 0, max = 100, pos = 0;
  bool shown = true;
};
struct BarState {
  std::map<std::pair<HWND, int>, Bar> bars;
};

Bar& Of(HWND h, int bar) {
  auto& m = Pc::current().state<BarState>().bars;
  auto key = std::make_pair(h, bar);
  auto it = m.find(key);
  if (it == m.end()) {
    Bar b;
    // A window's own bars start with the range 0..0; a control's 0..0 too.
    b.max = 0;
    it = m.emplace(key, b).first;
  }
  return it->second;
}

bool Vertical(HWND h) { return GetWindowLong(h, GWL_STYLE) & SBS_VERT; }

int ShownPos(HWND h);

void Paint(HWND h) {
  if (!IsWindowVisible(h)) return;
  HDC dc = ClientDc(h);
  if (!dc) return;
  RECT r{};
  GetClientRect(h, &r);
  FillRect(dc, &r, SysBrush(COLOR_SCROLLBAR));
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const Bar& b = Of(h, SB_CTL);
  const bool v = Vertical(h);
  const int len = v ? r.bottom : r.right, thick = v ? r.right : r.bottom;
  const int track = len - 3 * thick;
  if (track > 0 && b.max > b.min) {
    // A dragged thumb stands where the mouse has it, not at the position.
    const int at = thick + track * (ShownPos(h) - b.min) / (b.max - b.min);
    RECT thumb = v ? RECT{0, static_cast<INT>(at), r.right, static_cast<INT>(at + thick)}
                   : RECT{static_cast<INT>(at), 0, static_cast<INT>(at + thick), r.bottom};
    FillRect(dc, &thumb, SysBrush(COLOR_BTNFACE));
    FrameRect(dc, &thumb, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  ReleaseClientDc(dc);
}

// A press on the control, held until the button comes up: an arrow steps a
// line and a track click a page, both repeating by timer while held (a page
// only while the mouse stays on that side of the thumb); the thumb drags.
struct Press {
  enum Kind { None, Step, Thumb } kind = None;
  WORD code = 0;
  int at = 0;          // the mouse along the bar
  int grab = 0;        // where on the thumb it was taken
  int trackPos = 0;    // the position the dragged thumb stands for
};
struct PressState {
  std::map<HWND, Press> presses;
};
constexpr UINT kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400, kRepeatMs = 100;

struct Geometry {
  int len, thick, track, thumb;  // thumb: its start along the bar
};

// The parts of a bar occupying `r`, with the thumb standing for `pos`.
Geometry GeometryOf(const RECT& r, bool vertical, const Bar& b, int pos) {
  Geometry g{};
  g.len = vertical ? r.bottom - r.top : r.right - r.left;
  g.thick = vertical ? r.right - r.left : r.bottom - r.top;
  g.track = std::max(1, g.len - 3 * g.thick);
  g.thumb = g.thick + (b.max > b.min ? g.track * (pos - b.min) / (b.max - b.min) : 0);
  return g;
}

Geometry Measure(HWND h, int pos) {
  RECT r{};
  GetClientRect(h, &r);
  return GeometryOf(r, Vertical(h), Of(h, SB_CTL), pos);
}

int ShownPos(HWND h) {
  const auto& presses = Pc::current().state<PressState>().presses;
  auto it = presses.find(h);
  return it != presses.end() && it->second.kind == Press::Thumb ? it->second.trackPos : Of(h, SB_CTL).pos;
}

void Send(HWND h, WORD code, int pos) {
  SendMessage(GetParent(h), Vertical(h) ? WM_VSCROLL : WM_HSCROLL, code,
              MAKELONG(static_cast<WORD>(pos), h));
}

// Whether a held page step still applies where the mouse is now.
bool StepHolds(HWND h, const Press& p) {
  const Geometry g = Measure(h, Of(h, SB_CTL).pos);
  if (p.code == SB_PAGEUP) return p.at >= g.thick && p.at < g.thumb;
  if (p.code == SB_PAGEDOWN) return p.at >= g.thumb + g.thick && p.at < g.len - g.thick;
  return true;
}

void Pressed(HWND h, int x, int y) {
  const bool v = Vertical(h);
  Press& p = Pc::current().state<PressState>().presses[h];
  p = Press{};
  p.at = v ? y : x;
  const Geometry g = Measure(h, Of(h, SB_CTL).pos);
  if (p.at < g.thick) {
    p.kind = Press::Step, p.code = SB_LINEUP;
  } else if (p.at >= g.len - g.thick) {
    p.kind = Press::Step, p.code = SB_LINEDOWN;
  } else if (p.at >= g.thumb && p.at < g.thumb + g.thick && Of(h, SB_CTL).max > Of(h, SB_CTL).min) {
    p.kind = Press::Thumb;
    p.grab = p.at - g.thumb;
    p.trackPos = Of(h, SB_CTL).pos;
  } else {
    p.kind = Press::Step, p.code = p.at < g.thumb ? SB_PAGEUP : SB_PAGEDOWN;
  }
  SetCapture(h);
  if (p.kind == Press::Step) {
    Send(h, p.code, Of(h, SB_CTL).pos);
    SetTimer(h, kRepeatTimer, kFirstRepeatMs, nullptr);
  }
}

void Moved(HWND h, int x, int y) {
  auto& presses = Pc::current().state<PressState>().presses;
  auto it = presses.find(h);
  if (it == presses.end() || it->second.kind == Press::None) return;
  Press& p = it->second;
  p.at = Vertical(h) ? y : x;
  if (p.kind != Press::Thumb) return;
  const Bar& b = Of(h, SB_CTL);
  const Geometry g = Measure(h, b.pos);
  const int start = std::clamp(p.at - p.grab, g.thick, g.thick + g.track);
  const int pos = b.min + static_cast<int>((static_cast<long>(start - g.thick) * (b.max - b.min) + g.track / 2) / g.track);
  if (pos == p.trackPos) return;
  p.trackPos = pos;
  Paint(h);
  Send(h, SB_THUMBTRACK, pos);
}

void Released(HWND h) {
  auto& presses = Pc::current().state<PressState>().presses;
  auto it = presses.find(h);
  if (it == presses.end() || it->second.kind == Press::None) return;
  const Press p = it->second;
  presses.erase(it);
  KillTimer(h, kRepeatTimer);
  ReleaseCapture();
  if (p.kind == Press::Thumb) {
    Paint(h);
    Send(h, SB_THUMBPOSITION, p.trackPos);
  }
  Send(h, SB_ENDSCROLL, Of(h, SB_CTL).pos);
}

void Repeat(HWND h) {
  auto& presses = Pc::current().state<PressState>().presses;
  auto it = presses.find(h);
  if (it == presses.end() || it->second.kind != Press::Step) {
    KillTimer(h, kRepeatTimer);
    return;
  }
  SetTimer(h, kRepeatTimer, kRepeatMs, nullptr);
  if (StepHolds(h, it->second)) Send(h, it->second.code, Of(h, SB_CTL).pos);
}

LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      Bar& b = Of(h, SB_CTL);
      b = Bar{};
      b.max = 0;
      return 0;
    }
    case WM_NCDESTROY:
      Pc::current().state<BarState>().bars.erase({h, SB_CTL});
      Pc::current().state<PressState>().presses.erase(h);
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_PAINT: TakePaint(h); Paint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      Pressed(h, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_MOUSEMOVE:
      Moved(h, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
      return 0;
    case WM_LBUTTONUP: Released(h); return 0;
    case WM_CANCELMODE: Released(h); return 0;
    case WM_TIMER:
      if (wParam == kRepeatTimer) Repeat(h);
      return 0;
    case WM_KEYDOWN: {
      WORD code;
      switch (wParam) {
        case VK_UP: case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN: case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return DefWindowProc(h, msg, wParam, lParam);
      }
      SendMessage(GetParent(h), Vertical(h) ? WM_VSCROLL : WM_HSCROLL, code,
                  MAKELONG(static_cast<WORD>(Of(h, SB_CTL).pos), h));
      return 0;
    }
    default: break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

int BarIndex(HWND h, int bar) { return bar == SB_CTL || bar == SB_HORZ || bar == SB_VERT ? bar : -1; }

// A window's own bar lies in the strip beside its client area: right of it
// for SB_VERT, below it for SB_HORZ, both in window coordinates.
RECT WindowBarRect(HWND h, int bar, const RECT& client) {
  if (bar == SB_VERT)
    return RECT{client.right, client.top,
                static_cast<INT>(client.right + GetSystemMetrics(SM_CXVSCROLL)), client.bottom};
  return RECT{client.left, client.bottom, client.right,
              static_cast<INT>(client.bottom + GetSystemMetrics(SM_CYHSCROLL))};
}

// Draws a bar as the control draws itself: the track, the arrow boxes at
// both ends, and the thumb at the position.
void DrawBar(HDC dc, const RECT& r, bool vertical, const Bar& b) {
  FillRect(dc, &r, SysBrush(COLOR_SCROLLBAR));
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const Geometry g = GeometryOf(r, vertical, b, b.pos);
  const int len = g.len, thick = g.thick;
  auto box = [&](int at) {
    RECT q = vertical ? RECT{r.left, static_cast<INT>(r.top + at), r.right, static_cast<INT>(r.top + at + thick)}
                      : RECT{static_cast<INT>(r.left + at), r.top, static_cast<INT>(r.left + at + thick), r.bottom};
    FillRect(dc, &q, SysBrush(COLOR_BTNFACE));
    FrameRect(dc, &q, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  };
  if (len < 2 * thick) return;
  box(0);
  box(len - thick);
  if (len > 3 * thick && b.max > b.min) box(g.thumb);
}

void PaintWindowBars(HWND h, HDC dc, const RECT& client) {
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  if (style & WS_VSCROLL) DrawBar(dc, WindowBarRect(h, SB_VERT, client), true, Of(h, SB_VERT));
  if (style & WS_HSCROLL) DrawBar(dc, WindowBarRect(h, SB_HORZ, client), false, Of(h, SB_HORZ));
}

// A click on a window's own bar scrolls a line at an arrow and a page on
// the track, as WM_VSCROLL or WM_HSCROLL to the window, then SB_ENDSCROLL.
bool WindowBarClick(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg != WM_NCLBUTTONDOWN || (wParam != HTVSCROLL && wParam != HTHSCROLL)) return false;
  const bool vertical = wParam == HTVSCROLL;
  RECT wr{}, cr{};
  GetWindowRect(h, &wr);
  GetClientRect(h, &cr);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  const RECT client{static_cast<INT>(origin.x - wr.left), static_cast<INT>(origin.y - wr.top),
                    static_cast<INT>(origin.x - wr.left + cr.right),
                    static_cast<INT>(origin.y - wr.top + cr.bottom)};
  const RECT bar = WindowBarRect(h, vertical ? SB_VERT : SB_HORZ, client);
  const int x = static_cast<INT>(LOWORD(lParam)) - wr.left, y = static_cast<INT>(HIWORD(lParam)) - wr.top;
  const int along = vertical ? y - bar.top : x - bar.left;
  const Bar& b = Of(h, vertical ? SB_VERT : SB_HORZ);
  const Geometry g = GeometryOf(bar, vertical, b, b.pos);
  WORD code;
  if (along < g.thick) code = SB_LINEUP;
  else if (along >= g.len - g.thick) code = SB_LINEDOWN;
  else if (along < g.thumb) code = SB_PAGEUP;
  else if (along >= g.thumb + g.thick) code = SB_PAGEDOWN;
  else code = SB_THUMBPOSITION;
  const UINT scroll = vertical ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(h, scroll, code, MAKELONG(static_cast<WORD>(b.pos), 0));
  SendMessage(h, scroll, SB_ENDSCROLL, 0);
  *result = 0;
  return true;
}

void InstallWindowBars() {
  user::SetWindowScrollBarPainter(PaintWindowBars);
  user::AddDefWindowProcExtension(WindowBarClick);
}
const user::StartRegistration kWindowBars(InstallWindowBars);

}  // namespace

void Redraw(HWND h, int bar) {
  if (bar == SB_CTL) {
    Paint(h);
  } else if (IsWindowVisible(h)) {
    // A window's own bars are part of its frame.
    RedrawWindow(h, nullptr, 0, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
  }
}

void RegisterScrollBar() { RegisterControlClass("SCROLLBAR", ScrollBarProc, 0, CS_DBLCLKS); }

}  // namespace pcv::controls

namespace win16 {

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  if (!IsWindow(hwnd) || pcv::controls::BarIndex(hwnd, bar) < 0) return 0;
  auto& b = pcv::controls::Of(hwnd, bar);
  const int old = b.pos;
  b.pos = std::clamp(pos, std::min(b.min, b.max), std::max(b.min, b.max));
  if (redraw) pcv::controls::Redraw(hwnd, bar);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  if (!IsWindow(hwnd) || pcv::controls::BarIndex(hwnd, bar) < 0) return 0;
  return pcv::controls::Of(hwnd, bar).pos;
}

void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  if (!IsWindow(hwnd) || pcv::controls::BarIndex(hwnd, bar) < 0) return;
  auto& b = pcv::controls::Of(hwnd, bar);
  b.min = minPos;
  b.max = maxPos;
  b.pos = std::clamp(b.pos, std::min(minPos, maxPos), std::max(minPos, maxPos));
  if (redraw) pcv::controls::Redraw(hwnd, bar);
}

void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  int lo = 0, hi = 0;
  if (IsWindow(hwnd) && pcv::controls::BarIndex(hwnd, bar) >= 0) {
    const auto& b = pcv::controls::Of(hwnd, bar);
    lo = b.min, hi = b.max;
  }
  if (minPos) *minPos = lo;
  if (maxPos) *maxPos = hi;
}

void ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOWNA : SW_HIDE);
    return;
  }
  if (bar == SB_HORZ || bar == SB_BOTH) pcv::controls::Of(hwnd, SB_HORZ).shown = show;
  if (bar == SB_VERT || bar == SB_BOTH) pcv::controls::Of(hwnd, SB_VERT).shown = show;
}

}  // namespace win16
