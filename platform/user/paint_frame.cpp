// The non-client area as DefWindowProc draws it (Windows 3.1 frames,
// captions and boxes, the boxes being pictures of our own), the default
// painting messages, system colours and system metrics.
#include <array>
#include <cstring>

#include "platform/display/display.h"
#include "platform/kernel/far_string.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/paint_internal.h"

namespace pcv::user {

namespace {

// The Windows 3.1 default colour scheme.
constexpr std::array<COLORREF, COLOR_ENDCOLORS + 1> kDefaultColors = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(192, 192, 192),  // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_INACTIVECAPTION
    RGB(255, 255, 255),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(255, 255, 255),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
};

struct Colors {
  std::array<COLORREF, COLOR_ENDCOLORS + 1> value = kDefaultColors;
  std::array<HBRUSH, COLOR_ENDCOLORS + 1> brush{};
};

Colors& ColorState() {
  return Pc::current().state<Colors>();
}

void Fill(HDC dc, int l, int t, int r, int b, int color) {
  if (l >= r || t >= b) return;
  const RECT rc{static_cast<INT>(l), static_cast<INT>(t), static_cast<INT>(r), static_cast<INT>(b)};
  FillRect(dc, &rc, SysColorBrush(color));
}

void Frame(HDC dc, int l, int t, int r, int b, int color) {
  Fill(dc, l, t, r, t + 1, color);
  Fill(dc, l, b - 1, r, b, color);
  Fill(dc, l, t, l + 1, b, color);
  Fill(dc, r - 1, t, r, b, color);
}

// The system-menu box: a bar across the middle on the button face.
void SysMenuBox(HDC dc, const RECT& b) {
  Fill(dc, b.left, b.top, b.right, b.bottom, COLOR_BTNFACE);
  const int mid = (b.top + b.bottom) / 2;
  Frame(dc, b.left + 3, mid - 2, b.right - 3, mid + 2, COLOR_WINDOWFRAME);
  Fill(dc, b.left + 4, mid - 1, b.right - 4, mid + 1, COLOR_BTNHIGHLIGHT);
  Fill(dc, b.left + 4, mid + 2, b.right - 2, mid + 3, COLOR_BTNSHADOW);
}

// A raised button with a triangle: up (+1), down (-1).
void Triangle(HDC dc, int cx, int tipY, int dir, int rows) {
  for (int i = 0; i < rows; ++i)
    Fill(dc, cx - i, tipY + dir * i, cx + i + 1, tipY + dir * i + 1, COLOR_BTNTEXT);
}

void SizeBox(HDC dc, const RECT& b, int kind) {  // 1 up, -1 down, 0 both (restore)
  Fill(dc, b.left, b.top, b.right, b.bottom, COLOR_BTNFACE);
  Fill(dc, b.left, b.top, b.right - 1, b.top + 1, COLOR_BTNHIGHLIGHT);
  Fill(dc, b.left, b.top, b.left + 1, b.bottom - 1, COLOR_BTNHIGHLIGHT);
  Fill(dc, b.left, b.bottom - 1, b.right, b.bottom, COLOR_BTNSHADOW);
  Fill(dc, b.right - 1, b.top, b.right, b.bottom, COLOR_BTNSHADOW);
  Fill(dc, b.left + 1, b.bottom - 2, b.right - 1, b.bottom - 1, COLOR_BTNSHADOW);
  Fill(dc, b.right - 2, b.top + 1, b.right - 1, b.bottom - 1, COLOR_BTNSHADOW);
  const int cx = (b.left + b.right - 1) / 2, h = b.bottom - b.top;
  if (kind > 0) Triangle(dc, cx, b.top + h / 2 - 2, 1, 4);
  if (kind < 0) Triangle(dc, cx, b.top + h / 2 + 1, -1, 4);
  if (kind == 0) {
    Triangle(dc, cx, b.top + 3, 1, 4);
    Triangle(dc, cx, b.bottom - 5, -1, 4);
  }
}

LRESULT CtlColor(HDC dc, WORD type) {
  if (type == CTLCOLOR_SCROLLBAR) {
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    return SysColorBrush(COLOR_SCROLLBAR);
  }
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  return SysColorBrush(COLOR_WINDOW);
}

bool PaintDefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return false;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      *result = 0;
      return true;
    }
    case WM_ERASEBKGND: {
      HBRUSH br = w->cls->background;
      *result = 0;
      if (!br || !wParam) return true;
      // COLOR_x + 1 stands for the system colour's brush.
      if (br <= COLOR_ENDCOLORS + 1) br = SysColorBrush(br - 1);
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(static_cast<HDC>(wParam), &rc, br);
      *result = 1;
      return true;
    }
    case WM_NCPAINT:
      DrawFrame(hwnd);
      *result = 0;
      return true;
    case WM_SETREDRAW:
      SetRedraw(hwnd, wParam != 0);
      *result = 0;
      return true;
    case WM_NCACTIVATE:
      PaintOf(hwnd).active = wParam != 0;
      DrawFrame(hwnd);
      *result = TRUE;
      return true;
    case WM_SETTEXT: {
      w->text = pcv::FarStringOr(static_cast<FARPTR>(lParam));
      if ((w->style & WS_CAPTION) == WS_CAPTION) DrawFrame(hwnd);
      *result = TRUE;
      return true;
    }
    case WM_CTLCOLOR:
      *result = CtlColor(static_cast<HDC>(wParam), HIWORD(static_cast<DWORD>(lParam)));
      return true;
    default:
      return false;
  }
}

