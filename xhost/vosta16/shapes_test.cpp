#include "xhost/vosta16/shapes.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/paint.h"
#include "testsupport/xvfb.h"
#include "xhost/vosta16/test_fixture.h"

// Xlib last: its macros would rename gtest's and the PC's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#undef None
#undef Bool
#undef Status

namespace pcv::vosta16 {
namespace {

using Vosta16ShapesTest = testing::Vosta16Test;

void Drain() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

HWND Popup(const char* cls, const RECT& r) {
  return CreateWindow(cls, "", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left, r.bottom - r.top, 0,
                      0, 0, nullptr);
}

void Repaint(HWND w) {
  RedrawWindow(w, nullptr, 0, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  UpdateWindow(w);
  Drain();
}

uint8_t Pixel(int x, int y) {
  const auto& s = display::TheScreen();
  return s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)];
}

// The windows that took a left click, in order.
std::vector<HWND>& Clicked() {
  static std::vector<HWND> v;
  return v;
}

LRESULT ClickProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN) Clicked().push_back(h);
  return DefWindowProc(h, m, w, l);
}

void RegisterClasses() {
  Clicked().clear();
  WNDCLASS wc{};
  wc.lpfnWndProc = ClickProc;
  wc.lpszClassName = "BELOW";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RegisterClass(&wc);
  wc.lpszClassName = "ABOVE";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClass(&wc);
}

// A shape of two bars with a gap between them: the window below shows
// through the gap and takes the points there.
TEST_F(Vosta16ShapesTest, Shape_CutsDrawingAndHitTesting) {
  InTask([] {
    RegisterClasses();
    const RECT area{100, 100, 300, 300};
    const HWND below = Popup("BELOW", area);
    Repaint(below);
    const uint8_t white = Pixel(200, 200);
    const HWND above = Popup("ABOVE", area);
    Repaint(above);
    const uint8_t black = Pixel(200, 200);
    ASSERT_NE(white, black);

    const RECT bars[] = {{100, 100, 150, 300}, {250, 100, 300, 300}};
    struct Case {
      const char* what;
      WORD count;
      const RECT* rects;
      uint8_t inBar, inGap;
      HWND hitBar, hitGap;
    } cases[] = {
        {"two bars", 2, bars, black, white, above, below},
        {"no rectangles", 0, bars, white, white, below, below},
        {"shape removed", 0, nullptr, black, black, above, above},
    };
    for (const Case& c : cases) {
      WIN16REGISTERWINDOWSHAPE(above, c.count, c.rects);
      Repaint(below);
      Repaint(above);
      EXPECT_EQ(Pixel(120, 200), c.inBar) << c.what;
      EXPECT_EQ(Pixel(200, 200), c.inGap) << c.what;
      EXPECT_EQ(WindowFromPoint(POINT{120, 200}), c.hitBar) << c.what;
      EXPECT_EQ(WindowFromPoint(POINT{200, 200}), c.hitGap) << c.what;
      EXPECT_EQ(WindowFromPoint(POINT{50, 50}), GetDesktopWindow()) << c.what;
    }
    // Clicks: one on a bar reaches the shaped window, one between the bars
    // the window below (which then comes to the top).
    WIN16REGISTERWINDOWSHAPE(above, 2, bars);
    for (const POINT p : {POINT{120, 200}, POINT{200, 200}}) {
      user::InjectMouse(p.x, p.y, MK_LBUTTON);
      Drain();
      user::InjectMouse(p.x, p.y, 0);
      Drain();
    }
    EXPECT_EQ(Clicked(), (std::vector<HWND>{above, below}));
    DestroyWindow(above);
    DestroyWindow(below);
  });
}

// X's shape extension as the oracle: a white window below a black shaped
// one, on an Xvfb and on the PC's screen, give the same pixels.
constexpr RECT kOracleArea{100, 100, 300, 300};
const RECT kOracleShape[] = {{100, 100, 150, 300}, {250, 100, 300, 300}, {140, 150, 260, 170}, {180, 250, 185, 255}};

std::vector<bool> ShapedWithXlib(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return {};
  const Window root = DefaultRootWindow(d);
  const int w = kOracleArea.right - kOracleArea.left, h = kOracleArea.bottom - kOracleArea.top;
  const Window below = XCreateSimpleWindow(d, root, kOracleArea.left, kOracleArea.top, w, h, 0, 0, WhitePixel(d, 0));
  const Window above = XCreateSimpleWindow(d, root, kOracleArea.left, kOracleArea.top, w, h, 0, 0, BlackPixel(d, 0));
  std::vector<XRectangle> rects;
  for (const RECT& r : kOracleShape) {
    rects.push_back(XRectangle{static_cast<short>(r.left - kOracleArea.left), static_cast<short>(r.top - kOracleArea.top),
                               static_cast<unsigned short>(r.right - r.left), static_cast<unsigned short>(r.bottom - r.top)});
  }
  XShapeCombineRectangles(d, above, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()), ShapeSet,
                          Unsorted);
  XMapWindow(d, below);
  XMapWindow(d, above);
  XSync(d, False);
  XImage* img = XGetImage(d, root, kOracleArea.left, kOracleArea.top, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), AllPlanes, ZPixmap);
  std::vector<bool> white(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) white[static_cast<size_t>(y * w + x)] = (XGetPixel(img, x, y) & 0xFF) > 0x7F;
  }
  XDestroyImage(img);
  XCloseDisplay(d);
  return white;
}

