// Output (lines, scan lines, rectangles, polygons), Pixel and FastBorder.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/display/driver.h"

namespace pcv::display {

namespace {

struct Clip {
  int left, top, right, bottom;
};

Clip ClipFor(const Surface& s, const RECT16* clip) {
  Clip c{0, 0, s.width, s.height};
  if (clip) {
    c.left = std::max<int>(c.left, clip->left);
    c.top = std::max<int>(c.top, clip->top);
    c.right = std::min<int>(c.right, clip->right);
    c.bottom = std::min<int>(c.bottom, clip->bottom);
  }
  return c;
}

// Dash patterns of the styled pens, one entry per pixel run: on, off, ...
struct DashPattern {
  int runs[6];
  int count;
};
constexpr DashPattern kDashes[5] = {
    {{1}, 0},                      // PS_SOLID
    {{18, 6}, 2},                  // PS_DASH
    {{3, 3}, 2},                   // PS_DOT
    {{9, 6, 3, 6}, 4},             // PS_DASHDOT
    {{9, 3, 3, 3, 3, 3}, 6},       // PS_DASHDOTDOT
};

class LinePainter {
 public:
  LinePainter(Surface s, Clip c, const PPEN& pen, const DRAWMODE* dm)
      : s_(s), c_(c), pen_(pen), dm_(dm) {
    width_ = pen.width > 1 ? pen.width : 1;
    if (pen.style >= 1 && pen.style <= 4 && width_ == 1) dash_ = &kDashes[pen.style];
  }

  void plot(int x, int y) {
    bool on = true;
    if (dash_) {
      int pos = step_++ % period();
      for (int i = 0; i < dash_->count; ++i) {
        if (pos < dash_->runs[i]) {
          on = (i % 2) == 0;
          break;
        }
        pos -= dash_->runs[i];
      }
    }
    uint8_t color = static_cast<uint8_t>(pen_.color);
    if (!on) {
      if (!dm_ || dm_->bkMode == 1) return;  // transparent gaps
      color = static_cast<uint8_t>(dm_->bkColor);
    }
    if (width_ == 1) {
      put(x, y, color);
      return;
    }
    const int h = width_ / 2;
    for (int yy = y - h; yy < y - h + width_; ++yy)
      for (int xx = x - h; xx < x - h + width_; ++xx) put(xx, yy, color);
  }

  // A zero-width Bresenham line from (x1, y1) to (x2, y2), its end excluded.
  void line(int x1, int y1, int x2, int y2) {
    int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    if (dx >= dy) {
      int err = dx / 2;
      for (int i = 0; i < dx; ++i) {
        plot(x1, y1);
        x1 += sx;
        err -= dy;
        if (err < 0) y1 += sy, err += dx;
      }
    } else {
      int err = dy / 2;
      for (int i = 0; i < dy; ++i) {
        plot(x1, y1);
        y1 += sy;
        err -= dx;
        if (err < 0) x1 += sx, err += dy;
      }
    }
  }

 private:
  int period() const {
    int p = 0;
    for (int i = 0; i < dash_->count; ++i) p += dash_->runs[i];
    return p;
  }
  void put(int x, int y, uint8_t color) {
    if (x < c_.left || x >= c_.right || y < c_.top || y >= c_.bottom) return;
    const int rop2 = dm_ ? dm_->Rop2 : 13;
    s_.set(x, y, ApplyRop2(rop2, color, s_.get(x, y), s_.pixelMask()));
  }

