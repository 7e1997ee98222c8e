// The painting manager: update regions per window, WM_PAINT as the lowest
// message of a queue, window DCs clipped to what shows of the window, and
// the erasing of backgrounds.
//
// Update regions are kept in client coordinates of their window; a window's
// frame needing a repaint is a flag (the frame is always drawn whole).
// Visible regions are worked out anew for each DC from the window tree: the
// window's rectangle cut to every ancestor's client area, less the
// siblings above it (always for top-level windows, otherwise for styles
// with WS_CLIPSIBLINGS) and, for WS_CLIPCHILDREN, less its own children.
#include <algorithm>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/paint_internal.h"

namespace pcv::user {

using gdi::Combine;
using gdi::RectRegion;
using gdi::Region;

namespace {

Region RectRgn(const RECT& r) {
  return RectRegion(r.left, r.top, r.right, r.bottom);
}

// A window's rectangle (or client rectangle) as a region, cut to the
// window's shape when a library shapes windows.
Region WindowRgn(Wnd* w, const RECT& r, bool client) {
  const auto hook = State().shapeHooks.windowRegion;
  if (!hook) return RectRgn(r);
  const HRGN h = CreateRectRgn(r.left, r.top, r.right, r.bottom);
  if (!h) return RectRgn(r);
  hook(w->handle, h, client ? TRUE : FALSE);
  const gdi::Object* o = gdi::FindObject(h, gdi::kTypeRegion);
  Region out = o ? o->region : RectRgn(r);
  DeleteObject(h);
  return out;
}

RECT ClientScreen(Wnd* w) {
  const POINT o = ClientOrigin(w);
  return RECT{o.x, o.y, static_cast<INT>(o.x + w->client.right - w->client.left),
              static_cast<INT>(o.y + w->client.bottom - w->client.top)};
}

// A window or an ancestor of it with drawing turned off.
bool Suspended(Wnd* w) {
  auto& wnds = Paint().wnds;
  for (; w; w = FindWnd(w->parent)) {
    auto it = wnds.find(w->handle);
    if (it != wnds.end() && it->second.noRedraw) return true;
  }
  return false;
}

bool Shown(Wnd* w) {
  return w && !w->destroying && IsWindowVisible(w->handle) && !Suspended(w);
}

void Wake(Wnd* w) {
  if (w && w->task) WakeQueue(w->task);
}

}  // namespace

PaintState& Paint() {
  return Pc::current().state<PaintState>();
}

PaintWnd& PaintOf(HWND h) {
  return Paint().wnds[h];
}

Region VisibleRegion(Wnd* w, bool whole, bool clipChildren) {
  UserState& s = State();
  if (w->handle == s.desktop) return RectRgn(w->rect);
  if (!Shown(w)) return {};
  Region r = WindowRgn(w, whole ? ScreenRect(w) : ClientScreen(w), !whole);
  for (Wnd* c = w; c && c->handle != s.desktop; c = FindWnd(c->parent)) {
    Wnd* p = FindWnd(c->parent);
    if (!p) break;
    r = Combine(r, p->handle == s.desktop ? RectRgn(ClientScreen(p)) : WindowRgn(p, ClientScreen(p), true),
                RGN_AND);
    const bool clipSiblings = p->handle == s.desktop || (c->style & WS_CLIPSIBLINGS);
    if (!clipSiblings) continue;
    for (HWND sib : p->children) {
      if (sib == c->handle) break;  // the rest lie below
      Wnd* o = FindWnd(sib);
      if (o && !o->destroying && (o->style & WS_VISIBLE))
        r = Combine(r, WindowRgn(o, ScreenRect(o), false), RGN_DIFF);
    }
  }
  if (clipChildren) {
    for (HWND k : w->children) {
      Wnd* o = FindWnd(k);
      if (o && !o->destroying && (o->style & WS_VISIBLE))
        r = Combine(r, WindowRgn(o, ScreenRect(o), false), RGN_DIFF);
    }
  }
  return r;
}

void ApplyUpdate(Wnd* w, const Region& area, UINT flags) {
  if (!Shown(w)) return;
  const RECT cs = ClientScreen(w);
  Region clientPart = Combine(area, RectRgn(cs), RGN_AND);
  const bool touchesFrame =
      !Combine(Combine(area, RectRgn(ScreenRect(w)), RGN_AND), RectRgn(cs), RGN_DIFF).empty();
  clientPart.offset(-cs.left, -cs.top);
  PaintWnd& pw = PaintOf(w->handle);
  if (flags & RDW_INVALIDATE) {
    const bool had = pw.Pending();
    if (!clientPart.empty()) {
      pw.update = Combine(pw.update, clientPart, RGN_OR);
      if (flags & RDW_ERASE) pw.erase = true;
    }
    if ((flags & RDW_FRAME) && touchesFrame) pw.frame = true;
    if (!had && pw.Pending()) Wake(w);
  }
  if (flags & RDW_INTERNALPAINT) {
    pw.internal = true;
    Wake(w);
  }
  if (flags & RDW_VALIDATE) {
    pw.update = Combine(pw.update, clientPart, RGN_DIFF);
    if (pw.update.empty()) pw.erase = false;
    if (flags & RDW_NOFRAME) pw.frame = false;  // suppresses a pending WM_NCPAINT
  }
  if (flags & RDW_NOINTERNALPAINT) pw.internal = false;
  if (flags & RDW_NOERASE) pw.erase = false;
  const bool children =
      (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (!children) return;
  // A parent drawn over its children leaves them, frames and all, to be
  // drawn again.
  const UINT childFlags = (flags & RDW_INVALIDATE) ? (flags | RDW_FRAME) : flags;
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) {
    Wnd* c = FindWnd(k);
    if (!c) continue;
    Region part = Combine(area, RectRgn(ScreenRect(c)), RGN_AND);
    if (!part.empty()) ApplyUpdate(c, part, childFlags & ~RDW_INTERNALPAINT);
  }
}

void PaintDesktop(const Region& area) {
  UserState& s = State();
  Region part = Combine(area, VisibleRegion(FindWnd(s.desktop), true, true), RGN_AND);
  if (part.empty()) return;
  HDC dc = gdi::CreateScreenDc(0, 0, part.rects);
  const RECT all = FindWnd(s.desktop)->rect;
  FillRect(dc, &all, SysColorBrush(COLOR_BACKGROUND));
  DeleteDC(dc);
}

void ExposeScreen(const Region& area) {
  if (area.empty()) return;
  UserState& s = State();
  // Each window gets the part of the area that shows of it (children cut
  // out: they get their own parts).
  std::vector<HWND> order;
  std::vector<HWND> stack{s.desktop};
  while (!stack.empty()) {
    HWND h = stack.back();
    stack.pop_back();
    order.push_back(h);
    if (Wnd* w = FindWnd(h)) {
      for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
    }
  }
  for (HWND h : order) {
    Wnd* w = FindWnd(h);
    if (!w || h == s.desktop || !Shown(w)) continue;
    Region part = Combine(area, VisibleRegion(w, true, true), RGN_AND);
    if (!part.empty())
      ApplyUpdate(w, part, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_NOCHILDREN);
  }
  PaintDesktop(area);
}

namespace {

void Remember(Wnd* w) {
  PaintWnd& pw = PaintOf(w->handle);
  pw.lastRect = ScreenRect(w);
  pw.lastShown = Shown(w);
  for (HWND k : w->children)
    if (Wnd* c = FindWnd(k)) Remember(c);
}

void Forget(Wnd* w) {
  PaintWnd& pw = PaintOf(w->handle);
  pw.update = {};
  pw.erase = pw.frame = pw.internal = false;
  for (HWND k : w->children)
    if (Wnd* c = FindWnd(k)) Forget(c);
}

void OnWindow(HWND h, WindowEvent e) {
  Wnd* w = FindWnd(h);
  if (!w || h == State().desktop) return;
  PaintState& ps = Paint();
  if (e == WindowEvent::Created) {
    // The desktop shows its colour from the first window on.
    if (!ps.desktopPainted) {
      ps.desktopPainted = true;
      PaintDesktop(RectRgn(FindWnd(State().desktop)->rect));
    }
    Remember(w);
    return;
  }
  if (e == WindowEvent::Destroyed) {
    auto it = ps.wnds.find(h);
    if (it == ps.wnds.end()) return;
    const bool wasShown = it->second.lastShown;
    const RECT old = it->second.lastRect;
    ReleaseWindowDcs(h);
    ps.wnds.erase(h);
    if (wasShown) {
      w->style &= ~WS_VISIBLE;
      ExposeScreen(RectRgn(old));
    }
    return;
  }
  if (e == WindowEvent::ChangedNoRedraw) {
    // The screen keeps what it shows; only the records follow the window.
    Remember(w);
    RefreshOwnDcs(w);
    return;
  }
  PaintWnd& pw = PaintOf(h);
  Region exposed = pw.lastShown ? RectRgn(pw.lastRect) : Region{};
  const bool shown = Shown(w);
  if (shown) {
    exposed = Combine(exposed, RectRgn(ScreenRect(w)), RGN_DIFF);
    ApplyUpdate(w, RectRgn(ScreenRect(w)),
                RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  } else {
    Forget(w);
  }
  Remember(w);
  RefreshOwnDcs(w);
  ExposeScreen(exposed);
}

// The window of the task, in z-order from the desktop down (parents before
// their children), that waits to be painted.
HWND FindPainting(Wnd* w, HTASK task, HWND filter) {
  for (HWND k : w->children) {
    Wnd* c = FindWnd(k);
    if (!c || c->destroying || !(c->style & WS_VISIBLE)) continue;
    auto own = Paint().wnds.find(k);
    if (own != Paint().wnds.end() && own->second.noRedraw) continue;  // nor its children
    if (c->task && c->task->handle == task && (!filter || filter == k)) {
      auto it = Paint().wnds.find(k);
      if (it != Paint().wnds.end() && it->second.Pending()) return k;
    }
    if (HWND d = FindPainting(c, task, filter)) return d;
  }
  return 0;
}

bool PaintSourceProc(HTASK task, HWND filter, MSG* out, bool) {
  UserState& s = State();
  Task* self = Pc::current().currentTask();
  for (;;) {
    HWND h = FindPainting(FindWnd(s.desktop), task, filter);
    if (!h) return false;
    // A frame waiting alone is drawn here, in its task, not left to a
    // BeginPaint that a program validating by itself would never call.
    PaintWnd& pw = PaintOf(h);
    if (pw.frame && self && self->handle == task) {
      pw.frame = false;
      SendMessage(h, WM_NCPAINT, 1, 0);
      auto it = Paint().wnds.find(h);
      if (it == Paint().wnds.end() || !it->second.Pending()) continue;
    }
    *out = MSG{h, WM_PAINT, 0, 0, static_cast<DWORD>(GetTickCount()), s.cursor};
    return true;
  }
}

// The area a call names, in screen coordinates: a client rectangle, a
// region in client coordinates, or the whole client area (with the frame,
// the whole window).
Region AreaOf(Wnd* w, const RECT* rect, HRGN rgn, bool frame) {
  const RECT cs = ClientScreen(w);
  if (rgn) {
    gdi::Object* o = gdi::FindObject(rgn, gdi::kTypeRegion);
    if (!o) return {};
    Region r = o->region;
    r.offset(cs.left, cs.top);
    return r;
  }
  if (rect)
    return RectRegion(rect->left + cs.left, rect->top + cs.top, rect->right + cs.left,
                      rect->bottom + cs.top);
  return RectRgn(frame ? ScreenRect(w) : cs);
}

void SendPaint(HWND h) {
  SendMessage(h, WM_PAINT, 0, 0);
}

void UpdateNow(HWND h, UINT flags) {
  Wnd* w = FindWnd(h);
  if (!Shown(w)) return;
  auto it = Paint().wnds.find(h);
  if (it != Paint().wnds.end()) {
    if ((flags & RDW_UPDATENOW) && it->second.Pending()) {
      SendPaint(h);
    } else if (flags & RDW_ERASENOW) {
      if (it->second.frame) {
        it->second.frame = false;
        SendMessage(h, WM_NCPAINT, 1, 0);
      }
      EraseNow(h);
    }
  }
  if (!(w = FindWnd(h))) return;
  const bool children =
      (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
  if (!children) return;
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) UpdateNow(k, flags);
}

void Install() {
  AddWindowObserver(OnWindow);
  SetPaintSource(PaintSourceProc);
}
const StartRegistration kRegistration(Install);

}  // namespace

void SetRedraw(HWND h, bool on) {
  Wnd* w = FindWnd(h);
  if (!w) return;
  PaintWnd& pw = PaintOf(h);
  if (!on) {
    pw.noRedraw = true;
    return;
  }
  if (!pw.noRedraw) return;
  pw.noRedraw = false;
  // What was held back is drawn in one go: the window as it stands now,
  // and what it left uncovered if it moved meanwhile.
  OnWindow(h, WindowEvent::Changed);
}

void EraseNow(HWND h) {
  auto it = Paint().wnds.find(h);
  if (it == Paint().wnds.end() || !it->second.erase) return;
  it->second.erase = false;
  Wnd* w = FindWnd(h);
  if (!w) return;
  Region clip = it->second.update;
  const RECT cs = ClientScreen(w);
  clip.offset(cs.left, cs.top);
  HDC dc = MakeWindowDc(w, false, 0, &clip);
  SendMessage(h, WM_ERASEBKGND, dc, 0);
  ReleaseDC(h, dc);
}

bool Redraw(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
  UserState& s = State();
  if (!hwnd || hwnd == s.desktop) {
    // The whole screen: every window, frames and all.
    if (flags & RDW_INVALIDATE) ExposeScreen(RectRgn(FindWnd(s.desktop)->rect));
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
      std::vector<HWND> tops = FindWnd(s.desktop)->children;
      for (HWND t : tops) UpdateNow(t, flags | RDW_ALLCHILDREN);
    }
    return true;
  }
  Wnd* w = FindWnd(hwnd);
  if (!w) return false;
  Region area = Combine(AreaOf(w, rect, rgn, flags & RDW_FRAME), RectRgn(ScreenRect(w)), RGN_AND);
  if (!rect && !rgn && (flags & RDW_FRAME)) area = RectRgn(ScreenRect(w));
  if (flags &
      (RDW_INVALIDATE | RDW_VALIDATE | RDW_INTERNALPAINT | RDW_NOINTERNALPAINT | RDW_NOERASE))
    ApplyUpdate(w, area, flags);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateNow(hwnd, flags);
  return true;
}

}  // namespace pcv::user

