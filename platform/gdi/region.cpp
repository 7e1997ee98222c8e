// Regions as lists of disjoint rectangles, and the clipping calls.
#include <algorithm>
#include <set>

#include "platform/gdi/gdi_internal.h"

namespace pcv::gdi {

using namespace win16;

RECT Region::box() const {
  if (rects.empty()) return {0, 0, 0, 0};
  RECT b = rects[0];
  for (const RECT& r : rects) {
    b.left = std::min(b.left, r.left), b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right), b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

void Region::offset(int dx, int dy) {
  for (RECT& r : rects) {
    r.left = static_cast<INT>(r.left + dx), r.right = static_cast<INT>(r.right + dx);
    r.top = static_cast<INT>(r.top + dy), r.bottom = static_cast<INT>(r.bottom + dy);
  }
}

bool Region::contains(int x, int y) const {
  for (const RECT& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

Region RectRegion(int l, int t, int r, int b) {
  Region g;
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (l < r && t < b) g.rects.push_back({static_cast<INT>(l), static_cast<INT>(t), static_cast<INT>(r), static_cast<INT>(b)});
  return g;
}

// The operation over the grid of all edges: each cell is in or out; cells
// join into bands of equal rows, bands into rectangles.
Region Combine(const Region& a, const Region& b, int mode) {
  if (mode == RGN_COPY) return a;
  if (mode == RGN_AND && (a.empty() || b.empty())) return {};
  if (mode == RGN_OR && b.empty()) return a;
  if ((mode == RGN_OR || mode == RGN_XOR) && a.empty()) return b;
  if (mode == RGN_DIFF && (a.empty() || b.empty())) return a;
  std::set<int> xs, ys;
  for (const Region* g : {&a, &b})
    for (const RECT& r : g->rects) xs.insert(r.left), xs.insert(r.right), ys.insert(r.top), ys.insert(r.bottom);
  std::vector<int> X(xs.begin(), xs.end()), Y(ys.begin(), ys.end());
  Region out;
  std::vector<RECT> prevRow;
  std::vector<RECT> open;  // rectangles still growing downwards
  for (size_t j = 0; j + 1 < Y.size(); ++j) {
    std::vector<std::pair<int, int>> spans;
    for (size_t i = 0; i + 1 < X.size(); ++i) {
      const int cx = X[i], cy = Y[j];
      const bool ia = a.contains(cx, cy), ib = b.contains(cx, cy);
      bool in = false;
      switch (mode) {
        case RGN_AND: in = ia && ib; break;
        case RGN_OR: in = ia || ib; break;
        case RGN_XOR: in = ia != ib; break;
        case RGN_DIFF: in = ia && !ib; break;
      }
      if (!in) continue;
      if (!spans.empty() && spans.back().second == X[i]) spans.back().second = X[i + 1];
      else spans.push_back({X[i], X[i + 1]});
    }
    // Extend the open rectangles whose span repeats exactly.
    std::vector<RECT> next;
    for (const auto& span : spans) {
      const auto l = span.first, r = span.second;  // clang 14 lambdas cannot capture bindings
      auto it = std::find_if(open.begin(), open.end(), [&](const RECT& o) {
        return o.left == l && o.right == r && o.bottom == Y[j];
      });
      if (it != open.end()) {
        RECT g = *it;
        g.bottom = static_cast<INT>(Y[j + 1]);
        open.erase(it);
        next.push_back(g);
      } else {
        next.push_back({static_cast<INT>(l), static_cast<INT>(Y[j]), static_cast<INT>(r), static_cast<INT>(Y[j + 1])});
      }
    }
    for (const RECT& o : open) out.rects.push_back(o);
    open = std::move(next);
  }
  for (const RECT& o : open) out.rects.push_back(o);
  return out;
}

int Complexity(const Region& r) {
  if (r.rects.empty()) return NULLREGION;
  return r.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace pcv::gdi

namespace win16 {

using namespace pcv::gdi;

HRGN CreateRectRgn(INT l, INT t, INT r, INT b) {
  const HANDLE h = NewHandle(16, kTypeRegion);
  if (!h) return 0;
  Object o;
  o.type = kTypeRegion;
  o.region = RectRegion(l, t, r, b);
  State().objects[h] = o;
  return h;
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : 0;
}

void SetRectRgn(HRGN rgn, INT l, INT t, INT r, INT b) {
  if (Object* o = FindObject(rgn, kTypeRegion)) o->region = RectRegion(l, t, r, b);
}

INT CombineRgn(HRGN dst, HRGN a, HRGN b, INT mode) {
  Object* d = FindObject(dst, kTypeRegion);
  Object* oa = FindObject(a, kTypeRegion);
  if (!d || !oa || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  Object* ob = mode == RGN_COPY ? nullptr : FindObject(b, kTypeRegion);
  if (mode != RGN_COPY && !ob) return ERROR;
  d->region = Combine(oa->region, ob ? ob->region : Region{}, mode);
  return static_cast<INT>(Complexity(d->region));
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Object* oa = FindObject(a, kTypeRegion);
  Object* ob = FindObject(b, kTypeRegion);
  if (!oa || !ob) return FALSE;
  return Combine(oa->region, ob->region, RGN_XOR).empty() ? TRUE : FALSE;
}

INT OffsetRgn(HRGN rgn, INT dx, INT dy) {
  Object* o = FindObject(rgn, kTypeRegion);
  if (!o) return ERROR;
  o->region.offset(dx, dy);
  return static_cast<INT>(Complexity(o->region));
}

INT GetRgnBox(HRGN rgn, RECT* r) {
  Object* o = FindObject(rgn, kTypeRegion);
  if (!o || !r) return ERROR;
  *r = o->region.box();
  return static_cast<INT>(Complexity(o->region));
}

BOOL PtInRegion(HRGN rgn, INT x, INT y) {
  Object* o = FindObject(rgn, kTypeRegion);
  return o && o->region.contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* r) {
  Object* o = FindObject(rgn, kTypeRegion);
  if (!o || !r) return FALSE;
  return Combine(o->region, RectRegion(r->left, r->top, r->right, r->bottom), RGN_AND).empty() ? FALSE : TRUE;
}

// The clip region is kept in device coordinates; the calls take logical ones.
INT SelectClipRgn(HDC hdc, HRGN rgn) {
  Dc* dc = FindDc(hdc);
  if (!dc) return ERROR;
  if (!rgn) {
    dc->s.hasClip = false;
    dc->s.clip = {};
  } else {
    Object* o = FindObject(rgn, kTypeRegion);
    if (!o) return ERROR;
    // The region's coordinates are the device's, relative to the DC origin.
    dc->s.clip = o->region;
    dc->s.clip.offset(dc->orgX, dc->orgY);
    dc->s.hasClip = true;
  }
  return static_cast<INT>(Complexity(Region{ClipRects(*dc)}));
}

static Region CurrentClip(Dc& dc) {
  if (dc.s.hasClip) return dc.s.clip;
  const pcv::display::PDEVICE* dev = DeviceOf(dc);
  return dev ? RectRegion(0, 0, dev->bmWidth, dev->bmHeight) : Region{};
}

// The clip region combined with a logical rectangle.
static INT ClipWithRect(HDC hdc, INT l, INT t, INT r, INT b, int mode) {
  Dc* dc = FindDc(hdc);
  if (!dc) return ERROR;
  dc->s.clip = Combine(CurrentClip(*dc), RectRegion(DevX(*dc, l), DevY(*dc, t), DevX(*dc, r), DevY(*dc, b)), mode);
  dc->s.hasClip = true;
  return static_cast<INT>(Complexity(Region{ClipRects(*dc)}));
}

INT IntersectClipRect(HDC hdc, INT l, INT t, INT r, INT b) { return ClipWithRect(hdc, l, t, r, b, RGN_AND); }
INT ExcludeClipRect(HDC hdc, INT l, INT t, INT r, INT b) { return ClipWithRect(hdc, l, t, r, b, RGN_DIFF); }

INT OffsetClipRgn(HDC hdc, INT dx, INT dy) {
  Dc* dc = FindDc(hdc);
  if (!dc) return ERROR;
  if (dc->s.hasClip) dc->s.clip.offset(dx, dy);
  return static_cast<INT>(Complexity(Region{ClipRects(*dc)}));
}

INT GetClipBox(HDC hdc, RECT* r) {
  Dc* dc = FindDc(hdc);
  if (!dc || !r) return ERROR;
  Region g{ClipRects(*dc)};
  RECT b = g.box();
  // Back to logical coordinates.
  const int dx = DevX(*dc, 0), dy = DevY(*dc, 0);
  if (!g.empty()) {
    b.left = static_cast<INT>(b.left - dx), b.right = static_cast<INT>(b.right - dx);
    b.top = static_cast<INT>(b.top - dy), b.bottom = static_cast<INT>(b.bottom - dy);
  }
  *r = b;
  return static_cast<INT>(Complexity(g));
}

BOOL PtVisible(HDC hdc, INT x, INT y) {
  Dc* dc = FindDc(hdc);
  if (!dc) return FALSE;
  return Region{ClipRects(*dc)}.contains(DevX(*dc, x), DevY(*dc, y)) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* r) {
  Dc* dc = FindDc(hdc);
  if (!dc || !r) return FALSE;
  return Combine(Region{ClipRects(*dc)},
                 RectRegion(DevX(*dc, r->left), DevY(*dc, r->top), DevX(*dc, r->right), DevY(*dc, r->bottom)),
                 RGN_AND).empty() ? FALSE : TRUE;
}

}  // namespace win16
