// Window DCs: GetDC, GetWindowDC, GetDCEx, ReleaseDC, BeginPaint and
// EndPaint.  A common DC is made for each GetDC and goes with ReleaseDC,
// so every GetDC starts from the default attributes; CS_OWNDC and
// CS_CLASSDC DCs live with their window or class and keep theirs.
#include <cstring>

#include "platform/user/paint_internal.h"

namespace pcv::user {

using gdi::Combine;
using gdi::Region;

namespace {

std::vector<RECT> VisibleList(const Region& r) {
  // An empty list means the whole screen to GDI: one empty rectangle.
  if (r.empty())
    return {
        RECT{0, 0, 0, 0}
    };
  return r.rects;
}

POINT OriginOf(Wnd* w, bool whole) {
  if (!whole) return ClientOrigin(w);
  const RECT r = ScreenRect(w);
  return POINT{r.left, r.top};
}

Region VisibleFor(Wnd* w, bool whole, DWORD flags) {
  const bool clipChildren = (w->style & WS_CLIPCHILDREN) || (flags & DCX_CLIPCHILDREN);
  Wnd* parent = FindWnd(w->parent);
  // CS_PARENTDC: the parent's client area is the limit, not the child's.
  if (!whole && parent && (w->style & WS_CHILD) &&
      ((w->cls->style & CS_PARENTDC) || (flags & DCX_PARENTCLIP))) {
    if (!IsWindowVisible(w->handle)) return {};
    return VisibleRegion(parent, false, false);
  }
  return VisibleRegion(w, whole, clipChildren);
}

}  // namespace

HDC MakeWindowDc(Wnd* w, bool whole, DWORD flags, const Region* clip) {
  PaintState& ps = Paint();
  UserState& s = State();
  if (w->handle == s.desktop) {
    const HDC dc = gdi::CreateScreenDc(0, 0, clip ? VisibleList(*clip) : std::vector<RECT>{});
    if (dc) ps.dcs[dc] = WindowDc{w->handle, whole, true};
    return dc;
  }
  const POINT o = OriginOf(w, whole);
  Region vis = VisibleFor(w, whole, flags);
  if (clip) vis = Combine(vis, *clip, RGN_AND);
  HDC dc = 0;
  const bool own = !whole && !(flags & DCX_CACHE) && (w->cls->style & (CS_OWNDC | CS_CLASSDC));
  if (own) {
    HDC& slot = (w->cls->style & CS_OWNDC) ? PaintOf(w->handle).ownDc : ps.classDcs[w->cls];
    if (!slot || !gdi::FindDc(slot)) {
      slot = gdi::CreateScreenDc(o.x, o.y, VisibleList(vis));
    } else {
      gdi::SetDcOrigin(slot, o.x, o.y);
      gdi::SetDcVisible(slot, VisibleList(vis));
    }
    dc = slot;
    if (dc) ps.dcs[dc] = WindowDc{w->handle, false, false};
    return dc;
  }
  dc = gdi::CreateScreenDc(o.x, o.y, VisibleList(vis));
  if (dc) ps.dcs[dc] = WindowDc{w->handle, whole, true};
  return dc;
}

void ReleaseWindowDcs(HWND h) {
  PaintState& ps = Paint();
  for (auto it = ps.dcs.begin(); it != ps.dcs.end();) {
    if (it->second.hwnd != h) {
      ++it;
      continue;
    }
    Wnd* w = FindWnd(h);
    const bool classDc = w && !it->second.cached && (w->cls->style & CS_CLASSDC);
    if (!classDc) DeleteDC(it->first);
    it = ps.dcs.erase(it);
  }
  if (auto p = ps.wnds.find(h); p != ps.wnds.end()) p->second.ownDc = 0;
}

void RefreshOwnDcs(Wnd* w) {
  auto it = Paint().wnds.find(w->handle);
  if (it != Paint().wnds.end() && it->second.ownDc) {
    const POINT o = ClientOrigin(w);
    gdi::SetDcOrigin(it->second.ownDc, o.x, o.y);
    gdi::SetDcVisible(it->second.ownDc, VisibleList(VisibleFor(w, false, 0)));
  }
  for (HWND k : w->children)
    if (Wnd* c = FindWnd(k)) RefreshOwnDcs(c);
}

}  // namespace pcv::user

namespace win16 {

using namespace pcv::user;

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  Wnd* w = FindWnd(hwnd ? hwnd : State().desktop);
  if (!w) return 0;
  constexpr DWORD kExclude = 0x40, kIntersect = 0x80;
  if (clip && (flags & (kExclude | kIntersect))) {
    pcv::gdi::Object* o = pcv::gdi::FindObject(clip, pcv::gdi::kTypeRegion);
    if (!o) return 0;
    // The region is in the DC's own coordinates.
    const bool whole = flags & DCX_WINDOW;
    POINT org = whole ? POINT{ScreenRect(w).left, ScreenRect(w).top} : ClientOrigin(w);
    Region r = o->region;
    r.offset(org.x, org.y);
    if (flags & kExclude) r = Combine(VisibleRegion(w, whole, true), r, RGN_DIFF);
    return MakeWindowDc(w, whole, flags, &r);
  }
  return MakeWindowDc(w, flags & DCX_WINDOW, flags, nullptr);
}

HDC GetDC(HWND hwnd) {
  return GetDCEx(hwnd, 0, 0);
}

HDC GetWindowDC(HWND hwnd) {
  return GetDCEx(hwnd, 0, DCX_WINDOW);
}

int ReleaseDC(HWND, HDC hdc) {
  PaintState& ps = Paint();
  auto it = ps.dcs.find(hdc);
  if (it == ps.dcs.end()) return 0;
  if (it->second.cached) {
    DeleteDC(hdc);
    ps.dcs.erase(it);
  } else if (Wnd* w = FindWnd(it->second.hwnd)) {
    // A window's own DC goes back to all of its client area.
    RefreshOwnDcs(w);
  }
  return 1;
}

HWND WindowFromDC(HDC hdc) {
  auto& dcs = Paint().dcs;
  auto it = dcs.find(hdc);
  return it == dcs.end() ? 0 : it->second.hwnd;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!ps || !FindWnd(hwnd)) return 0;
  std::memset(ps, 0, sizeof *ps);
  if (PaintOf(hwnd).frame) {
    PaintOf(hwnd).frame = false;
    SendMessage(hwnd, WM_NCPAINT, 1, 0);
  }
  Wnd* w = FindWnd(hwnd);
  if (!w) return 0;
  PaintWnd& pw = PaintOf(hwnd);
  Region update = pw.update;
  const bool erase = pw.erase;
  pw.update = {};
  pw.erase = pw.internal = false;
  const RECT box = update.box();
  const POINT o = ClientOrigin(w);
  update.offset(o.x, o.y);
  const HDC dc = MakeWindowDc(w, false, 0, &update);
  ps->hdc = dc;
  ps->rcPaint = box;
  if (erase) {
    const LRESULT erased = SendMessage(hwnd, WM_ERASEBKGND, dc, 0);
    ps->fErase = erased ? FALSE : TRUE;
  }
  return dc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps) ReleaseDC(hwnd, ps->hdc);
}

}  // namespace win16
