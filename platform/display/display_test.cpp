#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/display/screenshot.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace pcv::display {
namespace {

using namespace win16;

// A memory bitmap in the PC's memory: its PDEVICE and bits.
struct MemBitmap {
  HGLOBAL devBlock = 0, bitsBlock = 0;
  PDEVICE* dev = nullptr;
  Surface surf;
  MemBitmap(int w, int h, int bpp) {
    const int stride = bpp == 8 ? (w + 1) & ~1 : ((w + 15) / 16) * 2;
    bitsBlock = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<DWORD>(stride) * h);
    devBlock = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(PDEVICE));
    dev = static_cast<PDEVICE*>(GlobalLock(devBlock));
    dev->bmType = 0;
    dev->bmWidth = static_cast<WORD>(w);
    dev->bmHeight = static_cast<WORD>(h);
    dev->bmWidthBytes = static_cast<WORD>(stride);
    dev->bmPlanes = 1;
    dev->bmBitsPixel = static_cast<BYTE>(bpp);
    dev->bmBits = GlobalLockFar(bitsBlock);
    surf = *SurfaceOf(dev);
  }
};

PBRUSH Solid(uint8_t c) {
  PBRUSH b{};
  b.style = 0;
  b.color = c;
  std::memset(b.pattern, c, 64);
  return b;
}

DRAWMODE Mode(int rop2 = 13, uint8_t fg = 0, uint8_t bg = 255, int bkMode = 2) {
  DRAWMODE dm{};
  dm.Rop2 = static_cast<INT>(rop2);
  dm.bkMode = static_cast<INT>(bkMode);
  dm.TextColor = fg;
  dm.bkColor = bg;
  return dm;
}

class DisplayTest : public testing::PcFixture {};

// With pattern 0xF0, source 0xCC and destination 0xAA in every pixel, any
// ternary operation leaves its own index: this walks all 256 through the
// whole BitBlt path (brush, source device, destination).
TEST_F(DisplayTest, BitBlt_AllRopsFollowTheirBooleanTable) {
  MemBitmap src(19, 3, 8), dst(19, 3, 8);
  std::memset(src.surf.bits, 0xCC, src.surf.stride * 3);
  const PBRUSH pat = Solid(0xF0);
  const DRAWMODE dm = Mode();
  for (int rop = 0; rop < 256; ++rop) {
    std::memset(dst.surf.bits, 0xAA, dst.surf.stride * 3);
    ASSERT_EQ(BitBlt(dst.dev, 0, 0, src.dev, 0, 0, 19, 3, static_cast<DWORD>(rop) << 16, &pat, &dm), 1);
    for (int x = 0; x < 19; ++x) ASSERT_EQ(dst.surf.get(x, 1), rop) << "rop " << rop << " x " << x;
  }
}

