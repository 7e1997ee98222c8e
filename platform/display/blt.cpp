// BitBlt: every ternary raster operation over pattern, source and
// destination, clipped to both surfaces, with mono/colour conversion.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/driver.h"

namespace pcv::display {

namespace {

constexpr bool UsesSource(uint8_t rop) {
  return (((rop >> 2) ^ rop) & 0x33) != 0;
}
constexpr bool UsesPattern(uint8_t rop) {
  return (((rop >> 4) ^ rop) & 0x0F) != 0;
}

uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Applies the operation in place to n pixels of an 8-bit destination row, a
// 64-bit word (8 pixels) at a time.  The pattern repeats every 8 pixels, so
// it is one word for the whole row, laid out from the row's first pixel;
// `keep` has 0xFF in the bytes of the period the operation leaves alone
// (the gaps of a transparent hatch).  `s` is the source row (unused and
// possibly null when the operation takes none).
using RowOp = void (*)(uint64_t pattern, uint64_t keep, const uint8_t* s, uint8_t* d, int n);

template <uint8_t Rop>
void RowOf(uint64_t P, uint64_t keep, const uint8_t* s, uint8_t* d, int n) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const uint64_t S = UsesSource(Rop) ? Load8(s + k) : 0;
    const uint64_t D = Load8(d + k);
    const uint64_t R = (Rop3Word(Rop, P, S, D) & ~keep) | (D & keep);
    std::memcpy(d + k, &R, 8);
  }
  for (int b = 0; k < n; ++k, b += 8) {
    const uint64_t S = UsesSource(Rop) ? s[k] : 0;
    const uint64_t R = Rop3Word(Rop, P >> b, S, d[k]);
    const uint64_t K = keep >> b;
    d[k] = static_cast<uint8_t>((R & ~K) | (d[k] & K));
  }
}

template <size_t... I>
constexpr std::array<RowOp, 256> MakeRowOps(std::index_sequence<I...>) {
  return {&RowOf<static_cast<uint8_t>(I)>...};
}
constexpr std::array<RowOp, 256> kRowOps = MakeRowOps(std::make_index_sequence<256>{});

RowOp RowOpFor(uint8_t rop) { return kRowOps[rop]; }

}  // namespace

void PatternPeriod(const PBRUSH& brush, const DRAWMODE* dm, int bpp, int y, int x0,
                   uint8_t period[8], uint8_t skipPeriod[8]) {
  const uint8_t fg = dm ? static_cast<uint8_t>(dm->TextColor) : 0;
  const uint8_t bg = dm ? static_cast<uint8_t>(dm->bkColor) : (bpp == 1 ? 1 : 255);
  const bool opaque = !dm || dm->bkMode != 1;
  const int row = y & 7;
  uint8_t cells[8];
  uint8_t skips[8] = {};
  for (int c = 0; c < 8; ++c) {
    switch (brush.style) {
      case 2: {  // hatched: lines in the brush's colour, gaps in the background
        const bool line = (brush.mask[row] >> (7 - c)) & 1;
        cells[c] = line ? static_cast<uint8_t>(brush.color) : bg;
        skips[c] = !line && !opaque;
        break;
      }
      case 3: {
        const uint8_t v = brush.pattern[row * 8 + c];
        cells[c] = brush.mono ? (v ? bg : fg) : v;
        break;
      }
      default:
        cells[c] = static_cast<uint8_t>(brush.color);
    }
  }
  for (int i = 0; i < 8; ++i) period[i] = cells[(x0 + i) & 7], skipPeriod[i] = skips[(x0 + i) & 7];
}

void PatternRow(const PBRUSH& brush, const DRAWMODE* dm, int bpp, int y, int x0, int n,
                uint8_t* out, uint8_t* skip) {
  // The row repeats every 8 pixels: lay out one period from x0, then copy.
  uint8_t period[8], skipPeriod[8];
  PatternPeriod(brush, dm, bpp, y, x0, period, skipPeriod);
  for (int i = 0; i < n; i += 8) {
    const int k = std::min(8, n - i);
    std::memcpy(out + i, period, k);
    if (skip) std::memcpy(skip + i, skipPeriod, k);
  }
}

// Reads n pixels of a source row into the destination's format.
static void SourceRow(const Surface& src, int sx, int sy, int n, const Surface& dst,
                      const DRAWMODE* dm, uint8_t* out) {
  if (src.bpp == 8 && dst.bpp == 8) {
    std::memcpy(out, src.bits + sy * src.stride + sx, n);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const uint8_t v = src.get(sx + i, sy);
    if (src.bpp == dst.bpp) {
      out[i] = v;
    } else if (src.bpp == 1) {
      // mono to colour: white bits take the background colour, black the text colour
      out[i] = v ? (dm ? static_cast<uint8_t>(dm->bkColor) : 255)
                 : (dm ? static_cast<uint8_t>(dm->TextColor) : 0);
    } else {
      // colour to mono: the background colour becomes white, all else black
      out[i] = dm ? (v == static_cast<uint8_t>(dm->bkColor)) : (v == 255);
    }
  }
}

