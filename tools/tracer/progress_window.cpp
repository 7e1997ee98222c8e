#include "tools/tracer/progress_window.h"

#include <cstdio>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/pc/pc.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"

namespace pcv::tracer {
namespace {

using namespace win16;

struct Progress {
  long total = 0, count = 0, percent = 0;
  std::string text;
  HBRUSH done = 0, left = 0;
};

Progress& Of() { return Pc::current().currentTask()->state_of<Progress>(); }

}  // namespace

long VKProgressPercent(long count, long total) { return count * 100 / (total == 0 ? 1 : total); }

LRESULT ProgressWndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Progress& p = Of();
  switch (m) {
    case WM_CREATE:
      p = Progress{};
      p.done = CreateSolidBrush(RGB(255, 0, 255));
      p.left = CreateSolidBrush(RGB(0, 255, 255));
      return 0;
    case WM_COMMAND:
      if (w != kProgressTotal && w != kProgressCount) break;
      if (w == kProgressTotal) {
        p.total = l;
        p.percent = 0;
      } else {
        p.count = l;
        p.percent = VKProgressPercent(p.count, p.total);
      }
      {
        char text[80];
        std::snprintf(text, sizeof text, "Process record %ld of %ld - %ld%%", p.count, p.total,
                      p.percent);
        p.text = text;
      }
      InvalidateRect(h, nullptr, TRUE);
      UpdateWindow(h);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      TextOut(dc, 20, 10, p.text.c_str(), static_cast<int>(p.text.size()));
      const INT split = static_cast<INT>(20 + p.percent * 360 / 100);
      RECT done{20, 30, split, 60}, left{static_cast<INT>(split + 1), 30, 380, 60};
      FillRect(dc, &done, p.done);
      FillRect(dc, &left, p.left);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_CLOSE:
      DeleteObject(p.done);
      DeleteObject(p.left);
      p.done = p.left = 0;
      DestroyWindow(h);
      return 0;
    default:
      break;
  }
  return DefWindowProc(h, m, w, l);
}

}  // namespace pcv::tracer
