// The framebuffer, its palette, the device's surfaces and its capabilities.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/display/display.h"
#include "platform/kernel/descriptors.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"

namespace pcv::display {

using namespace win16;

// Palette entries 0-9 and 246-255 of an 8-bit display.
const std::array<Rgb, 20> kStaticColors = {{
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0},  // 0-9
    {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00},
    {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF},
    {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},  // 246-255
}};

bool IsStaticIndex(int index) { return index < 10 || index >= 246; }
int StaticSlot(int index) { return index < 10 ? index : index - 236; }
static int IndexOfSlot(int slot) { return slot < 10 ? slot : slot + 236; }

static int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

uint8_t NearestStatic(Rgb c) {
  int best = 0, bestD = 1 << 30;
  for (int i = 0; i < 20; ++i) {
    const int d = Distance(c, kStaticColors[i]);
    if (d < bestD) bestD = d, best = i;
  }
  return static_cast<uint8_t>(IndexOfSlot(best));
}

uint8_t NearestHardware(Rgb c) {
  const auto& pal = TheScreen().palette;
  int best = 0, bestD = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    const int d = Distance(c, pal[i]);
    if (d < bestD) bestD = d, best = i;
  }
  return static_cast<uint8_t>(best);
}

Rgb ToRgb(DWORD c) {
  return {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
          static_cast<uint8_t>((c >> 16) & 0xFF)};
}
DWORD ToColorref(Rgb c) { return c.r | (c.g << 8) | (static_cast<DWORD>(c.b) << 16); }

DWORD PhysicalColor(DWORD colorref, int bpp) {
  const Rgb rgb = ToRgb(colorref);
  if (bpp == 1) {
    // Mono devices: only black and white; bright colours go white.
    return (rgb.r * 30 + rgb.g * 59 + rgb.b * 11) / 100 >= 128 ? 1 : 0;
  }
  switch (colorref >> 24) {
    case 0x01:  // PALETTEINDEX: taken as a hardware index here; GDI maps
                // logical palette indices before calling
      return colorref & 0xFF;
    case 0x02:  // PALETTERGB without a palette: the nearest hardware entry
      return NearestHardware(rgb);
    default:
      return NearestStatic(rgb);
  }
}

static void ParseSize(const std::string& s, int& w, int& h) {
  int a = 0, b = 0;
  if (std::sscanf(s.c_str(), "%dx%d", &a, &b) == 2 && a >= 64 && b >= 64 && a <= 1600 &&
      b <= 1200) {
    w = a;
    h = b;
  }
}

Screen& TheScreen() {
  Pc& pc = Pc::current();
  Screen& s = pc.state<Screen>();
  if (s.pixels.empty()) {
    auto it = pc.config().settings.find("display.size");
    if (it != pc.config().settings.end()) ParseSize(it->second, s.width, s.height);
    s.pixels.assign(static_cast<size_t>(s.width) * s.height, 0);
    // Between the static colours: a colour cube, until palettes take them.
    for (int i = 0; i < 256; ++i) {
      if (IsStaticIndex(i)) {
        s.palette[i] = kStaticColors[StaticSlot(i)];
      } else {
        const int k = i - 10;  // 236 entries: 6x6x6 cube and greys
        if (k < 216) {
          s.palette[i] = {static_cast<uint8_t>((k % 6) * 51), static_cast<uint8_t>((k / 6 % 6) * 51),
                          static_cast<uint8_t>((k / 36) * 51)};
        } else {
          const uint8_t g = static_cast<uint8_t>(8 + (k - 216) * 12);
          s.palette[i] = {g, g, g};
        }
      }
    }
  }
  return s;
}

win16::FARPTR ScreenDeviceFar() {
  Screen& s = TheScreen();
  if (!s.deviceBlock) {
    auto* mod = kernel::FindLoadedByName("DISPLAY");
    s.deviceBlock = kernel::Heap().alloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(PDEVICE),
                                         mod ? mod->hModule : 0);
    auto* d = static_cast<PDEVICE*>(GlobalLock(s.deviceBlock));
    d->bmType = kScreenDeviceType;
    d->bmWidth = static_cast<WORD>(s.width);
    d->bmHeight = static_cast<WORD>(s.height);
    d->bmWidthBytes = static_cast<WORD>(s.width);
    d->bmPlanes = 1;
    d->bmBitsPixel = 8;
  }
  return GlobalLockFar(s.deviceBlock);
}

const PDEVICE* ScreenDevice() {
  return static_cast<const PDEVICE*>(HostPtrOf(ScreenDeviceFar(), sizeof(PDEVICE)));
}

Surface ScreenSurface() {
  Screen& s = TheScreen();
  if (s.onDraw) s.onDraw();
  return Surface{s.pixels.data(), s.width, s.height, s.width, 8};
}