void Install() {
  AddDefWindowProcExtension(PaintDefProc);
}
const StartRegistration kRegistration(Install);

}  // namespace

HBRUSH SysColorBrush(int index) {
  if (index < 0 || index > COLOR_ENDCOLORS) return 0;
  Colors& c = ColorState();
  if (!c.brush[index]) c.brush[index] = CreateSolidBrush(c.value[index]);
  return c.brush[index];
}

struct MenuBarPainterState {
  MenuBarPainter painter = nullptr;
};
MenuBarPainter& MenuBarPainterSlot() { return Pc::current().state<MenuBarPainterState>().painter; }

void SetMenuBarPainter(MenuBarPainter painter) { MenuBarPainterSlot() = painter; }

struct ScrollBarPainterState {
  WindowScrollBarPainter painter = nullptr;
};
void SetWindowScrollBarPainter(WindowScrollBarPainter painter) {
  Pc::current().state<ScrollBarPainterState>().painter = painter;
}

bool FrameActive(HWND hwnd) {
  auto& wnds = Paint().wnds;
  auto it = wnds.find(hwnd);
  return it != wnds.end() && it->second.active;
}

void DrawFrame(HWND h) {
  Wnd* w = FindWnd(h);
  if (!w || w->destroying || !IsWindowVisible(h) || h == State().desktop) return;
  const RECT sr = ScreenRect(w);
  const int W = sr.right - sr.left, H = sr.bottom - sr.top;
  const DWORD st = w->style, ex = w->exStyle;
  const bool active = FrameActive(h);
  HDC dc = GetWindowDC(h);
  if (!dc) return;
  int f = 0;
  const bool dlg = (ex & WS_EX_DLGMODALFRAME) || ((st & WS_DLGFRAME) && !(st & WS_BORDER));
  if (dlg || (st & WS_THICKFRAME)) {
    f = GetSystemMetrics(dlg ? SM_CXDLGFRAME : SM_CXFRAME);
    const int ring = dlg ? (active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION)
                         : (active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
    Frame(dc, 0, 0, W, H, COLOR_WINDOWFRAME);
    Fill(dc, 1, 1, W - 1, f - 1, ring);
    Fill(dc, 1, H - f + 1, W - 1, H - 1, ring);
    Fill(dc, 1, f - 1, f - 1, H - f + 1, ring);
    Fill(dc, W - f + 1, f - 1, W - 1, H - f + 1, ring);
    Frame(dc, f - 1, f - 1, W - f + 1, H - f + 1, COLOR_WINDOWFRAME);
    if (!dlg) {
      // The notches where the corners' sizing areas end.
      const int n = GetSystemMetrics(SM_CYCAPTION) + f - 1;
      Fill(dc, 0, n, f, n + 1, COLOR_WINDOWFRAME);
      Fill(dc, W - f, n, W, n + 1, COLOR_WINDOWFRAME);
      Fill(dc, 0, H - n - 1, f, H - n, COLOR_WINDOWFRAME);
      Fill(dc, W - f, H - n - 1, W, H - n, COLOR_WINDOWFRAME);
      Fill(dc, n, 0, n + 1, f, COLOR_WINDOWFRAME);
      Fill(dc, n, H - f, n + 1, H, COLOR_WINDOWFRAME);
      Fill(dc, W - n - 1, 0, W - n, f, COLOR_WINDOWFRAME);
      Fill(dc, W - n - 1, H - f, W - n, H, COLOR_WINDOWFRAME);
    }
  } else if (st & WS_BORDER) {
    f = 1;
    Frame(dc, 0, 0, W, H, COLOR_WINDOWFRAME);
  }
  int below = f;
  if ((st & WS_CAPTION) == WS_CAPTION) {
    const int cy = GetSystemMetrics(SM_CYCAPTION), box = GetSystemMetrics(SM_CXSIZE);
    const int top = f > 0 ? f - 1 : 0;
    Frame(dc, top, top, W - top, top + cy, COLOR_WINDOWFRAME);
    RECT in{static_cast<INT>(top + 1), static_cast<INT>(top + 1), static_cast<INT>(W - top - 1),
            static_cast<INT>(top + cy - 1)};
    Fill(dc, in.left, in.top, in.right, in.bottom,
         active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    RECT text = in;
    if (st & WS_SYSMENU) {
      SysMenuBox(dc, RECT{in.left, in.top, static_cast<INT>(in.left + box), in.bottom});
      Fill(dc, in.left + box, in.top, in.left + box + 1, in.bottom, COLOR_WINDOWFRAME);
      text.left = static_cast<INT>(in.left + box + 1);
    }
    if (st & WS_MAXIMIZEBOX) {
      SizeBox(dc, RECT{static_cast<INT>(text.right - box), in.top, text.right, in.bottom},
              (st & WS_MAXIMIZE) ? 0 : 1);
      Fill(dc, text.right - box - 1, in.top, text.right - box, in.bottom, COLOR_WINDOWFRAME);
      text.right = static_cast<INT>(text.right - box - 1);
    }
    if (st & WS_MINIMIZEBOX) {
      SizeBox(dc, RECT{static_cast<INT>(text.right - box), in.top, text.right, in.bottom}, -1);
      Fill(dc, text.right - box - 1, in.top, text.right - box, in.bottom, COLOR_WINDOWFRAME);
      text.right = static_cast<INT>(text.right - box - 1);
    }
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    DrawText(dc, w->text.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    below = top + cy;
  }
  if (!(st & WS_CHILD) && w->id) {
    // The menu bar's place; the menu manager draws the items on it.
    const int cy = GetSystemMetrics(SM_CYMENU);
    Fill(dc, f, below, W - f, below + cy - 1, COLOR_MENU);
    Fill(dc, f, below + cy - 1, W - f, below + cy, COLOR_WINDOWFRAME);
    if (MenuBarPainter p = MenuBarPainterSlot()) {
      p(h, dc, RECT{static_cast<INT>(f), static_cast<INT>(below), static_cast<INT>(W - f), static_cast<INT>(below + cy - 1)});
    }
  }
  if (st & (WS_VSCROLL | WS_HSCROLL)) {
    if (WindowScrollBarPainter p = Pc::current().state<ScrollBarPainterState>().painter) {
      // The client rectangle is kept in the parent's coordinates, as the window's.
      const RECT c{static_cast<INT>(w->client.left - w->rect.left),
                   static_cast<INT>(w->client.top - w->rect.top),
                   static_cast<INT>(w->client.right - w->rect.left),
                   static_cast<INT>(w->client.bottom - w->rect.top)};
      p(h, dc, c);
    }
  }
  ReleaseDC(h, dc);
}

}  // namespace pcv::user

namespace win16 {

using namespace pcv::user;

COLORREF GetSysColor(int index) {
  if (index < 0 || index > COLOR_ENDCOLORS) return 0;
  return ColorState().value[index];
}

void SetSysColors(int count, const int* indices, const COLORREF* colors) {
  if (count <= 0 || !indices || !colors) return;
  Colors& c = ColorState();
  for (int i = 0; i < count; ++i) {
    const int k = indices[i];
    if (k < 0 || k > COLOR_ENDCOLORS) continue;
    c.value[k] = colors[i] & 0xFFFFFF;
    if (c.brush[k]) {
      DeleteObject(c.brush[k]);
      c.brush[k] = 0;
    }
  }
  std::vector<HWND> tops = FindWnd(State().desktop)->children;
  for (HWND t : tops)
    if (FindWnd(t)) SendMessage(t, WM_SYSCOLORCHANGE, 0, 0);
  InvalidateRect(0, nullptr, TRUE);
}

int GetSystemMetrics(int index) {
  Wnd* d = FindWnd(State().desktop);
  // Large fonts (120 dpi) grow what holds text: captions, menus, scroll bars.
  const bool large = pcv::display::LogPixels() >= 120;
  const int caption = large ? 24 : 20;
  const int scroll = large ? 21 : 17;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return d->rect.right;
    case SM_CYSCREEN:
      return d->rect.bottom;
    case SM_CYFULLSCREEN:
      return d->rect.bottom - caption + 1;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return scroll;
    case SM_CYCAPTION:
      return caption;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return caption - 2;  // the boxes fill the caption inside its lines
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CYMENU:
      return large ? 22 : 18;
    case SM_MOUSEPRESENT:
      return 1;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return large ? 124 : 100;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      return caption + 7;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
      return large ? 80 : 64;
    case SM_CMOUSEBUTTONS:
      return 3;
    default:
      return 0;
  }
}

}  // namespace win16
