// The standard control classes, registered as USER starts on each PC.
#include "platform/controls/internal.h"
#include "platform/gdi/gdi.h"
#include "platform/resource/resource.h"

namespace pcv::controls {

using namespace win16;

std::string WindowText(HWND h) {
  const int n = GetWindowTextLength(h);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  const int got = GetWindowText(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return s;
}

void OffsetBy(RECT* r, int dx, int dy) {
  r->left = static_cast<INT>(r->left + dx);
  r->right = static_cast<INT>(r->right + dx);
  r->top = static_cast<INT>(r->top + dy);
  r->bottom = static_cast<INT>(r->bottom + dy);
}

ControlPaint::ControlPaint(HWND h, HFONT font, int ctlColor) {
  if (!IsWindowVisible(h)) return;
  dc = ClientDc(h);
  if (!dc) return;
  if (font) SelectObject(dc, font);
  GetClientRect(h, &rect);
  if (ctlColor >= 0) {
    brush = ControlBrush(h, dc, static_cast<WORD>(ctlColor));
    FillRect(dc, &rect, brush);
  }
}

ControlPaint::~ControlPaint() { ReleaseClientDc(dc); }

int FontHeight(HWND h, HFONT font) {
  HDC dc = ClientDc(h);
  if (font) SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  ReleaseClientDc(dc);
  return tm.tmHeight > 0 ? tm.tmHeight : 16;
}

void RegisterControlClass(const char* name, WNDPROC proc, int wndExtra, UINT style) {
  WNDCLASS wc{};
  wc.style = static_cast<UINT>(style | CS_GLOBALCLASS);
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = wndExtra;
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

namespace {

void RegisterAll() {
  RegisterButton();
  RegisterEdit();
  RegisterStatic();
  RegisterListBox();
  RegisterComboBox();
  RegisterScrollBar();
}

const user::StartRegistration kRegistration(RegisterAll);

}  // namespace

}  // namespace pcv::controls

#include <strings.h>

namespace pcv::controls {

bool SameClassName(win16::HWND h, const char* name) {
  char buf[64] = "";
  win16::GetClassName(h, buf, sizeof buf);
  return strcasecmp(buf, name) == 0;
}

}  // namespace pcv::controls