// The named operations against their written formulas, on random data.
TEST_F(DisplayTest, BitBlt_NamedRopsMatchFormulas) {
  struct Row {
    DWORD rop;
    uint8_t (*f)(uint8_t p, uint8_t s, uint8_t d);
  } rows[] = {
      {0x00CC0020, [](uint8_t, uint8_t s, uint8_t) -> uint8_t { return s; }},            // SRCCOPY
      {0x00EE0086, [](uint8_t, uint8_t s, uint8_t d) -> uint8_t { return s | d; }},      // SRCPAINT
      {0x008800C6, [](uint8_t, uint8_t s, uint8_t d) -> uint8_t { return s & d; }},      // SRCAND
      {0x00660046, [](uint8_t, uint8_t s, uint8_t d) -> uint8_t { return s ^ d; }},      // SRCINVERT
      {0x00440328, [](uint8_t, uint8_t s, uint8_t d) -> uint8_t { return s & ~d; }},     // SRCERASE
      {0x00330008, [](uint8_t, uint8_t s, uint8_t) -> uint8_t { return ~s; }},           // NOTSRCCOPY
      {0x001100A6, [](uint8_t, uint8_t s, uint8_t d) -> uint8_t { return ~(s | d); }},   // NOTSRCERASE
      {0x00C000CA, [](uint8_t p, uint8_t s, uint8_t) -> uint8_t { return p & s; }},      // MERGECOPY
      {0x00BB0226, [](uint8_t, uint8_t s, uint8_t d) -> uint8_t { return ~s | d; }},     // MERGEPAINT
      {0x00F00021, [](uint8_t p, uint8_t, uint8_t) -> uint8_t { return p; }},            // PATCOPY
      {0x00FB0A09, [](uint8_t p, uint8_t s, uint8_t d) -> uint8_t { return p | ~s | d; }},  // PATPAINT
      {0x005A0049, [](uint8_t p, uint8_t, uint8_t d) -> uint8_t { return p ^ d; }},      // PATINVERT
      {0x00550009, [](uint8_t, uint8_t, uint8_t d) -> uint8_t { return ~d; }},           // DSTINVERT
      {0x00000042, [](uint8_t, uint8_t, uint8_t) -> uint8_t { return 0; }},              // BLACKNESS
      {0x00FF0062, [](uint8_t, uint8_t, uint8_t) -> uint8_t { return 0xFF; }},           // WHITENESS
      {0x00B8074A, [](uint8_t p, uint8_t s, uint8_t d) -> uint8_t { return ((d ^ p) & s) ^ p; }},  // PSDPxax
      {0x00E20746, [](uint8_t p, uint8_t s, uint8_t d) -> uint8_t { return ((p ^ d) & s) ^ d; }},  // DSPDxax
  };
  std::mt19937 rng(7);
  MemBitmap src(37, 9, 8), dst(37, 9, 8);
  PBRUSH pat{};
  pat.style = 3;
  for (auto& v : pat.pattern) v = static_cast<uint8_t>(rng());
  const DRAWMODE dm = Mode();
  for (const Row& row : rows) {
    std::vector<uint8_t> d0(dst.surf.stride * 9);
    for (auto& v : d0) v = static_cast<uint8_t>(rng());
    for (int i = 0; i < src.surf.stride * 9; ++i) src.surf.bits[i] = static_cast<uint8_t>(rng());
    std::memcpy(dst.surf.bits, d0.data(), d0.size());
    BitBlt(dst.dev, 0, 0, src.dev, 0, 0, 37, 9, row.rop, &pat, &dm);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 37; ++x) {
        const uint8_t want = row.f(pat.pattern[(y & 7) * 8 + (x & 7)], src.surf.get(x, y),
                                   d0[y * dst.surf.stride + x]);
        ASSERT_EQ(dst.surf.get(x, y), want) << std::hex << row.rop << " at " << x << "," << y;
      }
  }
}

// The pattern is anchored to the surface, not to the box, and a transparent
// hatch leaves its gaps as they were, whatever the box's offset and width.
TEST_F(DisplayTest, BitBlt_PatternAnchoredAndTransparentHatchGapsKept) {
  std::mt19937 rng(11);
  MemBitmap dst(45, 10, 8);
  PBRUSH pat{};
  pat.style = 3;
  for (auto& v : pat.pattern) v = static_cast<uint8_t>(rng());
  PBRUSH hatch{};
  hatch.style = 2;
  hatch.color = 0x3C;
  for (int i = 0; i < 8; ++i) hatch.mask[i] = static_cast<uint8_t>(0x81 >> (i & 3));
  const DRAWMODE opaque = Mode(13, 0, 0x77, 2), transparent = Mode(13, 0, 0x77, 1);
  struct Case {
    const PBRUSH* brush;
    const DRAWMODE* dm;
    int x, y, w, h;
  } cases[] = {
      {&pat,   &opaque,      3,  1, 29, 7 },
      {&pat,   &opaque,      11, 2, 5,  3 },
      {&hatch, &transparent, 5,  0, 37, 10},
      {&hatch, &opaque,      1,  3, 42, 4 }
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> d0(dst.surf.stride * 10);
    for (auto& v : d0) v = static_cast<uint8_t>(rng());
    std::memcpy(dst.surf.bits, d0.data(), d0.size());
    ASSERT_EQ(BitBlt(dst.dev, c.x, c.y, nullptr, 0, 0, c.w, c.h, 0x005A0049, c.brush, c.dm),
              1);  // PATINVERT
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 45; ++x) {
        const uint8_t before = d0[y * dst.surf.stride + x];
        uint8_t want = before;
        if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) {
          if (c.brush->style == 3) {
            want = before ^ pat.pattern[(y & 7) * 8 + (x & 7)];
          } else {
            const bool line = (hatch.mask[y & 7] >> (7 - (x & 7))) & 1;
            if (line)
              want = before ^ 0x3C;
            else if (c.dm->bkMode != 1)
              want = before ^ 0x77;
          }
        }
        ASSERT_EQ(dst.surf.get(x, y), want)
            << "case at " << c.x << "," << c.y << " pixel " << x << "," << y;
      }
  }
}