std::optional<Surface> SurfaceOf(const PDEVICE* dev) {
  if (!dev) return std::nullopt;
  if (dev->bmType != 0) return ScreenSurface();
  if (dev->bmBitsPixel != 1 && dev->bmBitsPixel != 8) return std::nullopt;
  if (dev->bmPlanes != 1 || dev->bmWidth == 0 || dev->bmHeight == 0) return std::nullopt;
  const uint32_t rowMin = dev->bmBitsPixel == 8 ? dev->bmWidth : (dev->bmWidth + 7) / 8u;
  if (dev->bmWidthBytes < rowMin) return std::nullopt;
  const uint32_t bytes = static_cast<uint32_t>(dev->bmWidthBytes) * dev->bmHeight;
  // The bits are one block: its first selector's base and the block's size
  // (not the selector's 64 KB limit) bound the run.
  Pc& pc = Pc::current();
  const Descriptor* d = pc.ldt().get(SELECTOROF(dev->bmBits));
  if (!d || !d->allocated || !d->present) return std::nullopt;
  const uint32_t start = d->base + OFFSETOF(dev->bmBits);
  kernel::GlobalBlock* blk = kernel::Heap().find(SELECTOROF(dev->bmBits));
  if (!blk) blk = kernel::Heap().byLinear(d->base);
  uint32_t avail = 0;
  if (blk && d->base >= blk->linear && d->base < blk->linear + blk->size) {
    avail = blk->linear + blk->size - start;
  } else {
    avail = d->limit + 1 > OFFSETOF(dev->bmBits) ? d->limit + 1 - OFFSETOF(dev->bmBits) : 0;
  }
  if (bytes > avail) return std::nullopt;
  auto* host = static_cast<uint8_t*>(pc.memory().host(start, bytes));
  if (!host) return std::nullopt;
  return Surface{host, dev->bmWidth, dev->bmHeight, dev->bmWidthBytes, dev->bmBitsPixel};
}

int LogPixels() {
  Pc& pc = Pc::current();
  auto it = pc.config().settings.find("display.dpi");
  if (it != pc.config().settings.end() && it->second == "120") return 120;
  return 96;
}

int DeviceCaps(int index) {
  const Screen& s = TheScreen();
  const int dpi = LogPixels();
  switch (index) {
    case 0: return 0x030A;                        // DRIVERVERSION
    case 2: return 1;                             // TECHNOLOGY: DT_RASDISPLAY
    case 4: return s.width * 254 / (dpi * 10);    // HORZSIZE mm
    case 6: return s.height * 254 / (dpi * 10);   // VERTSIZE mm
    case 8: return s.width;                       // HORZRES
    case 10: return s.height;                     // VERTRES
    case 12: return 8;                            // BITSPIXEL
    case 14: return 1;                            // PLANES
    case 16: return -1;                           // NUMBRUSHES
    case 18: return 100;                          // NUMPENS
    case 20: return 0;                            // NUMMARKERS
    case 22: return 0;                            // NUMFONTS
    case 24: return 20;                           // NUMCOLORS: the static colours
    case 26: return sizeof(PDEVICE);              // PDEVICESIZE
    case 28: return 0x0001 | 0x0004 | 0x0008 | 0x0080;  // CURVECAPS: circles, ellipses, wide, ...
    case 30: return 0x0002 | 0x0008 | 0x0010 | 0x0020;  // LINECAPS: polyline, wide, styled
    case 32: return 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0010 | 0x0040;  // POLYGONALCAPS: PC_RECTANGLE 2
    case 34: return 0x0001 | 0x0004 | 0x0008;     // TEXTCAPS: OP_CHARACTER, CP_STROKE, CR_90
    case 36: return 0;                            // CLIPCAPS
    case 38:                                      // RASTERCAPS
      return 0x0001 | 0x0008 | 0x0080 | 0x0100 | 0x0200 | 0x0800 | 0x8000;
      // RC_BITBLT, RC_BITMAP64, RC_DI_BITMAP, RC_PALETTE, RC_DIBTODEV, RC_STRETCHBLT, RC_DEVBITS
    case 40: return 36;                           // ASPECTX
    case 42: return 36;                           // ASPECTY
    case 44: return 51;                           // ASPECTXY
    case 88: return dpi;                          // LOGPIXELSX
    case 90: return dpi;                          // LOGPIXELSY
    case 104: return 256;                         // SIZEPALETTE
    case 106: return 20;                          // NUMRESERVED
    case 108: return 18;                          // COLORRES
    default: return 0;
  }
}

DWORD Rop3OfRop2(int rop2) {
  static constexpr DWORD kTable[16] = {
      0x00000042, 0x000500A9, 0x000A0329, 0x000F0001, 0x00500325, 0x00550009,
      0x005A0049, 0x005F00E9, 0x00A000C9, 0x00A50065, 0x00AA0029, 0x00AF0229,
      0x00F00021, 0x00F50225, 0x00FA0089, 0x00FF0062};
  if (rop2 < 1 || rop2 > 16) rop2 = 13;
  return kTable[rop2 - 1];
}

uint8_t ApplyRop2(int rop2, uint8_t pen, uint8_t dst, uint8_t mask) {
  if (rop2 < 1 || rop2 > 16) rop2 = 13;
  const int f = rop2 - 1;  // bit (P<<1 | D) of f is the result
  uint8_t r = 0;
  for (int m = 0; m < 4; ++m) {
    if (!((f >> m) & 1)) continue;
    r |= ((m & 2) ? pen : ~pen) & ((m & 1) ? dst : ~dst);
  }
  return r & mask;
}

}  // namespace pcv::display