  Surface s_;
  Clip c_;
  PPEN pen_;
  const DRAWMODE* dm_;
  int width_ = 1;
  const DashPattern* dash_ = nullptr;
  int step_ = 0;
};

// Fills the polygon's interior spans (alternate or winding rule), each span
// right-exclusive, through the brush and ROP2.
void FillPolygon(const PDEVICE* dev, const POINT16* pts, int n, bool winding, const PBRUSH& brush,
                 const DRAWMODE* dm, const RECT16* clip, const Surface& s) {
  if (n < 3) return;
  int ymin = pts[0].y, ymax = pts[0].y;
  for (int i = 1; i < n; ++i) ymin = std::min<int>(ymin, pts[i].y), ymax = std::max<int>(ymax, pts[i].y);
  ymin = std::max(ymin, 0);
  ymax = std::min(ymax, s.height);
  struct Cross {
    int x;
    int dir;
  };
  std::vector<Cross> xs;
  for (int y = ymin; y < ymax; ++y) {
    xs.clear();
    const double yc = y + 0.5;
    for (int i = 0; i < n; ++i) {
      const POINT16 a = pts[i], b = pts[(i + 1) % n];
      if (a.y == b.y) continue;
      const bool down = a.y < b.y;
      const double y0 = down ? a.y : b.y, y1 = down ? b.y : a.y;
      if (yc < y0 || yc >= y1) continue;
      const double x = a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y);
      xs.push_back({static_cast<int>(x + 0.5), down ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const Cross& p, const Cross& q) { return p.x < q.x; });
    if (!winding) {
      for (size_t i = 0; i + 1 < xs.size(); i += 2)
        FillBoxRop2(dev, xs[i].x, y, xs[i + 1].x - xs[i].x, 1, brush, dm, clip);
    } else {
      int wind = 0;
      for (size_t i = 0; i + 1 < xs.size(); ++i) {
        wind += xs[i].dir;
        if (wind != 0) FillBoxRop2(dev, xs[i].x, y, xs[i + 1].x - xs[i].x, 1, brush, dm, clip);
      }
    }
  }
}

}  // namespace

void FillBoxRop2(const PDEVICE* dev, int x, int y, int w, int h, const PBRUSH& brush,
                 const DRAWMODE* dm, const RECT16* clip) {
  if (clip && !ClipBox(x, y, w, h, clip->left, clip->top, clip->right, clip->bottom)) return;
  if (w <= 0 || h <= 0) return;
  BitBlt(dev, static_cast<INT>(x), static_cast<INT>(y), nullptr, 0, 0, static_cast<INT>(w),
         static_cast<INT>(h), Rop3OfRop2(dm ? dm->Rop2 : 13), &brush, dm);
}

INT Output(const PDEVICE* dev, WORD style, WORD count, const POINT16* pts, const PPEN* pen,
           const PBRUSH* brush, const DRAWMODE* dm, const RECT16* clip) {
  auto s = SurfaceOf(dev);
  if (!s) return 0;
  switch (style) {
    case OS_BEGINNSCAN:
    case OS_ENDNSCAN:
      return 1;
    case OS_POLYLINE: {
      if (!pen || !pts || count < 2) return 0;
      if (pen->style == 5) return 1;  // PS_NULL
      LinePainter lp(*s, ClipFor(*s, clip), *pen, dm);
      for (int i = 0; i + 1 < count; ++i) lp.line(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
      return 1;
    }
    case OS_SCANLINES: {
      // points[0].y is the scan line; then (left, right) pairs, right excluded.
      if (!brush || !pts || count < 2) return 0;
      const int y = pts[0].y;
      for (int i = 1; i < count; ++i)
        FillBoxRop2(dev, pts[i].x, y, pts[i].y - pts[i].x, 1, *brush, dm, clip);
      return 1;
    }
    case OS_RECTANGLE: {
      if (!pts || count < 2) return 0;
      const int l = pts[0].x, t = pts[0].y, r = pts[1].x, b = pts[1].y;
      const bool outline = pen && pen->style != 5;
      const int in = outline ? std::max<int>(1, pen->width) : 0;
      if (brush && brush->style != 1)
        FillBoxRop2(dev, l + in, t + in, r - l - 2 * in, b - t - 2 * in, *brush, dm, clip);
      if (outline) {
        // The outline lies inside the box: its right and bottom edges are
        // excluded, as every GDI rectangle's.
        PBRUSH pb{};
        pb.style = 0;
        pb.color = pen->color;
        FillBoxRop2(dev, l, t, r - l, in, pb, dm, clip);
        FillBoxRop2(dev, l, b - in, r - l, in, pb, dm, clip);
        FillBoxRop2(dev, l, t + in, in, b - t - 2 * in, pb, dm, clip);
        FillBoxRop2(dev, r - in, t + in, in, b - t - 2 * in, pb, dm, clip);
      }
      return 1;
    }
    case OS_ALTPOLYGON:
    case OS_WINDPOLYGON: {
      if (!pts || count < 2) return 0;
      if (brush && brush->style != 1)
        FillPolygon(dev, pts, count, style == OS_WINDPOLYGON, *brush, dm, clip, *s);
      if (pen && pen->style != 5) {
        LinePainter lp(*s, ClipFor(*s, clip), *pen, dm);
        for (int i = 0; i < count; ++i) {
          const POINT16 a = pts[i], b = pts[(i + 1) % count];
          lp.line(a.x, a.y, b.x, b.y);
        }
      }
      return 1;
    }
    default:
      return -1;  // not a style this driver draws: GDI simulates it
  }
}

DWORD Pixel(const PDEVICE* dev, INT x, INT y, DWORD physColor, const DRAWMODE* dm) {
  auto s = SurfaceOf(dev);
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0x80000000u;
  const uint8_t old = s->get(x, y);
  if (dm) s->set(x, y, ApplyRop2(dm->Rop2, static_cast<uint8_t>(physColor), old, s->pixelMask()));
  return old;
}

// The same four bars a centred outline of width bw/bh makes: the box grows
// by half the width on each side, as a wide pen centred on the outline.
INT FastBorder(const RECT16* r, WORD bw, WORD bh, DWORD rop3, const PDEVICE* dev,
               const PBRUSH* brush, const DRAWMODE* dm, const RECT16* clip) {
  if (!r || !brush || !SurfaceOf(dev)) return 0;
  const int w = bw ? bw : 1, h = bh ? bh : 1;
  const int W = r->right - r->left, H = r->bottom - r->top;
  if (W <= w || H <= h) return 0;  // the thick case is not a border
  const int x0 = r->left - w / 2, y0 = r->top - h / 2;
  struct Bar {
    int x, y, cx, cy;
  } bars[4] = {{x0, y0, W + w, h},
               {x0, y0 + h, w, H - h},
               {r->right - w / 2, y0 + h, w, H - h},
               {x0, r->bottom - h / 2, W + w, h}};
  for (auto b : bars) {
    if (clip && !ClipBox(b.x, b.y, b.cx, b.cy, clip->left, clip->top, clip->right, clip->bottom))
      continue;
    BitBlt(dev, b.x, b.y, nullptr, 0, 0, b.cx, b.cy, rop3, brush, dm);
  }
  return 1;
}

}  // namespace pcv::display
