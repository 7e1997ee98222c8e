// Device-independent bitmaps: bottom-up scan lines of 1, 4, 8 or 24 bits,
// rows padded to 4 bytes, with an RGB or palette-index colour table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace pcv::gdi {

using namespace win16;

namespace {

struct DibFormat {
  int width = 0, height = 0, bpp = 0, stride = 0, colors = 0;
};

bool FormatOf(const BITMAPINFOHEADER* h, DibFormat& f) {
  if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biPlanes != 1 || h->biCompression != BI_RGB) return false;
  if (h->biWidth <= 0 || h->biHeight <= 0 || h->biWidth > 0x7FFF || h->biHeight > 0x7FFF) return false;
  if (h->biBitCount != 1 && h->biBitCount != 4 && h->biBitCount != 8 && h->biBitCount != 24) return false;
  f.width = h->biWidth;
  f.height = h->biHeight;
  f.bpp = h->biBitCount;
  f.stride = ((f.width * f.bpp + 31) / 32) * 4;
  f.colors = f.bpp == 24 ? 0 : (h->biClrUsed && h->biClrUsed < (1u << f.bpp) ? static_cast<int>(h->biClrUsed) : 1 << f.bpp);
  return true;
}

// The physical colour of every colour-table entry.
std::vector<uint8_t> PhysTable(Dc& dc, const BITMAPINFO* info, const DibFormat& f, UINT usage) {
  std::vector<uint8_t> t(256, 0);
  const auto* table = reinterpret_cast<const uint8_t*>(info) + info->bmiHeader.biSize;
  for (int i = 0; i < f.colors; ++i) {
    COLORREF c;
    if (usage == DIB_PAL_COLORS) {
      WORD idx;
      std::memcpy(&idx, table + i * 2, 2);
      c = PALETTEINDEX(idx);
    } else {
      c = RGB(table[i * 4 + 2], table[i * 4 + 1], table[i * 4]);
    }
    t[i] = static_cast<uint8_t>(PhysColor(dc, c));
  }
  return t;
}

uint32_t DibPixel(const uint8_t* row, int x, int bpp) {
  switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return row[x];
    default: return row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);  // B, G, R
  }
}

// Writes DIB lines [start, start+lines) into a surface whose top row is the
// DIB's scan line `topLine` (DIBs run bottom-up).
void DibToSurface(Dc& dc, display::Surface& s, const DibFormat& f, const uint8_t* bits, const BITMAPINFO* info,
                  UINT usage, int start, int lines, int topLine) {
  const std::vector<uint8_t> table = f.bpp == 24 ? std::vector<uint8_t>() : PhysTable(dc, info, f, usage);
  const int bpp = s.bpp;
  for (int l = 0; l < lines; ++l) {
    const int scan = start + l;
    const int y = topLine - scan;
    if (y < 0 || y >= s.height) continue;
    const uint8_t* row = bits + static_cast<size_t>(l) * f.stride;
    for (int x = 0; x < std::min(f.width, s.width); ++x) {
      const uint32_t v = DibPixel(row, x, f.bpp);
      uint8_t phys;
      if (f.bpp == 24) {
        const COLORREF c = RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
        phys = static_cast<uint8_t>(display::PhysicalColor(c, bpp));
      } else {
        phys = v < static_cast<uint32_t>(f.colors) ? table[v] : 0;
        if (bpp == 1) {
          // Mono targets: through the table entry's brightness.
          const display::Rgb rgb = display::TheScreen().palette[phys];
          phys = static_cast<uint8_t>(display::PhysicalColor(display::ToColorref(rgb), 1));
          if (usage != DIB_PAL_COLORS) {
            const auto* t = reinterpret_cast<const uint8_t*>(info) + info->bmiHeader.biSize;
            phys = static_cast<uint8_t>(display::PhysicalColor(RGB(t[v * 4 + 2], t[v * 4 + 1], t[v * 4]), 1));
          }
        }
      }
      s.set(x, y, phys);
    }
  }
}

// A bitmap of the DC's format holding DIB lines [start, start+lines), its
// top row the DIB's scan line start+lines-1.
HBITMAP DibBitmap(Dc& dc, const DibFormat& f, const void* bits, const BITMAPINFO* info, UINT usage, int start,
                  int lines) {
  HBITMAP bm = NewBitmap(f.width, lines, DeviceBpp(dc), nullptr);
  if (!bm) return 0;
  display::Surface s = BitmapSurface(FindObject(bm, kTypeBitmap)->bitmap);
  DibToSurface(dc, s, f, static_cast<const uint8_t*>(bits), info, usage, start, lines, start + lines - 1);
  return bm;
}

}  // namespace

}  // namespace pcv::gdi

namespace win16 {

using namespace pcv::gdi;

INT SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  Dc* dc = FindDc(hdc);
  Object* o = FindObject(hbm, kTypeBitmap);
  DibFormat f;
  if (!dc || !o || !bits || !info || !FormatOf(&info->bmiHeader, f)) return 0;
  if (start >= static_cast<UINT>(f.height)) return 0;
  lines = std::min<UINT>(lines, static_cast<UINT>(f.height) - start);
  pcv::display::Surface s = BitmapSurface(o->bitmap);
  // Scan line 0 is the bitmap's bottom row.
  DibToSurface(*dc, s, f, static_cast<const uint8_t*>(bits), info, usage, static_cast<int>(start),
               static_cast<int>(lines), o->bitmap.height - 1);
  return static_cast<INT>(lines);
}