TEST_F(Vosta16ShapesTest, Shape_MatchesXShapeOnXvfbPixelForPixel) {
  pcv::testing::Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  const std::vector<bool> want = ShapedWithXlib(xvfb.display());
  ASSERT_FALSE(want.empty());
  InTask([&want] {
    RegisterClasses();
    const HWND below = Popup("BELOW", kOracleArea);
    const HWND above = Popup("ABOVE", kOracleArea);
    WIN16REGISTERWINDOWSHAPE(above, static_cast<WORD>(std::size(kOracleShape)), kOracleShape);
    Repaint(below);
    Repaint(above);
    const uint8_t white = Pixel(200, 120);  // between the bars, above the cross-bar
    int bad = 0;
    std::string first;
    const int w = kOracleArea.right - kOracleArea.left;
    for (int y = 0; y < kOracleArea.bottom - kOracleArea.top; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool on = Pixel(kOracleArea.left + x, kOracleArea.top + y) == white;
        if (on != want[static_cast<size_t>(y * w + x)] && ++bad <= 8)
          first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    }
    EXPECT_EQ(bad, 0) << "pixels differ, first:" << first;
    DestroyWindow(above);
    DestroyWindow(below);
  });
}

TEST_F(Vosta16ShapesTest, Register_TheListAndItsBlocks) {
  InTask([] {
    RegisterClasses();
    const HWND a = Popup("ABOVE", RECT{0, 0, 100, 100});
    const HWND b = Popup("ABOVE", RECT{200, 0, 300, 100});
    const RECT one[] = {{0, 0, 10, 10}};
    const RECT two[] = {{0, 0, 10, 10}, {20, 20, 30, 30}};
    auto head = [] { return static_cast<const WindowShapeHead*>(HostPtrOf(_WIN16SHAPEHEAD(), 10)); };

    EXPECT_EQ(WIN16REGISTERWINDOWSHAPE(a, 0, nullptr), 0) << "nothing to remove";
    EXPECT_NE(WIN16REGISTERWINDOWSHAPE(a, 1, one), 0);
    EXPECT_NE(WIN16REGISTERWINDOWSHAPE(b, 1, one), 0);
    ASSERT_NE(head(), nullptr);
    EXPECT_EQ(head()->window, b) << "new entries go to the front";
    // The same count again reuses the block; another count moves the
    // window's entry to the front in a new block.
    const FARPTR bFirst = _WIN16SHAPEHEAD();
    EXPECT_NE(WIN16REGISTERWINDOWSHAPE(b, 1, two), 0);
    EXPECT_EQ(_WIN16SHAPEHEAD(), bFirst);
    EXPECT_NE(WIN16REGISTERWINDOWSHAPE(a, 2, two), 0);
    EXPECT_EQ(head()->window, a);
    EXPECT_EQ(head()->count, 2);
    EXPECT_EQ(GlobalSize(head()->block) >= 10 + 16, true);

    // Two shaped windows' regions in turn: the cached union follows the
    // window, and the region is the window's rectangle cut to its shape.
    auto cache = [] { return static_cast<const ShapeRegionCache*>(HostPtrOf(_WIN16RGNCACHE(), 4)); };
    const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    win16ShapeRectRgn(a, rgn, FALSE);
    EXPECT_EQ(cache()->window, a);
    EXPECT_TRUE(PtInRegion(rgn, 25, 25));
    EXPECT_FALSE(PtInRegion(rgn, 15, 15));
    win16ShapeRectRgn(b, rgn, FALSE);
    EXPECT_EQ(cache()->window, b);
    EXPECT_FALSE(PtInRegion(rgn, 205, 5)) << "b's rectangles lie outside it";
    win16ShapeRectRgn(a, rgn, FALSE);
    EXPECT_EQ(cache()->window, a);
    DeleteObject(rgn);

    // A block past 64 KB is refused and leaves the shape as it was.
    std::vector<RECT> many(8191, RECT{0, 0, 1, 1});
    EXPECT_EQ(WIN16REGISTERWINDOWSHAPE(a, 8191, many.data()), 0);
    EXPECT_EQ(head()->count, 2);
    EXPECT_NE(WIN16REGISTERWINDOWSHAPE(a, 8190, many.data()), 0);

    EXPECT_NE(WIN16REGISTERWINDOWSHAPE(b, 0, nullptr), 0);
    EXPECT_EQ(WIN16REGISTERWINDOWSHAPE(b, 0, nullptr), 0) << "removed twice";

    // A window that goes takes its shape with it.
    DestroyWindow(a);
    EXPECT_EQ(_WIN16SHAPEHEAD(), 0u);
    EXPECT_EQ(cache()->window, 0);
    DestroyWindow(b);
  });
}

// The library's exit takes every shape and USER's hook points with it.
TEST_F(Vosta16ShapesTest, LibraryExit_LeavesWindowsRectangular) {
  InTask([] {
    RegisterClasses();
    const HWND w = Popup("ABOVE", RECT{0, 0, 100, 100});
    const RECT corner[] = {{0, 0, 10, 10}};
    ASSERT_NE(WIN16REGISTERWINDOWSHAPE(w, 1, corner), 0);
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), GetDesktopWindow());
    FreeLibrary(GetModuleHandle("VOSTA16"));
    ASSERT_EQ(GetModuleHandle("VOSTA16"), 0) << "unloaded";
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), w);
    DestroyWindow(w);
  });
}

}  // namespace
}  // namespace pcv::vosta16
