#include "xhost/vosta16/shapes.h"

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/rect.h"
#include "xhost/vosta16/palette.h"
#include "xhost/vosta16/state.h"

namespace pcv::vosta16 {

namespace {

constexpr DWORD kHeadBytes = sizeof(WindowShapeHead);
constexpr DWORD kMaxBlock = 0x10000;

WindowShapeHead* Entry(FARPTR p) {
  return p ? static_cast<WindowShapeHead*>(HostPtrOf(p, kHeadBytes)) : nullptr;
}

RECT* Rects(WindowShapeHead* e) {
  return reinterpret_cast<RECT*>(reinterpret_cast<BYTE*>(e) + kHeadBytes);
}

ShapeRegionCache* Cache() {
  const FARPTR far = State().shapeCache;
  return far ? static_cast<ShapeRegionCache*>(HostPtrOf(far, sizeof(ShapeRegionCache))) : nullptr;
}

// The window's entry and the far pointer that links to it (the head or
// the previous entry's next).
struct Found {
  WindowShapeHead* entry = nullptr;
  FARPTR* link = nullptr;
};

Found Find(HWND window) {
  FARPTR* link = &State().shapeHead;
  for (WindowShapeHead* e = Entry(*link); e; e = Entry(*link)) {
    if (e->window == window) return {e, link};
    link = &e->next;
  }
  return {};
}

void ForgetCached(HWND window) {
  ShapeRegionCache* c = Cache();
  if (c && c->window == window) {
    if (c->region) DeleteObject(c->region);
    *c = ShapeRegionCache{};
  }
}

void Unlink(const Found& f) {
  *f.link = f.entry->next;
  const HGLOBAL block = f.entry->block;
  GlobalUnlock(block);
  GlobalFree(block);
}

RECT WindowRectOf(HWND window, bool client) {
  RECT r{};
  if (client) {
    GetClientRect(window, &r);
    POINT o{0, 0};
    ClientToScreen(window, &o);
    OffsetRect(&r, o.x, o.y);
  } else {
    GetWindowRect(window, &r);
  }
  return r;
}

// USER works the window's regions out again: a move to nothing and back,
// without repainting.
void Recompute(HWND window) {
  if (!IsWindow(window)) return;
  RECT r{};
  GetWindowRect(window, &r);
  if (const HWND parent = GetParent(window)) {
    if (GetWindowLong(window, GWL_STYLE) & WS_CHILD) MapWindowPoints(0, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  constexpr UINT kQuiet = SWP_NOREDRAW | SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(window, 0, 0, 0, 0, 0, kQuiet);
  SetWindowPos(window, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, kQuiet);
}

// The union of the shape's rectangles as a region, or 0.
HRGN Union(WindowShapeHead* e) {
  const RECT* rects = Rects(e);
  HRGN all = CreateRectRgnIndirect(&rects[0]);
  for (WORD i = 1; all && i < e->count; ++i) {
    const HRGN one = CreateRectRgnIndirect(&rects[i]);
    if (!one || CombineRgn(all, all, one, RGN_OR) == ERROR) {
      if (one) DeleteObject(one);
      DeleteObject(all);
      return 0;
    }
    DeleteObject(one);
  }
  return all;
}

void Destroyed(HWND window) {
  // A window handle can be handed out again: its shape goes with it.
  if (!LoadedState()) return;
  ForgetCached(window);
  const Found f = Find(window);
  if (f.entry) Unlink(f);
}

}  // namespace

void win16ShapeRectRgn(HWND window, HRGN region, BOOL client) {
  const RECT r = WindowRectOf(window, client != FALSE);
  SetRectRgn(region, r.left, r.top, r.right, r.bottom);
  if (!LoadedState()) return;
  WindowShapeHead* e = Find(window).entry;
  if (!e) return;
  if (e->count == 0) {
    SetRectRgn(region, 0, 0, 0, 0);
    return;
  }
  ShapeRegionCache* c = Cache();
  if (!c) return;
  if (c->window != window || !c->region) {
    const HRGN all = Union(e);
    if (!all) return;  // the plain rectangle this time; the cache stays
    if (c->region) DeleteObject(c->region);
    *c = ShapeRegionCache{window, all};
  }
  CombineRgn(region, region, c->region, RGN_AND);
}

BOOL win16ShapeHitTest(HWND window, INT y, INT x) {
  RECT r{};
  GetWindowRect(window, &r);
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return 1;
  if (!LoadedState()) return 1;
  WindowShapeHead* e = Find(window).entry;
  if (!e) return 1;
  const RECT* rects = Rects(e);
  for (WORD i = 0; i < e->count; ++i) {
    const RECT& s = rects[i];
    if (s.left <= x && x < s.right && s.top <= y && y < s.bottom) return 1;
  }
  return 0;
}

// VOSTA16.70
WORD WIN16REGISTERWINDOWSHAPE(HWND window, WORD count, const RECT* rects) {
  auto& s = State();
  if (!s.shapeCache) return 0;
  // The block's size must fit one segment.
  if (rects && kHeadBytes + 8 * static_cast<DWORD>(count) > kMaxBlock) return 0;
  Recompute(window);
  ForgetCached(window);
  const Found f = Find(window);
  if (f.entry) {
    if (!rects) {
      Unlink(f);
      return 1;
    }
    if (f.entry->count == count) {
      std::memcpy(Rects(f.entry), rects, 8 * static_cast<size_t>(count));
      return 1;
    }
    Unlink(f);
  } else if (!rects) {
    return 0;
  }
  const HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, kHeadBytes + 8 * static_cast<DWORD>(count));
  const FARPTR far = block ? GlobalLockFar(block) : 0;
  if (!far) {
    if (block) GlobalFree(block);
    return 0;
  }
  auto* e = Entry(far);
  e->next = s.shapeHead;
  e->window = window;
  e->block = block;
  e->count = count;
  std::memcpy(Rects(e), rects, 8 * static_cast<size_t>(count));
  s.shapeHead = far;
  return 1;
}

// VOSTA16.71
FARPTR _WIN16SHAPEHEAD() {
  return State().shapeHead;
}

// VOSTA16.72
FARPTR _WIN16RGNCACHE() {
  return State().shapeCache;
}

WORD win16InstallPatches() {
  win16InstallPalettePatch();
  auto& s = State();
  if (s.shapeCache) return 1;
  const HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ShapeRegionCache));
  s.shapeCache = block ? GlobalLockFar(block) : 0;
  if (!s.shapeCache) {
    if (block) GlobalFree(block);
    return 0;
  }
  s.shapeCacheBlock = block;
  user::SetWindowShapeHooks({win16ShapeRectRgn, win16ShapeHitTest, Destroyed});
  return 1;
}

void win16RemovePatches() {
  win16RemovePalettePatch();
  auto& s = State();
  if (!s.shapeCache) return;
  while (WindowShapeHead* e = Entry(s.shapeHead)) {
    const HWND window = e->window;
    if (!IsWindow(window) || !WIN16REGISTERWINDOWSHAPE(window, 0, nullptr)) Destroyed(window);
  }
  user::SetWindowShapeHooks({});
  ForgetCached(Cache()->window);
  GlobalUnlock(s.shapeCacheBlock);
  GlobalFree(s.shapeCacheBlock);
  s.shapeCache = 0;
  s.shapeCacheBlock = 0;
}

}  // namespace pcv::vosta16
