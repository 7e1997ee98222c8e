#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/toolhelp/toolhelp.h"
#include "testsupport/pc_fixture.h"

namespace pcv::gdi {
namespace {

using namespace win16;

class GdiTest : public testing::PcFixture {
 protected:
  uint8_t Px(int x, int y) { return display::TheScreen().pixels[y * display::TheScreen().width + x]; }
  template <class T>
  T At(WORD off) {
    T v;
    std::memcpy(&v, HeapPtr(off, sizeof(T)), sizeof(T));
    return v;
  }
};

// The DC record sits where [heap:hDC] points and follows every change at
// once: device, draw mode, physical pen and brush, font, palette block.
TEST_F(GdiTest, DcRecord_IsKeptCurrentInGdisHeap) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(dc, 0);
  const WORD sel = HeapSelector();
  auto* blk = kernel::Heap().find(sel);
  ASSERT_NE(blk, nullptr);
  EXPECT_EQ(blk->owner, kernel::FindLoadedByName("GDI")->hModule);
  EXPECT_GE(blk->size, 0xFF00u);
  const WORD R = At<WORD>(dc);
  ASSERT_EQ(R, RecordOf(dc));
  EXPECT_EQ(At<FARPTR>(R + kDcPDevice), display::ScreenDeviceFar());
  EXPECT_EQ(At<uint8_t>(R + kDcFlags) & kDcDirty, 0);

  SetTextColor(dc, RGB(255, 0, 0));
  SetBkColor(dc, RGB(0, 0, 255));
  SetROP2(dc, R2_XORPEN);
  SetBkMode(dc, TRANSPARENT);
  auto dm = At<display::DRAWMODE>(R + kDcDrawMode);
  EXPECT_EQ(+dm.TextColor, 249u);  // the red static entry
  EXPECT_EQ(+dm.bkColor, 252u);
  EXPECT_EQ(+dm.Rop2, R2_XORPEN);
  EXPECT_EQ(+dm.bkMode, TRANSPARENT);
  EXPECT_EQ(+dm.LTextColor, RGB(255, 0, 0));

  HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 255, 0));
  SelectObject(dc, pen);
  auto pp = At<display::PPEN>(At<WORD>(R + kDcPPen));
  EXPECT_EQ(+pp.style, PS_DASH);
  EXPECT_EQ(+pp.color, 250u);
  HBRUSH br = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
  SelectObject(dc, br);
  auto pb = At<display::PBRUSH>(At<WORD>(R + kDcPBrush));
  EXPECT_EQ(+pb.style, BS_HATCHED);
  EXPECT_EQ(+pb.mask[7], 0xFF);

  HFONT f = CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Helv");
  SelectObject(dc, f);
  auto* fi = static_cast<const display::FONTINFO*>(HostPtrOf(At<FARPTR>(R + kDcFontInfo), sizeof(display::FONTINFO)));
  ASSERT_NE(fi, nullptr);
  EXPECT_EQ(+fi->dfPixHeight, 13);

  // The device record leads to the system palette: 256 entries from byte 6.
  const WORD dev = At<WORD>(R + kDcDeviceRecord);
  const HGLOBAL palBlock = At<HGLOBAL>(dev + kDevicePaletteBlock);
  auto* p = static_cast<const uint8_t*>(GlobalLock(palBlock));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0] | p[1] << 8, 256);
  EXPECT_EQ(p[6 + 249 * 4], 0xFF);
  const BYTE quad[4] = {1, 2, 3, 0};
  display::SetPalette(100, 1, quad);
  EXPECT_EQ(p[6 + 100 * 4 + 2], 3);  // a direct DAC write shows there too

  // The refresh call: no text, no crash, the record stays current.
  EXPECT_TRUE(ExtTextOut(dc, 0, 0, 0, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(At<uint8_t>(R + kDcFlags) & kDcDirty, 0);

  auto acc = Access(dc);
  ASSERT_TRUE(acc);
  EXPECT_EQ(acc->pbrush, At<WORD>(R + kDcPBrush));
  EXPECT_FALSE(Access(0x1234));

  // Objects a DC holds are not deleted; stock objects never are.
  EXPECT_FALSE(DeleteObject(pen));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_NE(GetObject(GetStockObject(WHITE_BRUSH), 0, nullptr), 0);
  DeleteDC(dc);
}

// The walk a driver-level caller makes: GDI's blocks by owner, then the
// local heap in them, to the DC's own moveable block.
TEST_F(GdiTest, DcRecord_FoundByToolhelpWalk) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  const HMODULE gdi = GetModuleHandle("GDI");
  GLOBALENTRY ge{};
  ge.dwSize = sizeof ge;
  WORD heap = 0;
  for (BOOL ok = GlobalFirst(&ge, GLOBAL_ALL); ok; ok = GlobalNext(&ge, GLOBAL_ALL)) {
    if (ge.hOwner != gdi || !ge.wHeapPresent) continue;
    LOCALENTRY le{};
    le.dwSize = sizeof le;
    for (BOOL lok = LocalFirst(&le, ge.hBlock); lok; lok = LocalNext(&le))
      if (le.hHandle == dc) heap = ge.hBlock;
  }
  ASSERT_NE(heap, 0);
  EXPECT_EQ(heap | 1, HeapSelector() | 1);
  LOCALENTRY le{};
  le.dwSize = sizeof le;
  ASSERT_TRUE(LocalFirst(&le, heap));
  EXPECT_EQ(+le.wHeapType, 2);  // GDI_HEAP
  DeleteDC(dc);
}

