// Measuring list texts for a list box's horizontal extent.
#include <cstring>

#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"
#include "ui/common/ui_helpers.h"

namespace pcv::ui {

INT ListTextExtent(HWND control, WORD flags, INT* width, const char* text) {
  INT w = 0;
  if (text) {
    HDC dc = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (dc) {
      HFONT font = static_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0));
      HFONT light = 0;
      if (font && (flags & kControlLightFont)) {
        LOGFONT lf{};
        if (GetObject(font, sizeof lf, &lf)) {
          lf.lfWeight = FW_NORMAL;
          light = CreateFontIndirect(&lf);
        }
      }
      HGDIOBJ old = 0;
      if (light || font) old = SelectObject(dc, light ? light : font);
      TEXTMETRIC tm{};
      GetTextMetrics(dc, &tm);
      w = static_cast<INT>(
              LOWORD(GetTabbedTextExtent(dc, text, static_cast<INT>(std::strlen(text)), 0, nullptr))) +
          tm.tmAveCharWidth;
      if (old) SelectObject(dc, old);
      if (light) DeleteObject(light);
      DeleteDC(dc);
    }
  }
  if (width) *width = w;
  return w;
}

void WidenListExtent(HWND control, WORD flags, INT* widest, const char* text) {
  INT w = ListTextExtent(control, flags, nullptr, text);
  if (widest && w > *widest) {
    *widest = w;
    SendMessage(control, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(w), 0);
  }
}

}  // namespace pcv::ui
