// RealizeObject, ColorInfo, Control and the hardware palette.
#include <algorithm>
#include <cstring>

#include "platform/display/driver.h"

namespace pcv::display {

namespace {

// 8x8 hatch lines, MSB leftmost, by hatch style.
void HatchMask(int hatch, uint8_t* mask) {
  for (int r = 0; r < 8; ++r) {
    uint8_t m = 0;
    const bool horiz = hatch == 0 || hatch == 4;
    const bool vert = hatch == 1 || hatch == 4;
    const bool fdiag = hatch == 2 || hatch == 5;  // top left to bottom right
    const bool bdiag = hatch == 3 || hatch == 5;
    if (horiz && r == 7) m = 0xFF;
    if (vert) m |= 0x01;
    if (fdiag) m |= static_cast<uint8_t>(0x80 >> r);
    if (bdiag) m |= static_cast<uint8_t>(0x01 << r);
    mask[r] = m;
  }
}

int BppOf(const PDEVICE* dev) {
  if (!dev || dev->bmType != 0) return 8;
  return dev->bmBitsPixel == 1 ? 1 : 8;
}

}  // namespace

DWORD RealizeObject(const PDEVICE* dev, INT style, const void* logIn, void* physOut,
                    const TEXTXFORM* xform) {
  if (style < 0) return 1;  // forgetting a physical object frees nothing here
  const int bpp = BppOf(dev);
  switch (style) {
    case OBJ_PEN: {
      if (!physOut) return sizeof(PPEN);
      if (!logIn) return 0;
      const auto* lp = static_cast<const LOGPEN16*>(logIn);
      auto* pp = static_cast<PPEN*>(physOut);
      pp->style = lp->lopnStyle > 6 ? 0 : lp->lopnStyle;
      pp->width = static_cast<WORD>(std::max<int>(0, lp->lopnWidth.x));
      pp->color = PhysicalColor(lp->lopnColor, bpp);
      return sizeof(PPEN);
    }
    case OBJ_BRUSH: {
      if (!physOut) return sizeof(PBRUSH);
      if (!logIn) return 0;
      const auto* lb = static_cast<const LOGBRUSH16*>(logIn);
      auto* pb = static_cast<PBRUSH*>(physOut);
      std::memset(pb, 0, sizeof(*pb));
      switch (lb->lbStyle) {
        case 1:  // BS_NULL
          pb->style = 1;
          break;
        case 2:  // BS_HATCHED
          pb->style = 2;
          pb->color = PhysicalColor(lb->lbColor, bpp);
          HatchMask(std::clamp<int>(lb->lbHatch, 0, 5), pb->mask);
          break;
        case 3: {  // BS_PATTERN: the first 8x8 pixels of the pattern's bitmap
          const auto* in = static_cast<const PatternBrushIn*>(logIn);
          auto src = SurfaceOf(in->pattern);
          if (!src) return 0;
          pb->style = 3;
          pb->mono = src->bpp == 1 && bpp == 8;
          for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
              uint8_t v = src->get(c % src->width, r % src->height);
              if (src->bpp == 8 && bpp == 1) {
                Rgb rgb = TheScreen().palette[v];
                v = static_cast<uint8_t>(PhysicalColor(ToColorref(rgb), 1));
              }
              pb->pattern[r * 8 + c] = v;
            }
          }
          break;
        }
        default:  // BS_SOLID
          pb->style = 0;
          pb->color = PhysicalColor(lb->lbColor, bpp);
          std::memset(pb->pattern, static_cast<uint8_t>(pb->color), sizeof(pb->pattern));
      }
      return sizeof(PBRUSH);
    }
    case OBJ_FONT:
      return 0;  // no device fonts: GDI uses its raster fonts
    default:
      return 0;
  }
}

DWORD ColorInfo(const PDEVICE* dev, DWORD color, DWORD* physColor) {
  const int bpp = BppOf(dev);
  DWORD phys = color;
  if (physColor) {
    phys = PhysicalColor(color, bpp);
    *physColor = phys;
  }
  if (bpp == 1) return (phys & 1) ? 0xFFFFFF : 0;
  return ToColorref(TheScreen().palette[phys & 0xFF]);
}

INT Control(const PDEVICE* dev, WORD function, const void* in, void* out) {
  switch (function) {
    case QUERYESCSUPPORT: {
      if (!in) return 0;
      WORD esc;
      std::memcpy(&esc, in, 2);
      return esc == QUERYESCSUPPORT ? 1 : 0;  // 4104 (segment pairs) is not offered
    }
    default:
      return 0;
  }
}

void SetPalette(WORD start, WORD count, const BYTE* colors) {
  if (!colors || start >= 256) return;
  Screen& s = TheScreen();
  const int n = std::min<int>(count, 256 - start);
  for (int i = 0; i < n; ++i)
    s.palette[start + i] = {colors[i * 4], colors[i * 4 + 1], colors[i * 4 + 2]};
  ++s.paletteSerial;
  if (s.onPaletteChange) s.onPaletteChange();
  if (s.onDraw) s.onDraw();
}

WORD GetPalette(WORD start, WORD count, BYTE* colors) {
  if (!colors || start >= 256) return 0;
  const Screen& s = TheScreen();
  const int n = std::min<int>(count, 256 - start);
  for (int i = 0; i < n; ++i) {
    colors[i * 4] = s.palette[start + i].r;
    colors[i * 4 + 1] = s.palette[start + i].g;
    colors[i * 4 + 2] = s.palette[start + i].b;
    colors[i * 4 + 3] = 0;
  }
  return static_cast<WORD>(n);
}

}  // namespace pcv::display
