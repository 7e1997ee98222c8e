// Lines, shapes, block transfers and pixels, through the DISPLAY driver,
// once for every rectangle of the DC's clip.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/icon.h"
#include "platform/kernel/kernel.h"

namespace pcv::gdi {

using namespace win16;
using display::PBRUSH;
using display::POINT16;
using display::RECT16;

namespace {

RECT16 R16(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

bool Visible(const display::PPEN* pen) { return pen && pen->style != PS_NULL; }

// The x range [x0, x1) of an ellipse inscribed in the box on scan line y.
std::optional<std::pair<int, int>> EllipseSpan(int l, int t, int r, int b, int y) {
  if (r - l <= 0 || b - t <= 0 || y < t || y >= b) return std::nullopt;
  const double rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
  const double dy = (y + 0.5 - cy) / ry;
  if (dy * dy > 1.0) return std::nullopt;
  const double half = rx * std::sqrt(1.0 - dy * dy);
  const int x0 = static_cast<int>(std::lround(cx - half)), x1 = static_cast<int>(std::lround(cx + half));
  if (x1 <= x0) return std::nullopt;
  return std::pair{x0, x1};
}

void Span(Dc& dc, const display::PDEVICE* dev, int y, int x0, int x1, const PBRUSH& br, const RECT16& clip) {
  if (x1 <= x0) return;
  POINT16 pts[2] = {{0, static_cast<INT>(y)}, {static_cast<INT>(x0), static_cast<INT>(x1)}};
  display::Output(dev, display::OS_SCANLINES, 2, pts, nullptr, &br, DrawModeOf(dc), &clip);
}

PBRUSH SolidOf(DWORD phys) {
  PBRUSH b{};
  b.style = 0;
  b.color = phys;
  std::memset(b.pattern, static_cast<uint8_t>(phys), sizeof(b.pattern));
  return b;
}

// A box in device coordinates through a brush and a Rop3, clipped.
void BrushBox(Dc& dc, int x, int y, int w, int h, const PBRUSH* br, DWORD rop) {
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  const display::PDEVICE* dev = DeviceOf(dc);
  for (const RECT& c : ClipRects(dc)) {
    int bx = x, by = y, bw = w, bh = h;
    if (!display::ClipBox(bx, by, bw, bh, c.left, c.top, c.right, c.bottom)) continue;
    display::BitBlt(dev, static_cast<INT>(bx), static_cast<INT>(by), nullptr, 0, 0, static_cast<INT>(bw),
                    static_cast<INT>(bh), rop, br, DrawModeOf(dc));
  }
}

std::optional<PBRUSH> RealizedBrush(Dc& dc, HBRUSH hbr) {
  Object* o = FindObject(hbr, kTypeBrush);
  if (!o) return std::nullopt;
  // Realise through the DC's own slot, then put its brush back.
  const HBRUSH keep = dc.s.brush;
  dc.s.brush = hbr;
  RealizeBrush(0, dc);
  PBRUSH b = *PhysBrush(dc);
  dc.s.brush = keep;
  RealizeBrush(0, dc);
  return b;
}

void BlitRaw(Dc& dst, int x, int y, int w, int h, const display::PDEVICE* src, int sx, int sy, DWORD rop,
             const display::DRAWMODE* dm) {
  const display::PDEVICE* dev = DeviceOf(dst);
  for (const RECT& c : ClipRects(dst)) {
    int bx = x, by = y, bw = w, bh = h;
    if (!display::ClipBox(bx, by, bw, bh, c.left, c.top, c.right, c.bottom)) continue;
    display::BitBlt(dev, static_cast<INT>(bx), static_cast<INT>(by), src, static_cast<INT>(sx + bx - x),
                    static_cast<INT>(sy + by - y), static_cast<INT>(bw), static_cast<INT>(bh), rop,
                    PhysBrush(dst), dm);
  }
}

}  // namespace

// One Output call for every rectangle of the DC's clip.
void OutputClipped(Dc& dc, WORD style, const POINT16* pts, int count, const display::PPEN* pen,
                   const PBRUSH* brush) {
  const display::PDEVICE* dev = DeviceOf(dc);
  for (const RECT& c : ClipRects(dc)) {
    const RECT16 clip = R16(c);
    display::Output(dev, style, static_cast<WORD>(count), pts, pen, brush, DrawModeOf(dc), &clip);
  }
}

// A shape's box in device coordinates, left above right and top above bottom.
void DeviceBox(const Dc& dc, int l, int t, int r, int b, int& L, int& T, int& R, int& B) {
  L = DevX(dc, l), T = DevY(dc, t), R = DevX(dc, r), B = DevY(dc, b);
  if (L > R) std::swap(L, R);
  if (T > B) std::swap(T, B);
}

// A wide pen is centred on the outline a thin pen would draw (the box's
// first and last pixels), so the shape grows by half the width; with
// PS_INSIDEFRAME it stays inside the box.
void GrowForWidePen(const display::PPEN& pen, int& l, int& t, int& r, int& b) {
  const int w = pen.width;
  if (w <= 1 || pen.style == PS_INSIDEFRAME || pen.style == PS_NULL) return;
  l -= w / 2, t -= w / 2;
  r += (w - 1) / 2, b += (w - 1) / 2;
}

void DrawShapeEllipse(Dc& dc, int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const display::PDEVICE* dev = DeviceOf(dc);
  const display::PPEN* pen = PhysPen(dc);
  const PBRUSH* br = PhysBrush(dc);
  const int w = Visible(pen) ? std::max<int>(1, pen->width) : 0;
  const PBRUSH penBrush = SolidOf(pen ? pen->color : 0);
  for (const RECT& c : ClipRects(dc)) {
    const RECT16 clip = R16(c);
    for (int y = std::max<int>(t, c.top); y < std::min<int>(b, c.bottom); ++y) {
      auto outer = EllipseSpan(l, t, r, b, y);
      if (!outer) continue;
      auto inner = w ? EllipseSpan(l + w, t + w, r - w, b - w, y) : outer;
      if (inner && br->style != BS_NULL) Span(dc, dev, y, inner->first, inner->second, *br, clip);
      if (!w) continue;
      if (!inner) {
        Span(dc, dev, y, outer->first, outer->second, penBrush, clip);
      } else {
        Span(dc, dev, y, outer->first, inner->first, penBrush, clip);
        Span(dc, dev, y, inner->second, outer->second, penBrush, clip);
      }
    }
  }
}

}  // namespace pcv::gdi

namespace win16 {

using namespace pcv::gdi;
using pcv::display::POINT16;
using pcv::display::RECT16;

DWORD MoveTo(HDC hdc, INT x, INT y) {
  Dc* dc = FindDc(hdc);
  if (!dc) return 0;
  const DWORD old = static_cast<DWORD>(MAKELONG(static_cast<WORD>(dc->s.pos.x), static_cast<WORD>(dc->s.pos.y)));
  dc->s.pos = {x, y};
  return old;
}

static void Lines(Dc& dc, const POINT* pts, int n, bool close) {
  std::vector<POINT16> dev;
  for (int i = 0; i < n; ++i) dev.push_back({static_cast<INT>(DevX(dc, pts[i].x)), static_cast<INT>(DevY(dc, pts[i].y))});
  if (close && n > 1) dev.push_back(dev.front());
  OutputClipped(dc, pcv::display::OS_POLYLINE, dev.data(), static_cast<int>(dev.size()), PhysPen(dc), nullptr);
}

BOOL LineTo(HDC hdc, INT x, INT y) {
  Dc* dc = FindDc(hdc);
  if (!dc) return FALSE;
  const POINT pts[2] = {dc->s.pos, {x, y}};
  Lines(*dc, pts, 2, false);
  dc->s.pos = {x, y};
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, INT count) {
  Dc* dc = FindDc(hdc);
  if (!dc || !pts || count < 2) return FALSE;
  Lines(*dc, pts, count, false);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, INT count) {
  Dc* dc = FindDc(hdc);
  if (!dc || !pts || count < 2) return FALSE;
  std::vector<POINT16> dev;
  for (int i = 0; i < count; ++i) dev.push_back({static_cast<INT>(DevX(*dc, pts[i].x)), static_cast<INT>(DevY(*dc, pts[i].y))});
  const WORD style = dc->s.polyFillMode == WINDING ? pcv::display::OS_WINDPOLYGON : pcv::display::OS_ALTPOLYGON;
  const pcv::display::PPEN* pen = PhysPen(*dc);
  OutputClipped(*dc, style, dev.data(), static_cast<int>(dev.size()), pen->style == PS_NULL ? nullptr : pen,
                PhysBrush(*dc));
  return TRUE;
}

BOOL Rectangle(HDC hdc, INT l, INT t, INT r, INT b) {
  Dc* dc = FindDc(hdc);
  if (!dc) return FALSE;
  int L, T, R, B;
  DeviceBox(*dc, l, t, r, b, L, T, R, B);
  const pcv::display::PPEN* pen = PhysPen(*dc);
  const bool nullPen = pen->style == PS_NULL;
  // Without a pen the filled box is one pixel smaller on the right and
  // bottom, as in Windows.
  if (nullPen) --R, --B;
  GrowForWidePen(*pen, L, T, R, B);
  if (R <= L || B <= T) return TRUE;
  const POINT16 pts[2] = {{static_cast<INT>(L), static_cast<INT>(T)}, {static_cast<INT>(R), static_cast<INT>(B)}};
  OutputClipped(*dc, pcv::display::OS_RECTANGLE, pts, 2, nullPen ? nullptr : pen, PhysBrush(*dc));
  return TRUE;
}

BOOL Ellipse(HDC hdc, INT l, INT t, INT r, INT b) {
  Dc* dc = FindDc(hdc);
  if (!dc) return FALSE;
  int L, T, R, B;
  DeviceBox(*dc, l, t, r, b, L, T, R, B);
  GrowForWidePen(*PhysPen(*dc), L, T, R, B);
  DrawShapeEllipse(*dc, L, T, R, B);
  return TRUE;
}

BOOL PatBlt(HDC hdc, INT x, INT y, INT w, INT h, DWORD rop) {
  Dc* dc = FindDc(hdc);
  if (!dc) return FALSE;
  BrushBox(*dc, DevX(*dc, x), DevY(*dc, y), w, h, PhysBrush(*dc), rop);
  return TRUE;
}

BOOL BitBlt(HDC dst, INT x, INT y, INT w, INT h, HDC src, INT sx, INT sy, DWORD rop) {
  Dc* d = FindDc(dst);
  if (!d) return FALSE;
  const uint8_t idx = static_cast<uint8_t>(rop >> 16);
  const bool usesSource = (((idx >> 2) ^ idx) & 0x33) != 0;
  if (!usesSource) return PatBlt(dst, x, y, w, h, rop);
  Dc* s = FindDc(src);
  if (!s || w <= 0 || h <= 0) return s ? TRUE : FALSE;
  pcv::display::DRAWMODE dm = *DrawModeOf(*d);
  // Colour to mono goes by the source's background colour.
  if (DeviceBpp(*s) == 8 && DeviceBpp(*d) == 1) dm.bkColor = DrawModeOf(*s)->bkColor;
  BlitRaw(*d, DevX(*d, x), DevY(*d, y), w, h, DeviceOf(*s), DevX(*s, sx), DevY(*s, sy), rop, &dm);
  return TRUE;
}

BOOL StretchBlt(HDC dst, INT x, INT y, INT w, INT h, HDC src, INT sx, INT sy, INT sw, INT sh, DWORD rop) {
  if (w == sw && h == sh) return BitBlt(dst, x, y, w, h, src, sx, sy, rop);
  Dc* d = FindDc(dst);
  Dc* s = FindDc(src);
  if (!d || !s) return FALSE;
  if (!w || !h || !sw || !sh) return TRUE;
  auto srcSurf = pcv::display::SurfaceOf(DeviceOf(*s));
  if (!srcSurf) return FALSE;
  // Sample the source nearest-neighbour into a bitmap of the target size
  // (a negative size on one side mirrors), then copy that.
  const int tw = std::abs(w), th = std::abs(h);
  const bool flipX = (w < 0) != (sw < 0), flipY = (h < 0) != (sh < 0);
  const int asw = std::abs(sw), ash = std::abs(sh);
  const int sx0 = DevX(*s, sw < 0 ? sx + sw : sx), sy0 = DevY(*s, sh < 0 ? sy + sh : sy);
  HBITMAP tmp = NewBitmap(tw, th, srcSurf->bpp, nullptr);
  if (!tmp) return FALSE;
  Object* to = FindObject(tmp, kTypeBitmap);
  pcv::display::Surface t = BitmapSurface(to->bitmap);
  for (int ty = 0; ty < th; ++ty) {
    int syy = sy0 + (flipY ? th - 1 - ty : ty) * ash / th;
    for (int tx = 0; tx < tw; ++tx) {
      int sxx = sx0 + (flipX ? tw - 1 - tx : tx) * asw / tw;
      if (sxx < 0 || syy < 0 || sxx >= srcSurf->width || syy >= srcSurf->height) continue;
      t.set(tx, ty, srcSurf->get(sxx, syy));
    }
  }
  pcv::display::DRAWMODE dm = *DrawModeOf(*d);
  if (DeviceBpp(*s) == 8 && DeviceBpp(*d) == 1) dm.bkColor = DrawModeOf(*s)->bkColor;
  const int dx = DevX(*d, w < 0 ? x + w : x), dy = DevY(*d, h < 0 ? y + h : y);
  BlitRaw(*d, dx, dy, tw, th,
          static_cast<const pcv::display::PDEVICE*>(HeapPtr(to->bitmap.device, sizeof(pcv::display::PDEVICE))), 0, 0,
          rop, &dm);
  DeleteObject(tmp);
  return TRUE;
}

COLORREF SetPixel(HDC hdc, INT x, INT y, COLORREF c) {
  Dc* dc = FindDc(hdc);
  if (!dc) return CLR_INVALID;
  const int dx = DevX(*dc, x), dy = DevY(*dc, y);
  if (!Region{ClipRects(*dc)}.contains(dx, dy)) return CLR_INVALID;
  pcv::display::DRAWMODE dm = *DrawModeOf(*dc);
  dm.Rop2 = R2_COPYPEN;
  const DWORD phys = PhysColor(*dc, c);
  pcv::display::Pixel(DeviceOf(*dc), static_cast<INT>(dx), static_cast<INT>(dy), phys, &dm);
  return ColorOfPhys(*dc, phys);
}

COLORREF GetPixel(HDC hdc, INT x, INT y) {
  Dc* dc = FindDc(hdc);
  if (!dc) return CLR_INVALID;
  const int dx = DevX(*dc, x), dy = DevY(*dc, y);
  if (!Region{ClipRects(*dc)}.contains(dx, dy)) return CLR_INVALID;
  const DWORD v = pcv::display::Pixel(DeviceOf(*dc), static_cast<INT>(dx), static_cast<INT>(dy), 0, nullptr);
  if (v & 0x80000000u) return CLR_INVALID;
  return ColorOfPhys(*dc, v);
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH hbr) {
  Dc* dc = FindDc(hdc);
  Object* o = FindObject(rgn, kTypeRegion);
  if (!dc || !o) return FALSE;
  auto br = RealizedBrush(*dc, hbr);
  if (!br) return FALSE;
  for (const RECT& r : o->region.rects)
    BrushBox(*dc, DevX(*dc, r.left), DevY(*dc, r.top), r.right - r.left, r.bottom - r.top, &*br, PATCOPY);
  return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  Dc* dc = FindDc(hdc);
  return dc ? FillRgn(hdc, rgn, dc->s.brush) : FALSE;
}

INT FillRect(HDC hdc, const RECT* r, HBRUSH hbr) {
  Dc* dc = FindDc(hdc);
  if (!dc || !r) return 0;
  auto br = RealizedBrush(*dc, hbr);
  if (!br) return 0;
  BrushBox(*dc, DevX(*dc, r->left), DevY(*dc, r->top), r->right - r->left, r->bottom - r->top, &*br, PATCOPY);
  return 1;
}

INT FrameRect(HDC hdc, const RECT* r, HBRUSH hbr) {
  Dc* dc = FindDc(hdc);
  if (!dc || !r || r->right <= r->left || r->bottom <= r->top) return 0;
  auto br = RealizedBrush(*dc, hbr);
  if (!br) return 0;
  const int x = DevX(*dc, r->left), y = DevY(*dc, r->top), w = r->right - r->left, h = r->bottom - r->top;
  BrushBox(*dc, x, y, w, 1, &*br, PATCOPY);
  BrushBox(*dc, x, y + h - 1, w, 1, &*br, PATCOPY);
  BrushBox(*dc, x, y + 1, 1, h - 2, &*br, PATCOPY);
  BrushBox(*dc, x + w - 1, y + 1, 1, h - 2, &*br, PATCOPY);
  return 1;
}

void InvertRect(HDC hdc, const RECT* r) {
  Dc* dc = FindDc(hdc);
  if (!dc || !r) return;
  BrushBox(*dc, DevX(*dc, r->left), DevY(*dc, r->top), r->right - r->left, r->bottom - r->top, nullptr, DSTINVERT);
}

void DrawFocusRect(HDC hdc, const RECT* r) {
  Dc* dc = FindDc(hdc);
  if (!dc || !r || r->right <= r->left || r->bottom <= r->top) return;
  // A dotted frame that inverts every other pixel: drawn twice, it is gone.
  pcv::display::PBRUSH dots{};
  dots.style = 3;
  for (int i = 0; i < 64; ++i) dots.pattern[i] = ((i / 8 + i % 8) & 1) ? 0 : (DeviceBpp(*dc) == 1 ? 1 : 0xFF);
  const int x = DevX(*dc, r->left), y = DevY(*dc, r->top), w = r->right - r->left, h = r->bottom - r->top;
  BrushBox(*dc, x, y, w, 1, &dots, PATINVERT);
  if (h > 1) BrushBox(*dc, x, y + h - 1, w, 1, &dots, PATINVERT);
  if (h > 2) {
    BrushBox(*dc, x, y + 1, 1, h - 2, &dots, PATINVERT);
    if (w > 1) BrushBox(*dc, x + w - 1, y + 1, 1, h - 2, &dots, PATINVERT);
  }
}

BOOL DrawIcon(HDC hdc, INT x, INT y, HICON icon) {
  Dc* dc = FindDc(hdc);
  if (!dc || !icon) return FALSE;
  const DWORD size = GlobalSize(icon);
  if (size < sizeof(CURSORICONINFO)) return FALSE;
  auto* p = static_cast<const uint8_t*>(GlobalLock(icon));
  if (!p) return FALSE;
  CURSORICONINFO info;
  std::memcpy(&info, p, sizeof(info));
  const int w = info.width, h = info.height;
  const size_t maskBytes = static_cast<size_t>(MaskStride(w)) * h;
  const size_t imgBytes = static_cast<size_t>(ImageStride(w, info.bitsPixel)) * h;
  if (w == 0 || h == 0 || (info.bitsPixel != 1 && info.bitsPixel != 8) ||
      sizeof(info) + maskBytes + imgBytes > size) {
    GlobalUnlock(icon);
    return FALSE;
  }
  HBITMAP andBm = NewBitmap(w, h, 1, p + sizeof(info));
  HBITMAP xorBm = NewBitmap(w, h, info.bitsPixel, p + sizeof(info) + maskBytes);
  GlobalUnlock(icon);
  if (!andBm || !xorBm) {
    if (andBm) DeleteObject(andBm);
    if (xorBm) DeleteObject(xorBm);
    return FALSE;
  }
  // dst = (dst AND mask) XOR image; the mask's white bits keep the screen.
  pcv::display::DRAWMODE dm = *DrawModeOf(*dc);
  dm.TextColor = 0;
  dm.bkColor = DeviceBpp(*dc) == 1 ? 1 : 0xFF;
  auto devOf = [](HBITMAP b) {
    return static_cast<const pcv::display::PDEVICE*>(
        HeapPtr(FindObject(b, kTypeBitmap)->bitmap.device, sizeof(pcv::display::PDEVICE)));
  };
  const int dx = DevX(*dc, x), dy = DevY(*dc, y);
  BlitRaw(*dc, dx, dy, w, h, devOf(andBm), 0, 0, SRCAND, &dm);
  BlitRaw(*dc, dx, dy, w, h, devOf(xorBm), 0, 0, SRCINVERT, &dm);
  DeleteObject(andBm);
  DeleteObject(xorBm);
  return TRUE;
}

}  // namespace win16
