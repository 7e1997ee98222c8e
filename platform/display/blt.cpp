// BitBlt: every ternary raster operation over pattern, source and
// destination, clipped to both surfaces, with mono/colour conversion.
#include <algorithm>
#include <array>
#include <utility>
#include <cstring>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/driver.h"

namespace pcv::display {

namespace {

bool UsesSource(uint8_t rop) { return (((rop >> 2) ^ rop) & 0x33) != 0; }
bool UsesPattern(uint8_t rop) { return (((rop >> 4) ^ rop) & 0x0F) != 0; }

// Applies the operation to a row, 8 pixels a step: the common operations
// have their own loops, the rest go through the boolean table.
using RowOp = void (*)(const uint8_t* p, const uint8_t* s, uint8_t* d, int n);

template <uint8_t Rop>
void RowOf(const uint8_t* p, const uint8_t* s, uint8_t* d, int n) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t P, S, D;
    std::memcpy(&P, p + k, 8);
    std::memcpy(&S, s + k, 8);
    std::memcpy(&D, d + k, 8);
    const uint64_t R = Rop3Word(Rop, P, S, D);
    std::memcpy(d + k, &R, 8);
  }
  for (; k < n; ++k) d[k] = static_cast<uint8_t>(Rop3Word(Rop, p[k], s[k], d[k]));
}

template <size_t... I>
constexpr std::array<RowOp, 256> MakeRowOps(std::index_sequence<I...>) {
  return {&RowOf<static_cast<uint8_t>(I)>...};
}
constexpr std::array<RowOp, 256> kRowOps = MakeRowOps(std::make_index_sequence<256>{});

RowOp RowOpFor(uint8_t rop) { return kRowOps[rop]; }

}  // namespace

void PatternRow(const PBRUSH& brush, const DRAWMODE* dm, int bpp, int y, int x0, int n,
                uint8_t* out, uint8_t* skip) {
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
  // The row repeats every 8 pixels: lay out one period from x0, then copy.
  uint8_t period[8], skipPeriod[8];
  for (int i = 0; i < 8; ++i) period[i] = cells[(x0 + i) & 7], skipPeriod[i] = skips[(x0 + i) & 7];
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

  std::vector<uint8_t> pbuf(w + 8), sbuf(w + 8), dbuf(w + 8), skip(w + 8);
  const RowOp combine = RowOpFor(rop);
  const bool bottomUp = sameSurface && dy > sy;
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
    if (dst.bpp == 8) {
      uint8_t* d = dst.bits + y * dst.stride + dx;
      std::memcpy(dbuf.data(), d, w);
      combine(pbuf.data(), sbuf.data(), dbuf.data(), w);
      if (useP && brush->style == 2) {
        for (int j = 0; j < w; ++j)
          if (!skip[j]) d[j] = dbuf[j];
      } else {
        std::memcpy(d, dbuf.data(), w);
      }
    } else {
      for (int k = 0; k < w; ++k) {
        if (useP && brush->style == 2 && skip[k]) continue;
        const uint8_t dv = dst.get(dx + k, y);
        dst.set(dx + k, y, static_cast<uint8_t>(Rop3Word(rop, pbuf[k], sbuf[k], dv)) & mask);
      }
    }
  }
  return 1;
}

}  // namespace pcv::display