// Windows 3.1 pixel rules: a rectangle leaves out its right and bottom
// edge, LineTo its end point; without a pen the fill shrinks by one.
TEST_F(GdiTest, Drawing_FollowsPixelRules) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  PatBlt(dc, 0, 0, 40, 40, WHITENESS);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 2, 2, 6, 5);
  EXPECT_EQ(Px(2, 2), 0);
  EXPECT_EQ(Px(5, 4), 0);
  EXPECT_EQ(Px(6, 4), 255);
  EXPECT_EQ(Px(5, 5), 255);
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 10, 10, 14, 14);
  EXPECT_EQ(Px(12, 12), 0);
  EXPECT_EQ(Px(13, 12), 255);
  // A wide pen is centred on the thin outline; PS_INSIDEFRAME stays inside.
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
  SelectObject(dc, wide);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  PatBlt(dc, 0, 0, 40, 40, WHITENESS);
  Rectangle(dc, 10, 10, 20, 20);
  EXPECT_EQ(Px(9, 9), 0);
  EXPECT_EQ(Px(20, 20), 0);
  EXPECT_EQ(Px(8, 9), 255);
  EXPECT_EQ(Px(21, 20), 255);
  EXPECT_EQ(Px(11, 11), 0);
  EXPECT_EQ(Px(12, 12), 255);
  HPEN inside = CreatePen(PS_INSIDEFRAME, 3, RGB(0, 0, 0));
  SelectObject(dc, inside);
  PatBlt(dc, 0, 0, 40, 40, WHITENESS);
  Rectangle(dc, 10, 10, 20, 20);
  EXPECT_EQ(Px(9, 9), 255);
  EXPECT_EQ(Px(10, 10), 0);
  EXPECT_EQ(Px(19, 19), 0);
  EXPECT_EQ(Px(20, 19), 255);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
  DeleteObject(inside);
  MoveTo(dc, 20, 20);
  LineTo(dc, 25, 20);
  EXPECT_EQ(Px(24, 20), 0);
  EXPECT_EQ(Px(25, 20), 255);
  EXPECT_EQ(GetCurrentPosition(dc), static_cast<DWORD>(MAKELONG(25, 20)));
  EXPECT_EQ(SetPixel(dc, 30, 30, RGB(255, 0, 0)), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 30, 30), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
  // Origins move everything.
  SetViewportOrg(dc, 30, 0);
  SetPixel(dc, 1, 1, RGB(0, 0, 255));
  EXPECT_EQ(Px(31, 1), 252);
  DeleteDC(dc);
}

// Nothing drawn past the screen's edge lands anywhere else.
TEST_F(GdiTest, Drawing_ClipsAtTheSurfaceEdge) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  auto& s = display::TheScreen();
  std::vector<uint8_t> guardBefore(64, 0xEE);
  PatBlt(dc, 0, 0, 800, 600, WHITENESS);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, -30000, -30000, 30000, 30000);
  Ellipse(dc, 700, 500, 1000, 900);
  MoveTo(dc, -5000, 599);
  LineTo(dc, 5000, 599);
  TextOut(dc, 790, 590, "Clipped text", 12);
  PatBlt(dc, 790, 590, 100, 100, BLACKNESS);
  EXPECT_EQ(Px(799, 599), 0);
  EXPECT_EQ(s.pixels.size(), 800u * 600u);
  DeleteDC(dc);
}

