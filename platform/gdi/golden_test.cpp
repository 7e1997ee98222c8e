// Pictures of drawing, compared pixel for pixel with reviewed PNG files in
// testdata/.  PCV_UPDATE_GOLDEN=1 writes them anew (to be looked at before
// committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/gdi/gdi.h"
#include "testsupport/golden.h"
#include "testsupport/pc_fixture.h"

namespace pcv::gdi {
namespace {

using namespace win16;

class GoldenTest : public testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    PatBlt(dc, 0, 0, 800, 600, WHITENESS);
  }
  void TearDown() override {
    DeleteDC(dc);
    PcFixture::TearDown();
  }
  void ExpectGolden(const std::string& name, int w, int h) { testing::ExpectGolden(__FILE__, name, w, h); }
  HDC dc = 0;
};

TEST_F(GoldenTest, Lines_PensStylesAndRop2) {
  const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
  for (int i = 0; i < 5; ++i) {
    HPEN p = CreatePen(styles[i], 1, RGB(0, 0, 128));
    SelectObject(dc, p);
    MoveTo(dc, 10, 10 + i * 8);
    LineTo(dc, 150, 10 + i * 8);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(p);
  }
  for (int w = 1; w <= 4; ++w) {
    HPEN p = CreatePen(PS_SOLID, w, RGB(255, 0, 0));
    SelectObject(dc, p);
    MoveTo(dc, 10 + w * 12, 60);
    LineTo(dc, 40 + w * 12, 110);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(p);
  }
  // A fan of thin lines, then the same again through R2_XORPEN over a bar.
  for (int a = 0; a <= 40; a += 5) {
    MoveTo(dc, 100, 110);
    LineTo(dc, 100 + a * 2, 60);
  }
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  PatBlt(dc, 160, 10, 30, 100, PATCOPY);
  SetROP2(dc, R2_XORPEN);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  for (int y = 15; y < 110; y += 10) {
    MoveTo(dc, 150, y);
    LineTo(dc, 195, y + 5);
  }
  SetROP2(dc, R2_COPYPEN);
  POINT zig[] = {{10, 130}, {30, 120}, {50, 140}, {70, 120}, {90, 140}};
  Polyline(dc, zig, 5);
  ExpectGolden("lines", 200, 150);
}

TEST_F(GoldenTest, Shapes_RectanglesEllipsesBrushes) {
  HBRUSH gray = CreateSolidBrush(RGB(192, 192, 192));
  SelectObject(dc, gray);
  Rectangle(dc, 10, 10, 60, 40);
  for (int h = HS_HORIZONTAL; h <= HS_DIAGCROSS; ++h) {
    HBRUSH b = CreateHatchBrush(h, RGB(0, 0, 255));
    SelectObject(dc, b);
    Rectangle(dc, 70 + (h % 3) * 40, 10 + (h / 3) * 35, 105 + (h % 3) * 40, 40 + (h / 3) * 35);
    SelectObject(dc, gray);
    DeleteObject(b);
  }
  HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
  SelectObject(dc, green);
  Ellipse(dc, 10, 80, 70, 140);
  Ellipse(dc, 80, 90, 90, 100);
  HPEN thick = CreatePen(PS_SOLID, 3, RGB(128, 0, 128));
  SelectObject(dc, thick);
  Ellipse(dc, 100, 85, 190, 140);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  POINT star[] = {{30, 45}, {40, 75}, {15, 55}, {45, 55}, {20, 75}};
  SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
  Polygon(dc, star, 5);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(gray);
  DeleteObject(green);
  DeleteObject(thick);
  ExpectGolden("shapes", 200, 150);
}

TEST_F(GoldenTest, Text_FacesAndEscapements) {
  struct Face {
    const char* name;
    int height, weight;
    BYTE underline;
  } faces[] = {{"System", 16, FW_BOLD, 0},      {"Fixedsys", 15, FW_NORMAL, 0},
               {"Terminal", 12, FW_NORMAL, 0},  {"MS Sans Serif", 13, FW_NORMAL, 0},
               {"MS Sans Serif", 13, FW_BOLD, 1}, {"Courier", 13, FW_NORMAL, 0},
               {"Tms Rmn", 16, FW_NORMAL, 0}};
  int y = 4;
  for (const Face& f : faces) {
    HFONT h = CreateFont(f.height, 0, 0, 0, f.weight, 0, f.underline, 0,
                         std::string(f.name) == "Terminal" ? OEM_CHARSET : ANSI_CHARSET, 0, 0, 0, 0, f.name);
    SelectObject(dc, h);
    TextOut(dc, 4, y, f.name, static_cast<INT>(std::string(f.name).size()));
    TextOut(dc, 120, y, "Ag&9", 4);
    y += f.height + 2;
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(h);
  }
  HFONT up = CreateFont(13, 0, 900, 900, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  HFONT down = CreateFont(13, 0, 2700, 2700, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
  SelectObject(dc, up);
  SetTextColor(dc, RGB(255, 0, 0));
  TextOut(dc, 170, 140, "Upwards", 7);
  SelectObject(dc, down);
  SetTextColor(dc, RGB(0, 0, 255));
  SetBkColor(dc, RGB(255, 255, 0));
  TextOut(dc, 198, 10, "Down", 4);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(up);
  DeleteObject(down);
  SetTextColor(dc, 0);
  SetBkColor(dc, RGB(255, 255, 255));
  RECT r{4, 120, 160, 150};
  SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  DrawText(dc, "&Centred, with a prefix", -1, &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  ExpectGolden("text", 200, 150);
}

TEST_F(GoldenTest, Palette_RealisedRamp) {
  struct {
    WORD version, count;
    PALETTEENTRY e[200];
  } lp{0x300, 200, {}};
  for (int i = 0; i < 200; ++i)
    lp.e[i] = {static_cast<BYTE>(i * 255 / 199), static_cast<BYTE>(255 - i * 255 / 199), static_cast<BYTE>(128), 0};
  HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
  SelectPalette(dc, pal, FALSE);
  RealizePalette(dc);
  for (int i = 0; i < 200; ++i) {
    HBRUSH b = CreateSolidBrush(PALETTEINDEX(static_cast<WORD>(i)));
    SelectObject(dc, b);
    PatBlt(dc, i, 0, 1, 100, PATCOPY);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(b);
  }
  // The 20 static colours below.
  for (int i = 0; i < 20; ++i) {
    HBRUSH b = CreateSolidBrush(PALETTEINDEX(static_cast<WORD>(i < 10 ? i : i + 236)));
    SelectObject(dc, b);
    SelectPalette(dc, GetStockObject(DEFAULT_PALETTE), FALSE);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(b);
    HBRUSH s = CreateSolidBrush(RGB(pcv::display::kStaticColors[i].r, pcv::display::kStaticColors[i].g,
                                    pcv::display::kStaticColors[i].b));
    SelectObject(dc, s);
    PatBlt(dc, i * 10, 105, 10, 45, PATCOPY);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(s);
    SelectPalette(dc, pal, FALSE);
  }
  SelectPalette(dc, GetStockObject(DEFAULT_PALETTE), FALSE);
  DeleteObject(pal);
  ExpectGolden("palette", 200, 150);
}

}  // namespace
}  // namespace pcv::gdi
