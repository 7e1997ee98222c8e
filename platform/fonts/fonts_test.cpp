#include <gtest/gtest.h>

#include "platform/display/ddi.h"
#include "platform/fonts/fonts.h"

namespace pcv::fonts {
namespace {

// The metrics programs lay out by: cell height, average and maximum width.
TEST(Fonts, Match_GivesWindowsMetrics) {
  struct Row {
    const char* face;
    int height;
    int wantHeight;
    bool fixed;
    int avgMin, avgMax;
  } rows[] = {
      {"System", 0, 16, false, 6, 8},
      {"Fixedsys", 0, 15, true, 8, 8},
      {"Terminal", 12, 12, true, 8, 8},
      {"MS Sans Serif", 13, 13, false, 5, 6},
      {"Helv", -8, 13, false, 5, 6},
      {"Courier", 13, 13, true, 7, 8},
      {"Tms Rmn", 16, 16, false, 5, 7},
  };
  for (const Row& r : rows) {
    const RasterFont* f = Match(r.face, r.height, 400, 0, 0);
    ASSERT_NE(f, nullptr) << r.face;
    EXPECT_EQ(f->height, r.wantHeight) << r.face;
    EXPECT_EQ(f->fixed, r.fixed) << r.face;
    EXPECT_GE(f->avgWidth, r.avgMin) << r.face;
    EXPECT_LE(f->avgWidth, r.avgMax) << r.face;
    EXPECT_LT(f->ascent, f->height) << r.face;
    const auto* hdr = reinterpret_cast<const display::FONTINFO*>(f->image.data());
    EXPECT_EQ(hdr->dfPixHeight, f->height);
    EXPECT_EQ(hdr->dfFirstChar, 32);
  }
}

// A 120 dpi screen gets the large fonts: the same points in more pixels.
TEST(Fonts, Match_LargeFontsAt120Dpi) {
  EXPECT_EQ(SystemFont(120)->height, 20);
  EXPECT_EQ(SystemFont(96)->height, 16);
  const RasterFont* f = Match("MS Sans Serif", 0, 400, 0, 0, 120);
  EXPECT_EQ(f->points, 8);
  EXPECT_EQ(f->height, 16);
  EXPECT_EQ(Match("MS Sans Serif", -16, 400, 0, 0, 120)->points, 10);
  EXPECT_EQ(Match("Courier", 16, 400, 0, 0, 120)->dpi, 120);
  EXPECT_EQ(Match("Terminal", 0, 400, 0, 255, 120)->height, 16);
}

TEST(Fonts, Match_UnknownFaceFallsBackByFamily) {
  EXPECT_EQ(Match("No Such Face", 13, 400, 0x31, 0)->face, "Courier");
  EXPECT_EQ(Match("No Such Face", 13, 400, 0x12, 0)->face, "Tms Rmn");
  EXPECT_EQ(Match("No Such Face", 13, 400, 0, 255)->face, "Terminal");
  EXPECT_EQ(Match("", 13, 400, 0, 0)->face, "MS Sans Serif");
  EXPECT_EQ(Match("Arial", 13, 300, 0, 0)->face, "MS Sans Serif");
  EXPECT_EQ(Match("Times New Roman", 13, 700, 0, 0)->face, "Tms Rmn");
  EXPECT_EQ(Match("ms serif", 13, 400, 0, 0)->face, "Tms Rmn");
}

// Glyphs sit in their cells: 'A' has ink, the space has none, and Terminal
// has the OEM box-drawing set.
TEST(Fonts, Image_HoldsGlyphs) {
  auto ink = [](const RasterFont* f, int ch) {
    const auto& img = f->image;
    const size_t e = display::kFontCharTable + (ch - 32) * 4;
    const int w = img[e] | img[e + 1] << 8, off = img[e + 2] | img[e + 3] << 8;
    int n = 0;
    for (int b = 0; b < (w + 7) / 8 * f->height; ++b) n += __builtin_popcount(img[off + b]);
    return n;
  };
  const RasterFont* sys = SystemFont();
  ASSERT_NE(sys, nullptr);
  EXPECT_GT(ink(sys, 'A'), 10);
  EXPECT_EQ(ink(sys, ' '), 0);
  const RasterFont* term = Match("Terminal", 12, 400, 0, 255);
  EXPECT_GT(ink(term, 0xC4), 4);  // a horizontal box line
}

}  // namespace
}  // namespace pcv::fonts