TEST_F(GdiTest, Clipping_RegionsAndRects) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  PatBlt(dc, 0, 0, 100, 100, WHITENESS);
  IntersectClipRect(dc, 10, 10, 50, 50);
  ExcludeClipRect(dc, 20, 20, 30, 30);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
  EXPECT_EQ(+box.left, 10);
  EXPECT_EQ(+box.right, 50);
  PatBlt(dc, 0, 0, 100, 100, BLACKNESS);
  EXPECT_EQ(Px(9, 15), 255);
  EXPECT_EQ(Px(10, 15), 0);
  EXPECT_EQ(Px(25, 25), 255);
  EXPECT_EQ(Px(49, 49), 0);
  EXPECT_EQ(Px(50, 49), 255);
  HRGN r = CreateRectRgn(60, 60, 70, 70);
  SelectClipRgn(dc, r);
  PatBlt(dc, 0, 0, 100, 100, BLACKNESS);
  EXPECT_EQ(Px(65, 65), 0);
  EXPECT_EQ(Px(45, 45), 0);  // from before
  EXPECT_EQ(Px(59, 65), 255);
  // Saved and restored with the DC.
  const INT level = SaveDC(dc);
  SelectClipRgn(dc, 0);
  EXPECT_TRUE(RestoreDC(dc, level));
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(+box.left, 60);
  EXPECT_FALSE(RestoreDC(dc, 5));
  DeleteObject(r);
  DeleteDC(dc);
}

