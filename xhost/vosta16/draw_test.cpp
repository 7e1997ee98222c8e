// The driver-path exports against a host Xvfb: the same scene drawn through
// Xlib and through the exports must give the same pixels.
#include "xhost/vosta16/draw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/display/screenshot.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "testsupport/xvfb.h"
#include "xhost/vosta16/test_fixture.h"

// Xlib last: its macros would rename gtest's and the PC's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace pcv::vosta16 {
namespace {

using display::POINT16;
using display::RECT16;

constexpr int kW = 200, kH = 150;
const RECT16 kArea{0, 0, kW, kH};

// X's sixteen GC functions as block-transfer ternary operations.
constexpr DWORD kGcFunctionRop3[16] = {
    0x00000042, 0x008800C6, 0x00440328, 0x00CC0020, 0x00220326, 0x00AA0029,
    0x00660046, 0x00EE0086, 0x001100A6, 0x00990066, 0x00550009, 0x00DD0228,
    0x00330008, 0x00BB0226, 0x007700E6, 0x00FF0062,
};

// One scene, as a list of primitives both sides draw.
const RECT16 kBoxes[] = {{10, 10, 30, 25}, {40, 5, 41, 6}, {-5, -5, 3, 3}, {195, 140, 260, 170}};
const POINT16 kPoints[] = {{50, 10}, {52, 12}, {199, 149}, {0, 0}};
const INT kSegments[] = {10, 30, 60, 30,  60, 32, 10, 32,  70, 5, 70, 25,  75, 25, 75, 5};
const POINT16 kSpanStarts[] = {{100, 10}, {102, 11}, {190, 12}};
const WORD kSpanWidths[] = {20, 5, 30};

RECT16 Outline(int i) {
  const INT l = static_cast<INT>(12 + 30 * i);
  return RECT16{l, 50, static_cast<INT>(l + 18), 65};
}

// Source pattern: 16x16 checker at (0, 80); destinations (16 functions) in
// a row at y = 110, each pre-filled with vertical stripes.
void PatternPixels(const std::function<void(int, int)>& set, int ox, int oy, bool stripes) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool on = stripes ? (x / 2) % 2 == 0 : ((x / 4) + (y / 4)) % 2 == 0;
      if (on) set(ox + x, oy + y);
    }
  }
}

