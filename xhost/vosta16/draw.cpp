// VOSTA16's direct drawing: the X server's most frequent primitives go to
// the DISPLAY driver's entries with the physical objects GDI keeps in its
// DC record, skipping GDI's per-call work.  Without a clip rectangle, or
// when GDI's heap cannot be found, plain GDI draws instead.
#include <cstring>

#include "platform/display/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/kernel.h"
#include "platform/toolhelp/toolhelp.h"
#include "platform/user/user.h"
#include "xhost/vosta16/draw.h"
#include "xhost/vosta16/state.h"

namespace pcv::vosta16 {

namespace {

using display::DRAWMODE;
using display::PBRUSH;
using display::PDEVICE;
using display::POINT16;
using display::PPEN;
using display::RECT16;

constexpr INT kPolylineEscape = 4104;

// The ternary operation of a line drawn with the brush, by binary ROP (1-16);
// the pattern stands for the pen.
constexpr DWORD kRop2ToRop3[17] = {
    0,          0x00000042, 0x000500A9, 0x000A0329, 0x000F0001, 0x00500325,
    0x00550009, 0x005A0049, 0x005F00E9, 0x00A000C9, 0x00A50065, 0x00AA0029,
    0x00AF0229, 0x00F00021, 0x00F50225, 0x00FA0089, 0x00FF0062,
};

// The physical objects of one DC, from GDI's record.
struct Driver {
  const PDEVICE* device = nullptr;
  const PPEN* pen = nullptr;
  const PBRUSH* brush = nullptr;
  const display::FONTINFO* font = nullptr;
  DRAWMODE* drawMode = nullptr;
  BYTE flags = 0;