namespace win16 {

using namespace pcv::user;

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  Redraw(hwnd, rect, 0,
         RDW_INVALIDATE | (erase ? RDW_ERASE : 0) | (hwnd ? 0 : RDW_ERASE | RDW_FRAME));
}

void InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  Redraw(hwnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

void ValidateRect(HWND hwnd, const RECT* rect) {
  Redraw(hwnd, rect, 0, RDW_VALIDATE | RDW_NOCHILDREN);
}

void ValidateRgn(HWND hwnd, HRGN rgn) {
  Redraw(hwnd, nullptr, rgn, RDW_VALIDATE | RDW_NOCHILDREN);
}

void UpdateWindow(HWND hwnd) {
  Redraw(hwnd, nullptr, 0, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
  return Redraw(hwnd, rect, rgn, flags) ? TRUE : FALSE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  Wnd* w = FindWnd(hwnd);
  if (!w) return FALSE;
  auto& wnds = Paint().wnds;
  auto it = wnds.find(hwnd);
  Region upd = it == wnds.end() ? Region{} : it->second.update;
  if (rect) *rect = upd.box();
  if (erase && !upd.empty()) EraseNow(hwnd);
  return upd.empty() ? FALSE : TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  Wnd* w = FindWnd(hwnd);
  pcv::gdi::Object* o = pcv::gdi::FindObject(rgn, pcv::gdi::kTypeRegion);
  if (!w || !o) return ERROR;
  auto& wnds = Paint().wnds;
  auto it = wnds.find(hwnd);
  o->region = it == wnds.end() ? Region{} : it->second.update;
  const int kind = pcv::gdi::Complexity(o->region);
  if (erase && kind != NULLREGION) EraseNow(hwnd);
  return kind;
}

int ExcludeUpdateRgn(HDC hdc, HWND hwnd) {
  if (!FindWnd(hwnd)) return ERROR;
  auto& wnds = Paint().wnds;
  auto it = wnds.find(hwnd);
  int kind = NULLREGION;
  if (it != wnds.end())
    for (const RECT& r : it->second.update.rects)
      kind = ExcludeClipRect(hdc, r.left, r.top, r.right, r.bottom);
  if (it == wnds.end() || it->second.update.empty()) {
    RECT box{};
    kind = GetClipBox(hdc, &box);
  }
  return kind;
}

}  // namespace win16
