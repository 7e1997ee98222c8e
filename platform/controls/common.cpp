// What every control shares: system colours, a client DC on the screen,
// notifications and far strings.
#include <map>

#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::controls {

using namespace win16;

namespace {

// The Windows 3.1 default colour scheme.
constexpr COLORREF kDefaultColors[] = {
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
constexpr int kColorCount = sizeof kDefaultColors / sizeof kDefaultColors[0];

struct ColorState {
  std::map<int, HBRUSH> brushes;
};

}  // namespace

HDC ClientDc(HWND hwnd) {
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  RECT visible{origin.x, origin.y, static_cast<INT>(origin.x + client.right),
               static_cast<INT>(origin.y + client.bottom)};
  // An empty visible list would mean the whole screen: keep one empty rect.
  if (visible.right <= visible.left || visible.bottom <= visible.top) {
    visible = RECT{origin.x, origin.y, origin.x, static_cast<INT>(origin.y + 1)};
  }
  return gdi::CreateScreenDc(origin.x, origin.y, {visible});
}

void ReleaseClientDc(HDC hdc) {
  if (hdc) DeleteDC(hdc);
}

void Repaint(HWND hwnd) {
  if (IsWindow(hwnd) && IsWindowVisible(hwnd)) SendMessage(hwnd, WM_PAINT, 0, 0);
}

HBRUSH SysBrush(int index) {
  auto& s = Pc::current().state<ColorState>();
  auto it = s.brushes.find(index);
  if (it != s.brushes.end()) return it->second;
  HBRUSH b = CreateSolidBrush(GetSysColor(index));
  if (!b) b = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  s.brushes[index] = b;
  return b;
}

HBRUSH ControlBrush(HWND control, HDC hdc, WORD type) {
  HWND parent = GetParent(control);
  HBRUSH b = 0;
  if (parent) {
    b = static_cast<HBRUSH>(SendMessage(parent, WM_CTLCOLOR, hdc, MAKELONG(control, type)));
  }
  if (!b) {
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
    b = SysBrush(COLOR_WINDOW);
  }
  return b;
}

bool ReadFarString(FARPTR p, std::string* out) {
  out->clear();
  if (!p) return false;
  const WORD sel = SELECTOROF(p);
  const WORD off = OFFSETOF(p);
  for (uint32_t i = 0; off + i <= 0xFFFF; ++i) {
    const char* c = static_cast<const char*>(HostPtrOf(MAKELP(sel, static_cast<WORD>(off + i)), 1));
    if (!c) return false;
    if (!*c) return true;
    out->push_back(*c);
  }
  return false;
}

void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)),
              MAKELONG(control, code));
}

}  // namespace pcv::controls

namespace win16 {

COLORREF GetSysColor(int index) {
  if (index < 0 || index >= pcv::controls::kColorCount) return 0;
  return pcv::controls::kDefaultColors[index];
}

}  // namespace win16