TEST_F(GdiTest, Regions_CombineModes) {
  struct Row {
    int mode;
    int kind;
    std::vector<std::pair<int, int>> in, out;
  } rows[] = {
      {RGN_AND, SIMPLEREGION, {{7, 7}}, {{2, 2}, {12, 12}}},
      {RGN_OR, COMPLEXREGION, {{2, 2}, {12, 12}, {7, 7}}, {{12, 2}, {2, 12}}},
      {RGN_XOR, COMPLEXREGION, {{2, 2}, {12, 12}}, {{7, 7}, {12, 2}}},
      {RGN_DIFF, COMPLEXREGION, {{2, 2}, {4, 8}}, {{7, 7}, {12, 12}}},
  };
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
  for (const Row& r : rows) {
    EXPECT_EQ(CombineRgn(d, a, b, r.mode), r.kind) << r.mode;
    for (auto [x, y] : r.in) EXPECT_TRUE(PtInRegion(d, x, y)) << r.mode << " " << x << "," << y;
    for (auto [x, y] : r.out) EXPECT_FALSE(PtInRegion(d, x, y)) << r.mode << " " << x << "," << y;
  }
  EXPECT_EQ(CombineRgn(d, a, 0, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(d, a));
  EXPECT_EQ(CombineRgn(d, a, 0, RGN_AND), ERROR);
}

TEST_F(GdiTest, MemoryDc_BitmapsAndBlits) {
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // A memory DC starts with a 1x1 mono bitmap.
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 1);
  HBITMAP bm = CreateCompatibleBitmap(screen, 300, 300);  // 90 KB
  ASSERT_NE(bm, 0);
  HGDIOBJ old = SelectObject(mem, bm);
  ASSERT_NE(old, 0);
  EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 8);
  // A bitmap is in one DC at a time.
  HDC mem2 = CreateCompatibleDC(screen);
  EXPECT_EQ(SelectObject(mem2, bm), 0);
  PatBlt(mem, 0, 0, 300, 300, WHITENESS);
  SetPixel(mem, 299, 299, RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 299, 299), RGB(255, 0, 0));
  std::vector<uint8_t> bits(300 * 300);
  EXPECT_EQ(GetBitmapBits(bm, static_cast<LONG>(bits.size()), bits.data()), 90000);
  EXPECT_EQ(bits.back(), 249);
  bits[0] = 252;
  EXPECT_EQ(SetBitmapBits(bm, static_cast<DWORD>(bits.size()), bits.data()), 90000);
  EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 255));
  EXPECT_TRUE(BitBlt(screen, 10, 10, 300, 300, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(Px(10, 10), 252);
  EXPECT_EQ(Px(309, 309), 249);
  // StretchBlt doubles, and mirrors with a negative width.
  StretchBlt(screen, 400, 0, 4, 4, mem, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(Px(401, 1), 252);
  EXPECT_EQ(Px(402, 1), 255);
  StretchBlt(screen, 500, 0, -300, 1, mem, 0, 299, 300, 1, SRCCOPY);
  EXPECT_EQ(Px(200, 0), 249);
  EXPECT_FALSE(DeleteObject(bm));
  SelectObject(mem, old);
  EXPECT_TRUE(DeleteObject(bm));
  DeleteDC(mem);
  DeleteDC(mem2);
  DeleteDC(screen);
}

TEST_F(GdiTest, Dibs_RoundTripBottomUp) {
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP bm = CreateCompatibleBitmap(screen, 4, 2);
  // A 24-bit DIB: bottom row red, top row blue (rows padded to 4 bytes).
  struct {
    BITMAPINFOHEADER h;
  } info{{40, 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0}};
  uint8_t dib[2 * 12] = {};
  for (int x = 0; x < 4; ++x) dib[x * 3 + 2] = 0xFF, dib[12 + x * 3] = 0xFF;
  ASSERT_EQ(SetDIBits(screen, bm, 0, 2, dib, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 2);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bm);
  EXPECT_EQ(GetPixel(mem, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 3, 0), RGB(0, 0, 255));
  SelectObject(mem, old);
  // Back as an 8-bit DIB with the hardware palette as its table.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[256];
  } out{};
  out.h.biSize = 40;
  out.h.biBitCount = 8;
  uint8_t bits8[2 * 4];
  ASSERT_EQ(GetDIBits(screen, bm, 0, 2, bits8, reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 2);
  EXPECT_EQ(bits8[0], 249);  // scan line 0 is the bottom row
  EXPECT_EQ(bits8[4], 252);
  EXPECT_EQ(+out.colors[249].rgbRed, 0xFF);
  EXPECT_EQ(+out.h.biSizeImage, 8u);
  // To the device at (100, 100): the DIB's top row lands on top.
  ASSERT_EQ(SetDIBitsToDevice(screen, 100, 100, 4, 2, 0, 0, 0, 2, dib, reinterpret_cast<BITMAPINFO*>(&info),
                              DIB_RGB_COLORS), 2);
  EXPECT_EQ(Px(100, 100), 252);
  EXPECT_EQ(Px(103, 101), 249);
  StretchDIBits(screen, 200, 200, 8, 4, 0, 0, 4, 2, dib, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                SRCCOPY);
  EXPECT_EQ(Px(207, 201), 252);
  EXPECT_EQ(Px(207, 202), 249);
  // A DIB the bitmap code cannot take is refused.
  info.h.biCompression = 1;
  EXPECT_EQ(SetDIBits(screen, bm, 0, 2, dib, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 0);
  DeleteObject(bm);
  DeleteDC(mem);
  DeleteDC(screen);
}

// Every DIB depth there and back: a row of known colours survives.
TEST_F(GdiTest, Dibs_EveryDepthRoundTrips) {
  HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  const COLORREF colours[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 0, 128)};
  for (int bpp : {1, 4, 8, 24}) {
    const int n = bpp == 1 ? 2 : 4;
    HBITMAP bm = CreateCompatibleBitmap(screen, n, 1);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bm);
    for (int x = 0; x < n; ++x) SetPixel(mem, x, 0, colours[x]);
    SelectObject(mem, old);
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colors[256];
    } info{};
    info.h.biSize = 40;
    info.h.biBitCount = static_cast<WORD>(bpp);
    uint8_t bits[16] = {};
    ASSERT_EQ(GetDIBits(screen, bm, 0, 1, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 1) << bpp;
    HBITMAP back = CreateCompatibleBitmap(screen, n, 1);
    ASSERT_EQ(SetDIBits(screen, back, 0, 1, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS), 1) << bpp;
    SelectObject(mem, back);
    for (int x = 0; x < n; ++x) EXPECT_EQ(GetPixel(mem, x, 0), colours[x]) << bpp << " bits, pixel " << x;
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
    DeleteObject(back);
  }
  DeleteDC(screen);
}

// Gray text: the brush lands on the ink only; the paper stays.
TEST_F(GdiTest, GrayString_PaintsOnlyTheInk) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  PatBlt(dc, 0, 0, 200, 40, WHITENESS);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGLOBAL text = GlobalAlloc(GMEM_FIXED, 8);
  std::strcpy(static_cast<char*>(GlobalLock(text)), "Gray");
  ASSERT_TRUE(GrayString(dc, red, nullptr, GlobalLockFar(text), 4, 10, 10, 0, 0));
  int ink = 0, other = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint8_t v = Px(x, y);
      if (v == 249) ++ink;
      else if (v != 255) ++other;
    }
  EXPECT_GT(ink, 20);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(Px(9, 9), 255);
  DeleteObject(red);
  GlobalFree(text);
  DeleteDC(dc);
}