TEST_F(DisplayTest, BitBlt_ClipsToBothSurfaces) {
  MemBitmap src(8, 8, 8), dst(16, 16, 8);
  std::memset(src.surf.bits, 7, src.surf.stride * 8);
  const DRAWMODE dm = Mode();
  // Source and destination both run off their surfaces on every side.
  EXPECT_EQ(BitBlt(dst.dev, -4, 12, src.dev, -2, 0, 30, 30, 0x00CC0020, nullptr, &dm), 1);
  int painted = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) painted += dst.surf.get(x, y) == 7;
  // Source x -2..: only source columns 0..7 exist (dest -2..5, clipped to 0..5)
  // and rows 0..3 fit below y 12.
  EXPECT_EQ(painted, 6 * 4);
  EXPECT_EQ(dst.surf.get(0, 12), 7);
  EXPECT_EQ(dst.surf.get(5, 15), 7);
  EXPECT_EQ(dst.surf.get(6, 12), 0);
  // A pattern operation without a brush draws nothing.
  EXPECT_EQ(BitBlt(dst.dev, 0, 0, nullptr, 0, 0, 4, 4, 0x00F00021, nullptr, &dm), 0);
  // A source operation without a source device draws nothing.
  EXPECT_EQ(BitBlt(dst.dev, 0, 0, nullptr, 0, 0, 4, 4, 0x00CC0020, nullptr, &dm), 0);
}

TEST_F(DisplayTest, BitBlt_OverlappingCopyWithinOneSurface) {
  MemBitmap bm(32, 32, 8);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) bm.surf.set(x, y, static_cast<uint8_t>(x + y * 3));
  std::vector<uint8_t> before(bm.surf.bits, bm.surf.bits + bm.surf.stride * 32);
  const DRAWMODE dm = Mode();
  const PBRUSH b = Solid(0);
  for (auto [dx, dy] : {std::pair{3, 2}, {-3, -2}, {5, 0}, {0, -4}}) {
    std::memcpy(bm.surf.bits, before.data(), before.size());
    // NOTSRCCOPY takes the general path, SRCCOPY the copy path; both must
    // read the source before overwriting it.
    for (DWORD rop : {0x00CC0020u, 0x00330008u}) {
      std::memcpy(bm.surf.bits, before.data(), before.size());
      BitBlt(bm.dev, 8 + dx, 8 + dy, bm.dev, 8, 8, 16, 16, rop, &b, &dm);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          uint8_t want = before[(8 + y) * bm.surf.stride + 8 + x];
          if (rop != 0x00CC0020) want = static_cast<uint8_t>(~want);
          ASSERT_EQ(bm.surf.get(8 + dx + x, 8 + dy + y), want) << dx << "," << dy;
        }
    }
  }
}

TEST_F(DisplayTest, BitBlt_MonoAndColourConvertThroughDrawModeColours) {
  MemBitmap mono(16, 2, 1), colour(16, 2, 8);
  mono.surf.bits[0] = 0xF0;  // first 4 pixels white
  const DRAWMODE dm = Mode(13, /*fg*/ 4, /*bg*/ 9);
  BitBlt(colour.dev, 0, 0, mono.dev, 0, 0, 8, 1, 0x00CC0020, nullptr, &dm);
  EXPECT_EQ(colour.surf.get(0, 0), 9);
  EXPECT_EQ(colour.surf.get(4, 0), 4);
  // Colour to mono: the background colour becomes white.
  colour.surf.set(0, 1, 9);
  colour.surf.set(1, 1, 3);
  BitBlt(mono.dev, 0, 1, colour.dev, 0, 1, 2, 1, 0x00CC0020, nullptr, &dm);
  EXPECT_EQ(mono.surf.get(0, 1), 1);
  EXPECT_EQ(mono.surf.get(1, 1), 0);
}

TEST_F(DisplayTest, SurfaceOf_BitmapsOf64KAndMore) {
  MemBitmap big(640, 480, 8);  // 300 KB in one run
  ASSERT_NE(big.surf.bits, nullptr);
  const PBRUSH b = Solid(5);
  const DRAWMODE dm = Mode();
  BitBlt(big.dev, 0, 0, nullptr, 0, 0, 640, 480, 0x00F00021, &b, &dm);
  EXPECT_EQ(big.surf.get(639, 479), 5);
  // A PDEVICE claiming more rows than its block holds is refused.
  big.dev->bmHeight = 2000;
  EXPECT_FALSE(SurfaceOf(big.dev).has_value());
}

