// What every control shares: system-colour brushes, window DCs,
// notifications and far strings.
#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::controls {

using namespace win16;

HDC ClientDc(HWND hwnd) {
  return GetDC(hwnd);
}

void ReleaseClientDc(HDC hdc) {
  if (hdc) ReleaseDC(WindowFromDC(hdc), hdc);
}

void Repaint(HWND hwnd) {
  if (IsWindow(hwnd) && IsWindowVisible(hwnd)) SendMessage(hwnd, WM_PAINT, 0, 0);
}

void TakePaint(HWND hwnd) {
  PAINTSTRUCT ps;
  BeginPaint(hwnd, &ps);
  EndPaint(hwnd, &ps);
}

HBRUSH SysBrush(int index) {
  HBRUSH b = user::SysColorBrush(index);
  return b ? b : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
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

void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)),
              MAKELONG(control, code));
}

}  // namespace pcv::controls