TEST_F(GdiTest, Palettes_RealizeIntoFreeEntries) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
  struct {
    WORD version, count;
    PALETTEENTRY e[3];
  } lp{0x300, 3, {{10, 20, 30, 0}, {255, 0, 0, 0}, {10, 20, 30, PC_NOCOLLAPSE}}};
  HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  ASSERT_NE(pal, 0);
  std::vector<HDC> seen;
  const int hook = AddRealizeHook([&](HDC h, HTASK) { seen.push_back(h); });
  EXPECT_EQ(SelectPalette(dc, pal, FALSE), GetStockObject(DEFAULT_PALETTE));
  EXPECT_EQ(RealizePalette(dc), 2u);  // red is a static colour already
  EXPECT_EQ(seen, std::vector<HDC>{dc});
  RemoveRealizeHook(hook);
  PALETTEENTRY sys[3];
  EXPECT_EQ(GetSystemPaletteEntries(dc, 10, 3, sys), 3u);
  EXPECT_EQ(+sys[0].peRed, 10);
  EXPECT_EQ(+sys[1].peBlue, 30);  // PC_NOCOLLAPSE took an entry of its own
  EXPECT_EQ(GetNearestPaletteIndex(pal, RGB(250, 10, 0)), 1u);
  // PALETTEINDEX colours reach the hardware entries they were given.
  SetPixel(dc, 5, 5, PALETTEINDEX(2));
  EXPECT_EQ(Px(5, 5), 11);
  SetPixel(dc, 6, 5, PALETTEINDEX(1));
  EXPECT_EQ(Px(6, 5), 249);
  EXPECT_EQ(GetSystemPaletteEntries(dc, 300, 3, sys), 0u);
  SelectPalette(dc, GetStockObject(DEFAULT_PALETTE), FALSE);
  DeleteObject(pal);
  DeleteDC(dc);
}