TEST_F(DisplayTest, Output_PolylineExcludesLastPixelAndClips) {
  MemBitmap bm(20, 20, 8);
  PPEN pen{0, 0, 3};
  const DRAWMODE dm = Mode();
  POINT16 pts[] = {{2, 2}, {10, 2}, {10, 8}};
  RECT16 clip{0, 0, 20, 20};
  Output(bm.dev, OS_POLYLINE, 3, pts, &pen, nullptr, &dm, &clip);
  EXPECT_EQ(bm.surf.get(2, 2), 3);
  EXPECT_EQ(bm.surf.get(10, 2), 3);  // the corner is the next segment's start
  EXPECT_EQ(bm.surf.get(10, 7), 3);
  EXPECT_EQ(bm.surf.get(10, 8), 0);  // the end point is left out
  // A line far off the surface on both ends writes only inside it.
  POINT16 wild[] = {{-30000, 5}, {30000, 5}};
  Output(bm.dev, OS_POLYLINE, 2, wild, &pen, nullptr, &dm, nullptr);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(bm.surf.get(x, 5), 3);
  // The clip rectangle limits it further.
  RECT16 small{4, 0, 6, 20};
  POINT16 row[] = {{0, 12}, {20, 12}};
  Output(bm.dev, OS_POLYLINE, 2, row, &pen, nullptr, &dm, &small);
  EXPECT_EQ(bm.surf.get(3, 12), 0);
  EXPECT_EQ(bm.surf.get(4, 12), 3);
  EXPECT_EQ(bm.surf.get(6, 12), 0);
}

TEST_F(DisplayTest, Output_ScanlinesAreRightExclusiveThroughRop2) {
  MemBitmap bm(20, 4, 8);
  const PBRUSH b = Solid(0x0F);
  std::memset(bm.surf.bits, 0xF1, bm.surf.stride * 4);
  const DRAWMODE xorMode = Mode(7);  // R2_XORPEN
  RECT16 clip{0, 0, 20, 4};
  POINT16 pts[] = {{2, 1}, {4, 10}, {-5, 1}};
  Output(bm.dev, OS_SCANLINES, 3, pts, nullptr, &b, &xorMode, &clip);
  EXPECT_EQ(bm.surf.get(3, 1), 0xF1);
  EXPECT_EQ(bm.surf.get(4, 1), 0xFE);
  EXPECT_EQ(bm.surf.get(9, 1), 0xFE);
  EXPECT_EQ(bm.surf.get(10, 1), 0xF1);
  EXPECT_EQ(bm.surf.get(0, 1), 0xFE);  // the second span began left of the clip
  EXPECT_EQ(bm.surf.get(0, 0), 0xF1);
}

TEST_F(DisplayTest, Pixel_SetsThroughRop2AndIgnoresPointsOffTheSurface) {
  MemBitmap bm(4, 4, 8);
  bm.surf.set(1, 1, 0x0C);
  const DRAWMODE dm = Mode(15);  // R2_MERGEPEN
  EXPECT_EQ(Pixel(bm.dev, 1, 1, 0x03, &dm), 0x0Cu);
  EXPECT_EQ(Pixel(bm.dev, 1, 1, 0, nullptr), 0x0Fu);
  EXPECT_EQ(Pixel(bm.dev, 4, 0, 1, &dm), 0x80000000u);
  EXPECT_EQ(Pixel(bm.dev, -1, 0, 1, &dm), 0x80000000u);
}