bool ClipBox(int& x, int& y, int& w, int& h, int left, int top, int right, int bottom) {
  if (x < left) w -= left - x, x = left;
  if (y < top) h -= top - y, y = top;
  if (x + w > right) w = right - x;
  if (y + h > bottom) h = bottom - y;
  return w > 0 && h > 0;
}

INT BitBlt(const PDEVICE* dstDev, INT dx0, INT dy0, const PDEVICE* srcDev, INT sx0, INT sy0,
           INT w0, INT h0, DWORD rop3, const PBRUSH* brush, const DRAWMODE* dm) {
  const uint8_t rop = static_cast<uint8_t>(rop3 >> 16);
  auto dstS = SurfaceOf(dstDev);
  if (!dstS) return 0;
  Surface dst = *dstS;
  const bool useS = UsesSource(rop), useP = UsesPattern(rop);
  std::optional<Surface> srcS;
  if (useS) {
    srcS = SurfaceOf(srcDev);
    if (!srcS) return 0;
  }
  if (useP) {
    if (!brush) return 0;         // a pattern operation needs a brush
    if (brush->style == 1) return 1;  // the hollow brush draws nothing
  }
  int dx = dx0, dy = dy0, w = w0, h = h0;
  int sx = sx0, sy = sy0;
  // Clip to the destination, moving the source along.
  {
    const int ox = dx, oy = dy;
    if (!ClipBox(dx, dy, w, h, 0, 0, dst.width, dst.height)) return 1;
    sx += dx - ox;
    sy += dy - oy;
  }
  if (useS) {
    const int ox = sx, oy = sy;
    if (!ClipBox(sx, sy, w, h, 0, 0, srcS->width, srcS->height)) return 1;
    dx += sx - ox;
    dy += sy - oy;
  }
  const uint8_t mask = dst.pixelMask();
  const bool sameSurface = useS && srcS->bits == dst.bits;

  // Plain copies and fills.
  if (rop == 0xCC && srcS->bpp == 8 && dst.bpp == 8) {
    if (sameSurface && dy > sy) {
      for (int r = h - 1; r >= 0; --r)
        std::memmove(dst.bits + (dy + r) * dst.stride + dx, srcS->bits + (sy + r) * srcS->stride + sx, w);
    } else {
      for (int r = 0; r < h; ++r)
        std::memmove(dst.bits + (dy + r) * dst.stride + dx, srcS->bits + (sy + r) * srcS->stride + sx, w);
    }
    return 1;
  }
  if (dst.bpp == 8 && (rop == 0x00 || rop == 0xFF || (rop == 0xF0 && brush->style == 0))) {
    const uint8_t v = rop == 0x00 ? 0 : rop == 0xFF ? 255 : static_cast<uint8_t>(brush->color);
    for (int r = 0; r < h; ++r) std::memset(dst.bits + (dy + r) * dst.stride + dx, v, w);
    return 1;
  }

  const bool bottomUp = sameSurface && dy > sy;
  if (dst.bpp == 8) {
    // In place: the source row is read where it lies unless it must first
    // be converted or may overlap the destination row.
    const bool direct = useS && srcS->bpp == 8 && !sameSurface;
    std::vector<uint8_t> sbuf(useS && !direct ? w : 0);
    const RowOp combine = RowOpFor(rop);
    for (int i = 0; i < h; ++i) {
      const int r = bottomUp ? h - 1 - i : i;
      const int y = dy + r;
      uint64_t P = 0, keep = 0;
      if (useP) {
        uint8_t period[8], skipPeriod[8];
        PatternPeriod(*brush, dm, dst.bpp, y, dx, period, skipPeriod);
        std::memcpy(&P, period, 8);
        if (brush->style == 2) {
          std::memcpy(&keep, skipPeriod, 8);
          keep *= 0xFF;  // bytes of 0 or 1 become 0x00 or 0xFF
        }
      }
      const uint8_t* srow = nullptr;
      if (direct) {
        srow = srcS->bits + (sy + r) * srcS->stride + sx;
      } else if (useS) {
        SourceRow(*srcS, sx, sy + r, w, dst, dm, sbuf.data());
        srow = sbuf.data();
      }
      combine(P, keep, srow, dst.bits + y * dst.stride + dx, w);
    }
    return 1;
  }

  std::vector<uint8_t> pbuf(w + 8), sbuf(w + 8), skip(w + 8);
  for (int i = 0; i < h; ++i) {
    const int r = bottomUp ? h - 1 - i : i;
    const int y = dy + r;
    if (useP) {
      PatternRow(*brush, dm, dst.bpp, y, dx, w, pbuf.data(), skip.data());
      if (dst.bpp == 1 && brush->style != 3) {
        // Colour brushes on a mono device: their physical colours are 0/1 already.
        for (int k = 0; k < w; ++k) pbuf[k] &= 1;
      }
    }
    if (useS) SourceRow(*srcS, sx, sy + r, w, dst, dm, sbuf.data());
    for (int k = 0; k < w; ++k) {
      if (useP && brush->style == 2 && skip[k]) continue;
      const uint8_t dv = dst.get(dx + k, y);
      dst.set(dx + k, y, static_cast<uint8_t>(Rop3Word(rop, pbuf[k], sbuf[k], dv)) & mask);
    }
  }
  return 1;
}

}  // namespace pcv::display
