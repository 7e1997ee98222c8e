// STATIC: text, icons, frames and rectangles.  Window bytes: the font at 0
// and the icon at 2.
#include "platform/controls/internal.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/resource/resource.h"

namespace pcv::controls {

using namespace win16;

namespace {

constexpr int kFontWord = 0;
constexpr int kIconWord = 2;

void Paint(HWND h) {
  if (!IsWindowVisible(h)) return;
  HDC dc = ClientDc(h);
  if (!dc) return;
  if (HFONT f = GetWindowWord(h, kFontWord)) SelectObject(dc, f);
  RECT r{};
  GetClientRect(h, &r);
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  const DWORD kind = style & 0x0F;
  auto fill = [&](int color) { FillRect(dc, &r, SysBrush(color)); };
  auto frame = [&](int color) { FrameRect(dc, &r, SysBrush(color)); };
  switch (kind) {
    case SS_BLACKRECT: fill(COLOR_WINDOWFRAME); break;
    case SS_GRAYRECT: fill(COLOR_BACKGROUND); break;
    case SS_WHITERECT: fill(COLOR_WINDOW); break;
    case SS_BLACKFRAME: frame(COLOR_WINDOWFRAME); break;
    case SS_GRAYFRAME: frame(COLOR_BACKGROUND); break;
    case SS_WHITEFRAME: frame(COLOR_WINDOW); break;
    case SS_ICON: {
      FillRect(dc, &r, ControlBrush(h, dc, CTLCOLOR_STATIC));
      if (HICON icon = GetWindowWord(h, kIconWord)) DrawIcon(dc, 0, 0, icon);
      break;
    }
    default: {
      HBRUSH bg = ControlBrush(h, dc, CTLCOLOR_STATIC);
      if (kind != SS_SIMPLE) FillRect(dc, &r, bg);
      std::string text = WindowText(h);
      UINT fmt = DT_EXPANDTABS;
      if (kind == SS_CENTER) fmt |= DT_CENTER | DT_WORDBREAK;
      else if (kind == SS_RIGHT) fmt |= DT_RIGHT | DT_WORDBREAK;
      else if (kind == SS_LEFT) fmt |= DT_WORDBREAK;
      else fmt |= DT_SINGLELINE;
      if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
      if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      DrawText(dc, text.c_str(), static_cast<INT>(text.size()), &r, fmt);
      break;
    }
  }
  ReleaseClientDc(dc);
}

LRESULT StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  const DWORD kind = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & 0x0F;
  switch (msg) {
    case WM_CREATE:
      if (kind == SS_ICON) {
        // The text names the icon resource of the creating instance;
        // the control takes the icon's size.
        auto* cs = static_cast<CREATESTRUCT*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(CREATESTRUCT)));
        std::string name;
        if (cs && cs->lpszName && ReadFarString(cs->lpszName, &name) && !name.empty()) {
          if (HICON icon = LoadIcon(cs->hInstance, name.c_str())) {
            SetWindowWord(h, kIconWord, icon);
            SetWindowPos(h, 0, 0, 0, 32, 32, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          }
        }
      }
      return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT: TakePaint(h); Paint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_ENABLE: Paint(h); return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(h, msg, wParam, lParam);
      Paint(h);
      return r;
    }
    case WM_SETFONT:
      SetWindowWord(h, kFontWord, wParam);
      if (lParam) Paint(h);
      return 0;
    case WM_GETFONT: return GetWindowWord(h, kFontWord);
    case STM_SETICON: {
      const HICON old = GetWindowWord(h, kIconWord);
      SetWindowWord(h, kIconWord, wParam);
      Paint(h);
      return old;
    }
    case STM_GETICON: return GetWindowWord(h, kIconWord);
    default: break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace

void RegisterStatic() { RegisterControlClass("STATIC", StaticProc, 4, 0); }

}  // namespace pcv::controls