INT GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  Dc* dc = FindDc(hdc);
  Object* o = FindObject(hbm, kTypeBitmap);
  if (!dc || !o || !info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  const Bitmap& bm = o->bitmap;
  if (h.biBitCount == 0) h.biBitCount = static_cast<WORD>(bm.bpp);
  h.biWidth = bm.width;
  h.biHeight = bm.height;
  h.biPlanes = 1;
  h.biCompression = BI_RGB;
  DibFormat f;
  if (!FormatOf(&h, f)) return 0;
  h.biSizeImage = static_cast<DWORD>(f.stride) * f.height;
  // The colour table: the device's colours the bits will index.
  auto* table = reinterpret_cast<uint8_t*>(info) + h.biSize;
  const auto& hw = pcv::display::TheScreen().palette;
  std::vector<pcv::display::Rgb> colors;
  if (f.bpp == 1) colors = {{0, 0, 0}, {255, 255, 255}};
  else if (f.bpp == 4) for (int i = 0; i < 16; ++i) colors.push_back(pcv::display::kStaticColors[i < 8 ? i : i + 4]);
  else if (f.bpp == 8) colors.assign(hw.begin(), hw.end());
  for (size_t i = 0; i < colors.size(); ++i) {
    if (usage == DIB_PAL_COLORS) {
      const WORD idx = static_cast<WORD>(i);
      std::memcpy(table + i * 2, &idx, 2);
    } else {
      table[i * 4] = colors[i].b, table[i * 4 + 1] = colors[i].g, table[i * 4 + 2] = colors[i].r, table[i * 4 + 3] = 0;
    }
  }
  if (!bits) return static_cast<INT>(bm.height);
  if (start >= static_cast<UINT>(bm.height)) return 0;
  lines = std::min<UINT>(lines, static_cast<UINT>(bm.height) - start);
  const pcv::display::Surface s = BitmapSurface(bm);
  auto* out = static_cast<uint8_t*>(bits);
  for (UINT l = 0; l < lines; ++l) {
    const int y = bm.height - 1 - static_cast<int>(start + l);
    uint8_t* row = out + static_cast<size_t>(l) * f.stride;
    std::memset(row, 0, f.stride);
    for (int x = 0; x < bm.width; ++x) {
      const uint8_t v = s.get(x, y);
      const pcv::display::Rgb rgb = bm.bpp == 1 ? (v ? pcv::display::Rgb{255, 255, 255} : pcv::display::Rgb{0, 0, 0}) : hw[v];
      switch (f.bpp) {
        case 1: {
          const bool white = bm.bpp == 1 ? v : (rgb.r * 30 + rgb.g * 59 + rgb.b * 11) / 100 >= 128;
          if (white) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
          break;
        }
        case 4: {
          int best = 0, bestD = 1 << 30;
          for (int i = 0; i < 16; ++i) {
            const int dr = colors[i].r - rgb.r, dg = colors[i].g - rgb.g, db = colors[i].b - rgb.b;
            if (dr * dr + dg * dg + db * db < bestD) bestD = dr * dr + dg * dg + db * db, best = i;
          }
          row[x >> 1] |= static_cast<uint8_t>((x & 1) ? best : best << 4);
          break;
        }
        case 8: row[x] = bm.bpp == 1 ? (v ? 255 : 0) : v; break;
        default: row[x * 3] = rgb.b, row[x * 3 + 1] = rgb.g, row[x * 3 + 2] = rgb.r;
      }
    }
  }
  return static_cast<INT>(lines);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* hdr, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  Dc* dc = FindDc(hdc);
  DibFormat f;
  if (!dc || !FormatOf(hdr, f)) return 0;
  HBITMAP bm = NewBitmap(f.width, f.height, DeviceBpp(*dc), nullptr);
  if (bm && (init & 4) && bits && info) SetDIBits(hdc, bm, 0, static_cast<UINT>(f.height), bits, info, usage);
  return bm;
}

INT SetDIBitsToDevice(HDC hdc, INT x, INT y, INT cx, INT cy, INT srcX, INT srcY, UINT start, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage) {
  Dc* dc = FindDc(hdc);
  DibFormat f;
  if (!dc || !bits || !info || !FormatOf(&info->bmiHeader, f) || lines == 0) return 0;
  if (start >= static_cast<UINT>(f.height)) return 0;
  lines = std::min<UINT>(lines, static_cast<UINT>(f.height) - start);
  HBITMAP bm = DibBitmap(*dc, f, bits, info, usage, static_cast<int>(start), static_cast<int>(lines));
  if (!bm) return 0;
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, bm);
  // srcY counts from the DIB's bottom; the bitmap's top row is scan line
  // start+lines-1.
  BitBlt(hdc, x, y, cx, cy, mem, srcX, static_cast<INT>(start + lines - srcY - cy), SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
  return static_cast<INT>(lines);
}

INT StretchDIBits(HDC hdc, INT x, INT y, INT cx, INT cy, INT srcX, INT srcY, INT srcCx, INT srcCy, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop) {
  Dc* dc = FindDc(hdc);
  DibFormat f;
  if (!dc || !bits || !info || !FormatOf(&info->bmiHeader, f)) return 0;
  HBITMAP bm = DibBitmap(*dc, f, bits, info, usage, 0, f.height);
  if (!bm) return 0;
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = SelectObject(mem, bm);
  StretchBlt(hdc, x, y, cx, cy, mem, srcX, static_cast<INT>(f.height - srcY - srcCy), srcCx, srcCy, rop);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bm);
  return static_cast<INT>(f.height);
}

}  // namespace win16
