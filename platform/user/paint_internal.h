// The painting manager's own state, shared by its parts.
#pragma once

#include <map>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/internal.h"
#include "platform/user/paint.h"

namespace pcv::user {

struct PaintWnd {
  gdi::Region update;     // client coordinates
  bool erase = false;     // WM_ERASEBKGND due before the next paint
  bool frame = false;     // WM_NCPAINT due
  bool internal = false;  // RDW_INTERNALPAINT: a WM_PAINT without a region
  bool active = false;    // the caption's colours, from WM_NCACTIVATE
  bool noRedraw = false;  // WM_SETREDRAW FALSE: nothing of it is drawn
  HDC ownDc = 0;          // CS_OWNDC
  RECT lastRect{};        // on the screen, when last told of a change
  bool lastShown = false;
  bool Pending() const { return !update.empty() || frame || internal; }
};

struct WindowDc {
  HWND hwnd = 0;
  bool window = false;  // a window DC (origin at the window's corner)
  bool cached = false;  // made for this GetDC, deleted by ReleaseDC
};

struct PaintState {
  std::map<HWND, PaintWnd> wnds;
  std::map<HDC, WindowDc> dcs;
  std::map<const WndClass*, HDC> classDcs;  // CS_CLASSDC
  bool desktopPainted = false;
};

PaintState& Paint();
PaintWnd& PaintOf(HWND h);
// What shows of a window on the screen (screen coordinates).
gdi::Region VisibleRegion(Wnd* w, bool whole, bool clipChildren);
// Adds to or takes from update regions (RDW_ flags), area in screen coordinates.
void ApplyUpdate(Wnd* w, const gdi::Region& area, UINT flags);
// Invalidates what shows of every window in a screen area; paints the
// desktop's part at once.
void ExposeScreen(const gdi::Region& area);
void PaintDesktop(const gdi::Region& area);
bool Redraw(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags);
// Sends a due WM_ERASEBKGND now, with a DC clipped to the update region.
void EraseNow(HWND h);
// A DC for the window (client or whole), clipped further to `clip` (screen
// coordinates) when given.
HDC MakeWindowDc(Wnd* w, bool whole, DWORD flags, const gdi::Region* clip);
void ReleaseWindowDcs(HWND h);
void RefreshOwnDcs(Wnd* w);
// WM_SETREDRAW: drawing of the window (and its children) stops; turned on
// again, the whole window is invalidated once.
void SetRedraw(HWND h, bool on);
// DefWindowProc's drawing of the frame.
void DrawFrame(HWND h);

}  // namespace pcv::user
