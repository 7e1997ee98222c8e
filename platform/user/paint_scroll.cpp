// Scrolling the bits of a DC or a window's client area.
//
// The bits that move are those of the scroll rectangle that show (the DC's
// visible region); they land where they show inside the clip rectangle.
// Whatever of the scroll rectangle, or of the place it moved to, did not get
// bits that showed is left to be drawn again: the part uncovered, and the
// part whose source was hidden under another window.
#include "platform/user/paint_internal.h"

namespace pcv::user {
namespace {

using gdi::Combine;
using gdi::RectRegion;
using gdi::Region;

Region RectRgn(const RECT& r) {
  return RectRegion(r.left, r.top, r.right, r.bottom);
}

RECT Offset(RECT r, int dx, int dy) {
  r.left = static_cast<INT>(r.left + dx);
  r.right = static_cast<INT>(r.right + dx);
  r.top = static_cast<INT>(r.top + dy);
  r.bottom = static_cast<INT>(r.bottom + dy);
  return r;
}

}  // namespace
}  // namespace pcv::user

namespace win16 {

using namespace pcv::user;
using pcv::gdi::Combine;
using pcv::gdi::Region;

BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
              RECT* updateRect) {
  pcv::gdi::Dc* dc = pcv::gdi::FindDc(hdc);
  if (!dc) return FALSE;
  // Work in device coordinates: the DC's own rectangles are in them.
  const int ox = pcv::gdi::DevX(*dc, 0), oy = pcv::gdi::DevY(*dc, 0);
  Region vis;
  for (const RECT& r : pcv::gdi::ClipRects(*dc)) vis = Combine(vis, RectRgn(r), RGN_OR);
  const RECT all = vis.box();
  const RECT s = scroll ? Offset(*scroll, ox, oy) : all;
  const RECT c = clip ? Offset(*clip, ox, oy) : all;
  const Region source = Combine(RectRgn(s), vis, RGN_AND);
  Region landed = source;
  landed.offset(dx, dy);
  landed = Combine(Combine(landed, RectRgn(c), RGN_AND), vis, RGN_AND);
  if (!landed.empty()) {
    // Through a copy, so that no rectangle overwrites the source of another.
    const RECT box = landed.box();
    const int w = box.right - box.left, h = box.bottom - box.top;
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP bm = CreateCompatibleBitmap(hdc, w, h);
    HGDIOBJ old = SelectObject(mem, bm);
    BitBlt(mem, 0, 0, w, h, hdc, box.left - dx - ox, box.top - dy - oy, SRCCOPY);
    for (const RECT& r : landed.rects) {
      BitBlt(hdc, r.left - ox, r.top - oy, r.right - r.left, r.bottom - r.top, mem,
             r.left - box.left, r.top - box.top, SRCCOPY);
    }
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
  }
  Region left = Combine(RectRgn(s), RectRgn(Offset(s, dx, dy)), RGN_OR);
  left = Combine(Combine(left, RectRgn(c), RGN_AND), landed, RGN_DIFF);
  left.offset(-ox, -oy);
  if (update) {
    if (pcv::gdi::Object* o = pcv::gdi::FindObject(update, pcv::gdi::kTypeRegion)) o->region = left;
  }
  if (updateRect) *updateRect = left.box();
  return TRUE;
}

void ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  Wnd* w = FindWnd(hwnd);
  if (!w || (!dx && !dy)) return;
  const BOOL caretHidden = HideCaret(hwnd);
  RECT client;
  GetClientRect(hwnd, &client);
  const RECT s = scroll ? *scroll : client;
  const RECT c = clip ? *clip : client;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  HDC dc = GetDC(hwnd);
  ScrollDC(dc, dx, dy, &s, &c, rgn, nullptr);
  ReleaseDC(hwnd, dc);
  // What waited to be drawn inside the scrolled area moves with its bits.
  PaintWnd& pw = PaintOf(hwnd);
  const Region area = Combine(RectRgn(s), RectRgn(c), RGN_AND);
  Region moving = Combine(pw.update, area, RGN_AND);
  moving.offset(dx, dy);
  pw.update =
      Combine(Combine(pw.update, area, RGN_DIFF), Combine(moving, RectRgn(c), RGN_AND), RGN_OR);
  InvalidateRgn(hwnd, rgn, TRUE);
  DeleteObject(rgn);
  if (!scroll && (w = FindWnd(hwnd))) {
    // The children go with the bits; a parent that clips them did not move
    // their pixels, so they are drawn again.
    const bool clipped = (w->style & WS_CLIPCHILDREN) != 0;
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) {
      Wnd* kid = FindWnd(k);
      if (!kid) continue;
      SetWindowPos(k, 0, kid->rect.left + dx, kid->rect.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      if (clipped)
        RedrawWindow(k, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
  }
  if (caretHidden) ShowCaret(hwnd);
}

}  // namespace win16