  DWORD lineRop() const {
    const INT r = drawMode ? drawMode->Rop2 : 13;
    return kRop2ToRop3[r >= 1 && r <= 16 ? r : 13];
  }
};

WORD win16FindGdiHeap(HANDLE handle) {
  const HMODULE gdi = GetModuleHandle("GDI");
  GLOBALENTRY g{};
  g.dwSize = sizeof g;
  for (BOOL ok = GlobalFirst(&g, GLOBAL_ALL); ok; ok = GlobalNext(&g, GLOBAL_ALL)) {
    if (g.hOwner != gdi) continue;
    LOCALENTRY l{};
    l.dwSize = sizeof l;
    const HGLOBAL heap = static_cast<HGLOBAL>((g.hBlock & ~3) | 1);
    for (BOOL lk = LocalFirst(&l, heap); lk; lk = LocalNext(&l)) {
      if (l.hHandle == handle) return static_cast<WORD>(g.hBlock | 3);
    }
  }
  return 0;
}

// Probed once per library load with the first DC that needs the driver path.
void Probe(HDC hdc) {
  auto& p = State().probe;
  if (p.done) return;
  p.done = true;
  p.debug = GetSystemMetrics(SM_DEBUG) != 0;
  p.rectangles = (GetDeviceCaps(hdc, POLYGONALCAPS) & 0x0002) != 0;
  const WORD esc = kPolylineEscape;
  p.polylineEscape = Escape(hdc, display::QUERYESCSUPPORT, 2, &esc, nullptr) > 0;
  p.textCaps = static_cast<WORD>(GetDeviceCaps(hdc, TEXTCAPS));
  p.gdiHeap = static_cast<WORD>(WIN16GDISEGMENT());
}

template <class T>
T* InHeap(WORD sel, WORD offset) {
  return static_cast<T*>(HostPtrOf(MAKELONG(offset, sel), sizeof(T)));
}

// Locates the DC's record; false sends the caller to plain GDI (a heap that
// was probed and not found stays not found).
bool Locate(HDC hdc, Driver& d) {
  Probe(hdc);
  const auto& p = State().probe;
  if (!p.gdiHeap) return false;
  const WORD* slot = InHeap<WORD>(p.gdiHeap, hdc);
  if (!slot) return false;
  const WORD r = static_cast<WORD>(*slot + (p.debug ? 4 : 0));
  const BYTE* rec = InHeap<BYTE>(p.gdiHeap, r);
  if (!rec || !HostPtrOf(MAKELONG(r, p.gdiHeap), gdi::kDcRecordSize)) return false;
  FARPTR dev, font;
  WORD pen, brush;
  std::memcpy(&dev, rec + gdi::kDcPDevice, 4);
  std::memcpy(&pen, rec + gdi::kDcPPen, 2);
  std::memcpy(&brush, rec + gdi::kDcPBrush, 2);
  std::memcpy(&font, rec + gdi::kDcFontInfo, 4);
  d.flags = rec[gdi::kDcFlags];
  d.device = static_cast<const PDEVICE*>(HostPtrOf(dev, sizeof(PDEVICE)));
  d.pen = pen ? InHeap<const PPEN>(p.gdiHeap, pen) : nullptr;
  d.brush = brush ? InHeap<const PBRUSH>(p.gdiHeap, brush) : nullptr;
  d.font = font ? static_cast<const display::FONTINFO*>(HostPtrOf(font, sizeof(display::FONTINFO)))
                : nullptr;
  d.drawMode = InHeap<DRAWMODE>(p.gdiHeap, static_cast<WORD>(r + gdi::kDcDrawMode));
  return d.device && d.drawMode;
}

bool Clip(RECT16& r, const RECT16& clip) {
  r.left = std::max(r.left, clip.left);
  r.top = std::max(r.top, clip.top);
  r.right = std::min(r.right, clip.right);
  r.bottom = std::min(r.bottom, clip.bottom);
  return r.left < r.right && r.top < r.bottom;
}

// One brush fill; clipped when a clip is given, through PatBlt without one.
void Fill(HDC hdc, const Driver& d, int x, int y, int w, int h, const RECT16* clip) {
  if (w <= 0 || h <= 0) return;
  if (!clip) {
    PatBlt(hdc, static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(w),
           static_cast<INT>(h), d.lineRop());
    return;
  }
  RECT16 r{static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(x + w),
           static_cast<INT>(y + h)};
  if (!Clip(r, *clip)) return;
  display::BitBlt(d.device, r.left, r.top, d.device, 0, 0, static_cast<INT>(r.right - r.left),
                  static_cast<INT>(r.bottom - r.top), d.lineRop(), d.brush, d.drawMode);
}

// The device's own bounds: every driver call stays inside them whatever the
// caller's coordinates.
RECT16 Bounds(const PDEVICE* dev) {
  return RECT16{0, 0, static_cast<INT>(dev->bmWidth), static_cast<INT>(dev->bmHeight)};
}

}  // namespace

// VOSTA16.30
WORD WIN16GDISEGMENT() {
  const HBITMAP probe = CreateBitmap(1, 1, 1, 8, nullptr);
  if (!probe) return 0;
  const WORD sel = win16FindGdiHeap(probe);
  DeleteObject(probe);
  return sel;
}

// VOSTA16.31
void WIN16SIMPSSPOLYSEGMENT(HDC hdc, INT count, const INT* segs, const RECT16* clip, BOOL brush) {
  Driver d;
  const bool driver = clip && Locate(hdc, d);
  for (int i = 0; i < count; ++i) {
    const INT* s = segs + 4 * i;
    if (!driver) {
      const POINT pts[2] = {{s[0], s[1]}, {s[2], s[3]}};
      Polyline(hdc, pts, 2);
      continue;
    }
    RECT16 c = *clip;
    Clip(c, Bounds(d.device));
    if (brush && s[1] == s[3]) {
      const int y = s[1];
      if (y < c.top || y >= c.bottom) continue;
      int l = s[0] <= s[2] ? s[0] : s[2] + 1;
      int r = s[0] <= s[2] ? s[2] : s[0] + 1;
      Fill(hdc, d, l, y, r - l, 1, &c);
      continue;
    }
    const POINT16 pts[2] = {{s[0], s[1]}, {s[2], s[3]}};
    display::Output(d.device, display::OS_POLYLINE, 2, pts, d.pen, nullptr, d.drawMode, &c);
  }
}

// VOSTA16.32
void WIN16SIMPLEFILLSPANS(HDC hdc, INT count, const POINT16* starts, const WORD* widths,
                          const RECT16* clip) {
  Driver d;
  if (!Locate(hdc, d)) {
    for (int i = 0; i < count; ++i) {
      PatBlt(hdc, starts[i].x, starts[i].y, static_cast<INT>(widths[i]), 1, PATCOPY);
    }
    return;
  }
  RECT16 c = clip ? *clip : Bounds(d.device);
  Clip(c, Bounds(d.device));
  display::Output(d.device, display::OS_BEGINNSCAN, 0, nullptr, nullptr, d.brush, d.drawMode,
                  nullptr);
  for (int i = 0; i < count; ++i) {
    const POINT16 pts[2] = {{0, starts[i].y},
                            {starts[i].x, static_cast<INT>(starts[i].x + widths[i])}};
    display::Output(d.device, display::OS_SCANLINES, 2, pts, nullptr, d.brush, d.drawMode, &c);
  }
  display::Output(d.device, display::OS_ENDNSCAN, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// VOSTA16.33
void WIN16SIMPLEFILLBOXES(HDC hdc, DWORD rop3, INT count, const RECT16* boxes) {
  Driver d;
  const bool driver = Locate(hdc, d);
  for (int i = 0; i < count; ++i) {
    RECT16 b = boxes[i];
    if (!driver) {
      PatBlt(hdc, b.left, b.top, static_cast<INT>(b.right - b.left),
             static_cast<INT>(b.bottom - b.top), rop3);
      continue;
    }
    if (!Clip(b, Bounds(d.device))) continue;
    display::BitBlt(d.device, b.left, b.top, d.device, 0, 0, static_cast<INT>(b.right - b.left),
                    static_cast<INT>(b.bottom - b.top), rop3, d.brush, d.drawMode);
  }
}

// VOSTA16.34
void WIN16SIMPLEPOLYPOINT(HDC hdc, INT count, const POINT16* points) {
  Driver d;
  if (!Locate(hdc, d)) {
    const COLORREF c = GetTextColor(hdc);
    for (int i = 0; i < count; ++i) SetPixel(hdc, points[i].x, points[i].y, c);
    return;
  }
  for (int i = 0; i < count; ++i) {
    display::Pixel(d.device, points[i].x, points[i].y, d.drawMode->TextColor, d.drawMode);
  }
}

// VOSTA16.35
void WIN16SIMPLEPOLYFULLARC(HDC hdc, INT count, const RECT16* rects) {
  for (int i = 0; i < count; ++i) {
    Ellipse(hdc, rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
  }
}

// VOSTA16.36
void WIN16SIMPLEPOLYRECTANGLE(HDC hdc, INT count, INT lineWidth, const RECT16* rects,
                              const RECT16* clip) {
  Driver d;
  const bool driver = Locate(hdc, d);
  const int w = lineWidth <= 0 ? 1 : lineWidth;
  const int half = w / 2;
  RECT16 c{};
  if (driver && clip) {
    c = *clip;
    Clip(c, Bounds(d.device));
  }
  const RECT16* cp = driver && clip ? &c : nullptr;
  bool tryBorder = true;
  for (int i = 0; i < count; ++i) {
    const RECT16& r = rects[i];
    const int W = r.right - r.left, H = r.bottom - r.top;
    if (w >= W || w >= H) {
      if (H == 0 && W != 0) {
        Fill(hdc, d, r.left, r.top - half, W, w, cp);
      } else if (W == 0 && H != 0) {
        Fill(hdc, d, r.left - half, r.top, w, H, cp);
      } else {
        Fill(hdc, d, r.left - half, r.top - half, W + w, H + w, cp);
      }
      continue;
    }
    if (tryBorder && cp) {
      if (display::FastBorder(&r, static_cast<WORD>(w), static_cast<WORD>(w), d.lineRop(),
                              d.device, d.brush, d.drawMode, cp)) {
        continue;
      }
      tryBorder = false;
    }
    // Four bars, each clipped (the driver clips them to the device anyway).
    const int x0 = r.left - half, y0 = r.top - half;
    Fill(hdc, d, x0, y0, W + w, w, cp);
    Fill(hdc, d, x0, y0 + w, w, H - w, cp);
    Fill(hdc, d, r.right - half, y0 + w, w, H - w, cp);
    Fill(hdc, d, x0, r.bottom - half, W + w, w, cp);
  }
}

// VOSTA16.37: the destination DC's brush goes with the blit, so the
// pattern operations draw with it.
INT WIN16BITBLT(HDC dst, INT x, INT y, INT width, INT height, HDC src, INT sx, INT sy,
                DWORD rop3) {
  Driver dd, sd;
  if (!Locate(dst, dd)) return BitBlt(dst, x, y, width, height, src, sx, sy, rop3);
  const PDEVICE* source = dd.device;
  if (src && src != dst) {
    if (!Locate(src, sd)) return BitBlt(dst, x, y, width, height, src, sx, sy, rop3);
    source = sd.device;
  }
  return display::BitBlt(dd.device, x, y, source, sx, sy, width, height, rop3, dd.brush,
                         dd.drawMode);
}

// VOSTA16.38
void WIN16POLYBITBLT(HDC dst, const INT* items, HDC src, INT count, DWORD rop3) {
  for (int i = 0; i < count; ++i) {
    const INT* it = items + 6 * i;
    if (it[4] == 0) continue;
    WIN16BITBLT(dst, it[2], it[3], it[4], it[5], src, it[0], it[1], rop3);
  }
}

// VOSTA16.39
void WIN16POLYTOTEXT(HDC hdc, const INT* items, const char* base, INT count, INT xOrigin,
                     INT yOrigin, const RECT16* clip) {
  Driver d;
  const bool driver = clip && Locate(hdc, d);
  if (driver && (d.flags & gdi::kDcDirty)) {
    ExtTextOut(hdc, 0, 0, 0, nullptr, nullptr, 0, nullptr);
    Locate(hdc, d);
  }
  // One transform record for every call, as the driver only reads it.
  static display::TEXTXFORM xform;
  if (driver && d.font) {
    xform = display::TEXTXFORM{};
    xform.ftHeight = static_cast<INT>(d.font->dfPixHeight);
    xform.ftWidth = static_cast<INT>(d.font->dfAvgWidth);
    xform.ftWeight = static_cast<INT>(d.font->dfWeight);
    xform.ftItalic = d.font->dfItalic;
    xform.ftUnderline = d.font->dfUnderline;
    xform.ftStrikeOut = d.font->dfStrikeOut;
    xform.ftAccelerator = State().probe.textCaps;
  }
  for (int i = 0; i < count; ++i) {
    const INT* it = items + 4 * i;
    const INT x = static_cast<INT>(xOrigin + it[0]), y = static_cast<INT>(yOrigin + it[1]);
    const char* text = base + static_cast<WORD>(it[3]);
    // Text the driver refuses (a dirty record, no font) goes through GDI.
    if (driver && d.font && !(d.flags & gdi::kDcDirty)) {
      RECT16 c = *clip;
      Clip(c, Bounds(d.device));
      display::ExtTextOut(d.device, x, y, &c, text, it[2], d.font, d.drawMode, &xform, nullptr,
                          nullptr, 0);
    } else {
      ExtTextOut(hdc, x, y, 0, nullptr, text, static_cast<UINT>(it[2]), nullptr);
    }
  }
}

// VOSTA16.40
void WIN16POLYOPAQUETEXT(HDC hdc, const INT* items, const char* base, const RECT* rects,
                         INT count, INT yOrigin) {
  for (int i = 0; i < count; ++i) {
    const INT* it = items + 4 * i;
    ExtTextOut(hdc, it[0], static_cast<INT>(yOrigin + it[1]), ETO_OPAQUE, &rects[i],
               base + static_cast<WORD>(it[3]), static_cast<UINT>(it[2]), nullptr);
  }
}

// VOSTA16.41-45: the server's glue has these entries; they draw nothing.
void WIN16SSPOLYSEGMENT() {}
void WIN16SIMPDSPOLYSEGMENT() {}
void WIN16SIMPDSPOLYLINE() {}
void WIN16DSPOLYSEGMENT() {}
void WIN16DSPOLYLINE() {}

}  // namespace pcv::vosta16