TEST_F(GdiTest, Text_MetricsExtentsAndLayout) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(+tm.tmHeight, 16);
  EXPECT_EQ(+tm.tmWeight, 700);
  INT w[5];
  ASSERT_TRUE(GetCharWidth(dc, 'H', 'L', w));
  const DWORD e = GetTextExtent(dc, "HIJKL", 5);
  EXPECT_EQ(LOWORD(e), w[0] + w[1] + w[2] + w[3] + w[4]);
  EXPECT_EQ(HIWORD(e), 16);
  SetTextCharacterExtra(dc, 2);
  EXPECT_EQ(LOWORD(GetTextExtent(dc, "HIJKL", 5)), LOWORD(e) + 10);
  SetTextCharacterExtra(dc, 0);
  char face[40];
  GetTextFace(dc, sizeof face, face);
  EXPECT_STREQ(face, "System");
  // Synthesised bold widens every character by one.
  HFONT helv = CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  HFONT bold = CreateFont(13, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  SelectObject(dc, helv);
  const int plain = LOWORD(GetTextExtent(dc, "abc", 3));
  SelectObject(dc, bold);
  EXPECT_EQ(LOWORD(GetTextExtent(dc, "abc", 3)), plain + 3);
  GetTextMetrics(dc, &tm);
  EXPECT_EQ(+tm.tmOverhang, 1);
  // DrawText: word breaks and the computed rectangle.
  SelectObject(dc, helv);
  RECT r{0, 0, 60, 0};
  const INT h = DrawText(dc, "one two three four", -1, &r, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GT(h, 13);
  EXPECT_EQ(h % 13, 0);
  EXPECT_LE(+r.right, 60);
  RECT one{0, 0, 200, 0};
  EXPECT_EQ(DrawText(dc, "&File", -1, &one, DT_SINGLELINE | DT_CALCRECT), 13);
  EXPECT_EQ(+one.right, LOWORD(GetTextExtent(dc, "File", 4)));
  // Italic leans: the top rows of an 'l' move right, the baseline stays.
  auto inkColumns = [&](HFONT f, int row) {
    PatBlt(dc, 300, 0, 40, 20, WHITENESS);
    SelectObject(dc, f);
    TextOut(dc, 310, 0, "l", 1);
    int first = -1;
    for (int x = 300; x < 340 && first < 0; ++x)
      if (Px(x, row) == 0) first = x;
    return first;
  };
  HFONT upright = CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  HFONT slanted = CreateFont(13, 0, 0, 0, FW_NORMAL, 1, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  EXPECT_GT(inkColumns(slanted, 4), inkColumns(upright, 4));
  EXPECT_GE(inkColumns(upright, 4), 0);
  EXPECT_EQ(inkColumns(slanted, 10), inkColumns(upright, 10));
  SelectObject(dc, helv);
  DeleteObject(upright);
  DeleteObject(slanted);
  // Escapement 900 runs upwards from the origin.
  PatBlt(dc, 300, 100, 100, 200, WHITENESS);
  HFONT up = CreateFont(13, 0, 900, 900, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  SelectObject(dc, up);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 350, 250, "Up", 2);
  int above = 0, below = 0;
  for (int y = 100; y < 300; ++y)
    for (int x = 300; x < 400; ++x)
      if (Px(x, y) == 0) (y < 250 ? above : below)++;
  EXPECT_GT(above, 5);
  EXPECT_EQ(below, 0);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(helv);
  DeleteObject(bold);
  DeleteObject(up);
  DeleteDC(dc);
}

TEST_F(GdiTest, UserHelpers_FillFrameInvertFocus) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  RECT r{10, 10, 20, 20};
  FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
  FrameRect(dc, &r, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(Px(10, 10), 0);
  EXPECT_EQ(Px(19, 19), 0);
  EXPECT_EQ(Px(11, 11), 255);
  EXPECT_EQ(Px(20, 20), 0);  // untouched from the start (black screen)
  InvertRect(dc, &r);
  EXPECT_EQ(Px(11, 11), 0);
  EXPECT_EQ(Px(10, 10), 255);
  std::vector<uint8_t> before(display::TheScreen().pixels);
  DrawFocusRect(dc, &r);
  EXPECT_NE(before, display::TheScreen().pixels);
  DrawFocusRect(dc, &r);
  EXPECT_EQ(before, display::TheScreen().pixels);
  DeleteDC(dc);
}

class Gdi120Test : public testing::PcFixture {
  void configure(PcConfig& c) override { c.settings["display.dpi"] = "120"; }
};

TEST_F(Gdi120Test, SystemFont_IsLargeAt120Dpi) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_EQ(+tm.tmHeight, 20);
  LOGFONT lf;
  GetObject(GetStockObject(ANSI_VAR_FONT), sizeof lf, &lf);
  EXPECT_EQ(+lf.lfHeight, 16);
  DeleteDC(dc);
}

// USER's window DCs: an origin on the screen and a visible part.
TEST_F(GdiTest, ScreenDc_OriginAndVisibleRegion) {
  HDC dc = CreateScreenDc(100, 50, {RECT{100, 50, 140, 70}});
  PatBlt(dc, -10, -10, 1000, 1000, WHITENESS);
  EXPECT_EQ(Px(100, 50), 255);
  EXPECT_EQ(Px(139, 69), 255);
  EXPECT_EQ(Px(140, 69), 0);
  EXPECT_EQ(Px(99, 50), 0);
  EXPECT_EQ(GetDCOrg(dc), static_cast<DWORD>(MAKELONG(100, 50)));
  DeleteDC(dc);
}

}  // namespace
}  // namespace pcv::gdi
