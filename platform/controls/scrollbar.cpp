// SCROLLBAR controls and the scroll-bar values of windows with WS_HSCROLL
// or WS_VSCROLL.  Positions are clamped to the range.
#include <algorithm>
#include <map>
#include <utility>

#include "platform/controls/internal.h"
#include "platform/gdi/gdi.h"
#include "platform/pc/pc.h"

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
    const int at = thick + track * (b.pos - b.min) / (b.max - b.min);
    RECT thumb = v ? RECT{0, static_cast<INT>(at), r.right, static_cast<INT>(at + thick)}
                   : RECT{static_cast<INT>(at), 0, static_cast<INT>(at + thick), r.bottom};
    FillRect(dc, &thumb, SysBrush(COLOR_BTNFACE));
    FrameRect(dc, &thumb, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  ReleaseClientDc(dc);
}

// Clicks on the control: the arrows step a line, the track a page; the
// parent gets WM_HSCROLL/WM_VSCROLL with the control in the high word.
void Clicked(HWND h, int x, int y) {
  RECT r{};
  GetClientRect(h, &r);
  const bool v = Vertical(h);
  const int at = v ? y : x, len = v ? r.bottom : r.right, thick = v ? r.right : r.bottom;
  WORD code;
  if (at < thick) code = SB_LINEUP;
  else if (at >= len - thick) code = SB_LINEDOWN;
  else {
    const Bar& b = Of(h, SB_CTL);
    const int track = std::max(1, len - 3 * thick);
    const int thumb = thick + (b.max > b.min ? track * (b.pos - b.min) / (b.max - b.min) : 0);
    code = at < thumb ? SB_PAGEUP : SB_PAGEDOWN;
  }
  HWND parent = GetParent(h);
  const UINT msg = v ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(parent, msg, code, MAKELONG(static_cast<WORD>(Of(h, SB_CTL).pos), h));
  SendMessage(parent, msg, SB_ENDSCROLL, MAKELONG(static_cast<WORD>(Of(h, SB_CTL).pos), h));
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
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_PAINT: TakePaint(h); Paint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      Clicked(h, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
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

}  // namespace

void RegisterScrollBar() { RegisterControlClass("SCROLLBAR", ScrollBarProc, 0, CS_DBLCLKS); }

}  // namespace pcv::controls

namespace win16 {

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  if (!IsWindow(hwnd) || pcv::controls::BarIndex(hwnd, bar) < 0) return 0;
  auto& b = pcv::controls::Of(hwnd, bar);
  const int old = b.pos;
  b.pos = std::clamp(pos, std::min(b.min, b.max), std::max(b.min, b.max));
  if (redraw && bar == SB_CTL) pcv::controls::Paint(hwnd);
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
  if (redraw && bar == SB_CTL) pcv::controls::Paint(hwnd);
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
