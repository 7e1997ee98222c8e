// VOSTA16's drawing exports beside Xlib on an Xvfb, in one run: 10x10
// filled boxes, 1x1 points and 100x100 screen-to-screen blits per second.
// Both sides draw the same primitives on an 8-bit screen of the same size,
// in batches of the same length, and each side's time includes waiting for
// the drawing to be done (XSync on the X side).  Last line: ratio=R with
// R = exports' boxes/s / Xvfb's boxes/s (goal: R >= 1).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/display/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/user/paint.h"
#include "testsupport/xvfb.h"
#include "xhost/vosta16/draw.h"
#include "xhost/vosta16/vosta16.h"

// Xlib last: its macros would rename the PC's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace {

using namespace win16;
using pcv::display::POINT16;
using pcv::display::RECT16;

constexpr int kW = 800, kH = 600, kBatch = 100;

// Operations per second of `batch`, which does `perCall` operations.
double Rate(int perCall, const std::function<void()>& batch) {
  batch();  // warm up
  int calls = 0;
  const auto start = std::chrono::steady_clock::now();
  double secs = 0;
  do {
    batch();
    ++calls;
    secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (secs < 0.5);
  return static_cast<double>(calls) * perCall / secs;
}

struct Rates {
  double boxes = 0, points = 0, blits = 0;
  bool drawn = false;  // the first box really is on the screen
};

std::vector<RECT16> Boxes() {
  std::vector<RECT16> v;
  for (int i = 0; i < kBatch; ++i) {
    const INT x = static_cast<INT>((i * 37) % (kW - 10)), y = static_cast<INT>((i * 53) % (kH - 10));
    v.push_back(RECT16{x, y, static_cast<INT>(x + 10), static_cast<INT>(y + 10)});
  }
  return v;
}

std::vector<POINT16> Points() {
  std::vector<POINT16> v;
  for (int i = 0; i < kBatch; ++i) v.push_back(POINT16{static_cast<INT>((i * 37) % kW), static_cast<INT>((i * 53) % kH)});
  return v;
}

Rates WithXlib(const std::string& display) {
  Rates r;
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return r;
  const Window root = DefaultRootWindow(d);
  XGCValues v{};
  v.foreground = WhitePixel(d, 0);
  GC gc = XCreateGC(d, root, GCForeground, &v);
  std::vector<XRectangle> rects;
  for (const RECT16& b : Boxes())
    rects.push_back(XRectangle{static_cast<short>(b.left), static_cast<short>(b.top), 10, 10});
  std::vector<XPoint> points;
  for (const POINT16& p : Points()) points.push_back(XPoint{static_cast<short>(p.x), static_cast<short>(p.y)});
  r.boxes = Rate(kBatch, [&] {
    XFillRectangles(d, root, gc, rects.data(), kBatch);
    XSync(d, False);
  });
  if (XImage* img = XGetImage(d, root, rects[0].x + 5, rects[0].y + 5, 1, 1, AllPlanes, ZPixmap)) {
    r.drawn = XGetPixel(img, 0, 0) == WhitePixel(d, 0);
    XDestroyImage(img);
  }
  r.points = Rate(kBatch, [&] {
    XDrawPoints(d, root, gc, points.data(), kBatch, CoordModeOrigin);
    XSync(d, False);
  });
  r.blits = Rate(kBatch, [&] {
    for (int i = 0; i < kBatch; ++i) XCopyArea(d, root, root, gc, (i * 7) % 300, 0, 100, 100, 400, (i * 5) % 300);
    XSync(d, False);
  });
  XFreeGC(d, gc);
  XCloseDisplay(d);
  return r;
}

Rates WithExports() {
  Rates r;
  const HDC hdc = GetDC(0);
  SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  SelectObject(hdc, GetStockObject(WHITE_PEN));
  const std::vector<RECT16> boxes = Boxes();
  const std::vector<POINT16> points = Points();
  PatBlt(hdc, 0, 0, kW, kH, BLACKNESS);
  r.boxes = Rate(kBatch, [&] { pcv::vosta16::WIN16SIMPLEFILLBOXES(hdc, PATCOPY, kBatch, boxes.data()); });
  r.drawn = GetPixel(hdc, boxes[0].left + 5, boxes[0].top + 5) == RGB(255, 255, 255);
  r.points = Rate(kBatch, [&] { pcv::vosta16::WIN16SIMPLEPOLYPOINT(hdc, kBatch, points.data()); });
  r.blits = Rate(kBatch, [&] {
    for (int i = 0; i < kBatch; ++i) {
      pcv::vosta16::WIN16BITBLT(hdc, 400, static_cast<INT>((i * 5) % 300), 100, 100, hdc,
                                static_cast<INT>((i * 7) % 300), 0, SRCCOPY);
    }
  });
  ReleaseDC(0, hdc);
  return r;
}

}  // namespace

int main() {
  pcv::testing::Xvfb xvfb("800x600x8");
  if (xvfb.display().empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  const Rates x = WithXlib(xvfb.display());

  const auto root = std::filesystem::temp_directory_path() / "pcv-vosta16-draw-bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "C" / "WINDOWS" / "SYSTEM");
  {
    std::FILE* f = std::fopen((root / "C" / "WINDOWS" / "VOSTA16.DLL").c_str(), "wb");
    const std::string stub = pcv::ModuleStubText(pcv::vosta16::Vosta16Module());
    std::fwrite(stub.data(), 1, stub.size(), f);
    std::fclose(f);
  }
  pcv::PcConfig config;
  config.root = root;
  config.virtualTime = true;
  config.settings["display.size"] = "800x600";
  Rates e;
  {
    pcv::Pc pc(config);
    pcv::kernel::SpawnTask("XKTR", [&e] {
      if (LoadLibrary("VOSTA16.DLL") < 32) return 1;
      e = WithExports();
      return 0;
    });
    pc.run();
  }
  std::filesystem::remove_all(root);
  std::printf("%-22s %14s %14s\n", "operation", "exports/s", "Xvfb/s");
  std::printf("%-22s %14.0f %14.0f\n", "10x10 filled box", e.boxes, x.boxes);
  std::printf("%-22s %14.0f %14.0f\n", "1x1 point", e.points, x.points);
  std::printf("%-22s %14.0f %14.0f\n", "100x100 blit", e.blits, x.blits);
  std::printf("boxes drawn: exports %s, Xvfb %s\n", e.drawn ? "yes" : "NO", x.drawn ? "yes" : "NO");
  std::printf("goal: ratio >= 1 (10x10 boxes)\n");
  std::printf("ratio=%.2f\n", x.boxes > 0 ? e.boxes / x.boxes : 0.0);
  return e.drawn && x.drawn ? 0 : 1;
}