// FastBorder must leave the same pixels as the four bars of a centred
// outline: the box grows by half the width on each side.
TEST_F(DisplayTest, FastBorder_MatchesTheFourBars) {
  MemBitmap a(40, 40, 8), b(40, 40, 8);
  const PBRUSH br = Solid(6);
  const DRAWMODE dm = Mode();
  RECT16 clip{0, 0, 40, 40};
  for (int w : {1, 2, 3, 4}) {
    std::memset(a.surf.bits, 0, a.surf.stride * 40);
    std::memset(b.surf.bits, 0, b.surf.stride * 40);
    RECT16 r{10, 12, 30, 25};
    ASSERT_EQ(FastBorder(&r, w, w, 0x00F00021, a.dev, &br, &dm, &clip), 1);
    const int half = w / 2, W = 20, H = 13, x0 = 10 - half, y0 = 12 - half;
    BitBlt(b.dev, x0, y0, nullptr, 0, 0, W + w, w, 0x00F00021, &br, &dm);
    BitBlt(b.dev, x0, y0 + w, nullptr, 0, 0, w, H - w, 0x00F00021, &br, &dm);
    BitBlt(b.dev, 30 - half, y0 + w, nullptr, 0, 0, w, H - w, 0x00F00021, &br, &dm);
    BitBlt(b.dev, x0, 25 - half, nullptr, 0, 0, W + w, w, 0x00F00021, &br, &dm);
    EXPECT_EQ(0, std::memcmp(a.surf.bits, b.surf.bits, a.surf.stride * 40)) << "width " << w;
  }
}

TEST_F(DisplayTest, Control_QueryEscSupport) {
  WORD esc = QUERYESCSUPPORT;
  EXPECT_EQ(Control(ScreenDevice(), QUERYESCSUPPORT, &esc, nullptr), 1);
  esc = 4104;
  EXPECT_EQ(Control(ScreenDevice(), QUERYESCSUPPORT, &esc, nullptr), 0);
  EXPECT_EQ(Control(ScreenDevice(), QUERYESCSUPPORT, nullptr, nullptr), 0);
}

TEST_F(DisplayTest, SetPalette_IsOrdinal22AndBounded) {
  HINSTANCE disp = GetModuleHandle("DISPLAY");
  ASSERT_NE(disp, 0);
  auto set = reinterpret_cast<void (*)(WORD, WORD, const BYTE*)>(
      GetProcAddress(disp, MAKEINTRESOURCE(22)));
  ASSERT_EQ(set, reinterpret_cast<void (*)(WORD, WORD, const BYTE*)>(&SetPalette));
  const BYTE quads[] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  set(254, 3, quads);  // the third entry would pass 255
  EXPECT_EQ(TheScreen().palette[254], (Rgb{1, 2, 3}));
  EXPECT_EQ(TheScreen().palette[255], (Rgb{4, 5, 6}));
  DWORD phys = 0;
  EXPECT_EQ(ColorInfo(ScreenDevice(), 0x00FFFFFF, &phys), 0x00060504u);  // the DAC now
  EXPECT_EQ(phys, 255u);
}

TEST_F(DisplayTest, DeviceCaps_ReportAPaletteDevice) {
  EXPECT_EQ(DeviceCaps(8), 800);
  EXPECT_EQ(DeviceCaps(10), 600);
  EXPECT_TRUE(DeviceCaps(38) & 0x0100);  // RC_PALETTE
  EXPECT_TRUE(DeviceCaps(32) & 0x0002);  // PC_RECTANGLE
  EXPECT_EQ(DeviceCaps(104), 256);
}

class SmallScreenTest : public testing::PcFixture {
  void configure(PcConfig& c) override { c.settings["display.size"] = "640x480"; }
};

TEST_F(SmallScreenTest, Screen_SizeIsSettable) {
  EXPECT_EQ(ScreenDevice()->bmWidth, 640);
  EXPECT_EQ(ScreenSurface().height, 480);
}

}  // namespace
}  // namespace pcv::display

namespace pcv::display {
namespace {

class ScreenshotAtEndTest : public testing::PcFixture {
 protected:
  void configure(PcConfig& c) override {
    // Inside this test's own PC folder, so that runs side by side never meet.
    path_ = (root_ / "end-shot.png").string();
    c.settings["display.screenshot"] = path_;
    c.settings["display.size"] = "640x480";
  }
  std::string path_;
};

TEST_F(ScreenshotAtEndTest, Screenshot_WrittenWhenThePcEnds) {
  Screen& s = TheScreen();
  s.pixels[5 * s.width + 7] = 249;
  pc_.reset();
  auto pic = ReadPng(path_);
  ASSERT_TRUE(pic.has_value());
  EXPECT_EQ(pic->width, 640);
  EXPECT_EQ(pic->height, 480);
  const size_t at = (5u * 640 + 7) * 3;
  EXPECT_EQ(pic->rgb[at], 0xFF);
  EXPECT_EQ(pic->rgb[at + 1], 0);
}

}  // namespace
}  // namespace pcv::display