std::vector<bool> DrawWithXlib(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return {};
  const Window root = DefaultRootWindow(d);
  const Pixmap pm = XCreatePixmap(d, root, kW, kH, DefaultDepth(d, 0));
  XGCValues v{};
  v.foreground = BlackPixel(d, 0);
  v.cap_style = CapNotLast;
  GC gc = XCreateGC(d, pm, GCForeground | GCCapStyle, &v);
  XFillRectangle(d, pm, gc, 0, 0, kW, kH);
  XSetForeground(d, gc, WhitePixel(d, 0));
  for (const RECT16& b : kBoxes) {
    XFillRectangle(d, pm, gc, b.left, b.top, b.right - b.left, b.bottom - b.top);
  }
  for (const POINT16& p : kPoints) XDrawPoint(d, pm, gc, p.x, p.y);
  for (size_t i = 0; i < std::size(kSegments); i += 4) {
    XDrawLine(d, pm, gc, kSegments[i], kSegments[i + 1], kSegments[i + 2], kSegments[i + 3]);
  }
  for (size_t i = 0; i < std::size(kSpanStarts); ++i) {
    XFillRectangle(d, pm, gc, kSpanStarts[i].x, kSpanStarts[i].y, kSpanWidths[i], 1);
  }
  for (int w = 0; w <= 5; ++w) {
    XSetLineAttributes(d, gc, static_cast<unsigned>(w), LineSolid, CapNotLast, JoinMiter);
    const RECT16 r = Outline(w);
    XDrawRectangle(d, pm, gc, r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  XSetLineAttributes(d, gc, 0, LineSolid, CapNotLast, JoinMiter);
  PatternPixels([&](int x, int y) { XDrawPoint(d, pm, gc, x, y); }, 0, 80, false);
  for (int f = 0; f < 16; ++f) {
    PatternPixels([&](int x, int y) { XDrawPoint(d, pm, gc, x, y); }, f * 12, 110, true);
  }
  for (int f = 0; f < 16; ++f) {
    XSetFunction(d, gc, f);
    XCopyArea(d, pm, pm, gc, 0, 80, 10, 12, f * 12, 110);
  }
  XImage* img = XGetImage(d, pm, 0, 0, kW, kH, AllPlanes, ZPixmap);
  std::vector<bool> on(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) on[y * kW + x] = (XGetPixel(img, x, y) & 0xFF) > 0x7F;
  }
  XDestroyImage(img);
  XFreeGC(d, gc);
  XFreePixmap(d, pm);
  XCloseDisplay(d);
  return on;
}

void DrawWithExports() {
  const HDC hdc = GetDC(0);
  SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  SelectObject(hdc, GetStockObject(WHITE_PEN));
  SetTextColor(hdc, RGB(255, 255, 255));
  PatBlt(hdc, 0, 0, kW, kH, BLACKNESS);
  WIN16SIMPLEFILLBOXES(hdc, PATCOPY, static_cast<INT>(std::size(kBoxes)), kBoxes);
  WIN16SIMPLEPOLYPOINT(hdc, static_cast<INT>(std::size(kPoints)), kPoints);
  WIN16SIMPSSPOLYSEGMENT(hdc, static_cast<INT>(std::size(kSegments) / 4), kSegments, &kArea, TRUE);
  WIN16SIMPLEFILLSPANS(hdc, static_cast<INT>(std::size(kSpanStarts)), kSpanStarts, kSpanWidths,
                       &kArea);
  for (int w = 0; w <= 5; ++w) {
    const RECT16 r = Outline(w);
    WIN16SIMPLEPOLYRECTANGLE(hdc, 1, static_cast<INT>(w), &r, &kArea);
  }
  std::vector<POINT16> pts;
  auto add = [&](int x, int y) { pts.push_back(POINT16{static_cast<INT>(x), static_cast<INT>(y)}); };
  PatternPixels(add, 0, 80, false);
  for (int f = 0; f < 16; ++f) PatternPixels(add, f * 12, 110, true);
  WIN16SIMPLEPOLYPOINT(hdc, static_cast<INT>(pts.size()), pts.data());
  for (int f = 0; f < 16; ++f) {
    WIN16BITBLT(hdc, static_cast<INT>(f * 12), 110, 10, 12, hdc, 0, 80, kGcFunctionRop3[f]);
  }
  // The empty entries draw nothing.
  WIN16DSPOLYLINE();
  WIN16SSPOLYSEGMENT();
  ReleaseDC(0, hdc);
}

using Vosta16DrawTest = testing::Vosta16Test;

TEST_F(Vosta16DrawTest, GdiSegment_IsGdisHeap) {
  InTask([] { EXPECT_EQ(WIN16GDISEGMENT(), gdi::HeapSelector() | 3); });
}

TEST_F(Vosta16DrawTest, Scene_MatchesXvfbPixelForPixel) {
  pcv::testing::Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  const std::vector<bool> want = DrawWithXlib(xvfb.display());
  ASSERT_EQ(want.size(), static_cast<size_t>(kW * kH));
  InTask([&want] {
    DrawWithExports();
    const display::Picture got = display::CaptureScreen(kArea);
    int bad = 0;
    std::string first;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool on = got.rgb[(y * kW + x) * 3] > 0x7F;
        if (on != want[y * kW + x]) {
          if (++bad <= 12) first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
      }
    }
    EXPECT_EQ(bad, 0) << "pixels differ, first:" << first;
  });
}

// The Part's own corner cases, on the framebuffer.
TEST_F(Vosta16DrawTest, EdgeCases_BrushSegmentsThinAndFlatOutlines) {
  InTask([] {
    const HDC hdc = GetDC(0);
    SelectObject(hdc, GetStockObject(WHITE_BRUSH));
    PatBlt(hdc, 0, 0, 40, 20, BLACKNESS);
    const INT seg[] = {10, 5, 3, 5};
    WIN16SIMPSSPOLYSEGMENT(hdc, 1, seg, &kArea, TRUE);
    for (int x = 0; x < 14; ++x) {
      EXPECT_EQ(GetPixel(hdc, x, 5) != 0, x >= 4 && x <= 10) << x;
    }
    const RECT16 flat{20, 10, 30, 10};
    WIN16SIMPLEPOLYRECTANGLE(hdc, 1, 3, &flat, &kArea);
    EXPECT_NE(GetPixel(hdc, 20, 9), 0u);
    EXPECT_NE(GetPixel(hdc, 29, 11), 0u);
    EXPECT_EQ(GetPixel(hdc, 30, 10), 0u);
    EXPECT_EQ(GetPixel(hdc, 20, 12), 0u);
    // A blit carries the destination's brush: a pattern copy paints with it.
    WIN16BITBLT(hdc, 0, 15, 3, 3, hdc, 0, 0, PATCOPY);
    EXPECT_NE(GetPixel(hdc, 1, 16), 0u);
    // A blit item of width 0 is skipped.
    const INT items[] = {20, 9, 0, 0, 0, 5};
    WIN16POLYBITBLT(hdc, items, hdc, 1, SRCCOPY);
    EXPECT_EQ(GetPixel(hdc, 0, 0), 0u);
    ReleaseDC(0, hdc);
  });
}

}  // namespace
}  // namespace pcv::vosta16
