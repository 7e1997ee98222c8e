// Drawing held back (WM_SETREDRAW, SWP_NOREDRAW), CS_SAVEBITS windows, and
// scrolling with ScrollDC and ScrollWindow, checked on the screen's pixels
// and on the WM_PAINT messages that follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/paint.h"
#include "platform/user/test_windows.h"
#include "platform/user/user.h"

namespace {

using namespace win16;
using pcv::user::testing::Trace;
using Strings = std::vector<std::string>;

using RedrawTest = pcv::user::testing::UserTest;

// Paints its client area in the colour held in its first window word pair
// and records "<text>:PAINT <update box>".
LRESULT ColourProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    char text[32] = "";
    GetWindowText(h, text, sizeof text);
    RECT u{};
    GetUpdateRect(h, &u, FALSE);
    Trace().push_back(std::string(text) + ":PAINT " + std::to_string(u.left) + "," +
                      std::to_string(u.top) + "," + std::to_string(u.right) + "," +
                      std::to_string(u.bottom));
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH br = CreateSolidBrush(static_cast<COLORREF>(GetWindowLong(h, 0)));
    RECT rc;
    GetClientRect(h, &rc);
    FillRect(dc, &rc, br);
    DeleteObject(br);
    EndPaint(h, &ps);
    return 0;
  }
  if (m == WM_ERASEBKGND) return 1;
  return DefWindowProc(h, m, w, l);
}

HWND ColourWindow(const char* name, COLORREF c, int x, int y, int cx, int cy, UINT classStyle = 0,
                  HWND parent = 0) {
  const std::string cls = std::string("COLOUR") + std::to_string(classStyle);
  WNDCLASS wc{};
  wc.style = classStyle;
  wc.lpfnWndProc = ColourProc;
  wc.cbWndExtra = 4;
  wc.lpszClassName = cls.c_str();
  RegisterClass(&wc);
  HWND h = CreateWindow(cls.c_str(), name, (parent ? WS_CHILD : WS_POPUP), x, y, cx, cy, parent, 0,
                        0, nullptr);
  SetWindowLong(h, 0, static_cast<LONG>(c));
  ShowWindow(h, SW_SHOWNA);
  return h;
}

void Drain() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

COLORREF Pixel(int x, int y) {
  HDC s = GetDC(0);
  const COLORREF c = GetPixel(s, x, y);
  ReleaseDC(0, s);
  return c;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);

TEST_F(RedrawTest, SetRedraw_HoldsDrawingUntilTurnedOnThenPaintsOnce) {
  spawn("T", [&] {
    HWND back = ColourWindow("back", kBlue, 0, 0, 200, 100);
    HWND w = ColourWindow("w", kRed, 10, 10, 50, 50);
    Drain();
    Trace().clear();
    SendMessage(w, WM_SETREDRAW, FALSE, 0);
    InvalidateRect(w, nullptr, TRUE);
    RECT part{0, 0, 5, 5};
    InvalidateRect(w, &part, TRUE);
    SetWindowLong(w, 0, static_cast<LONG>(kGreen));
    HDC dc = GetDC(w);  // drawing now reaches nothing
    RECT all{0, 0, 50, 50};
    HBRUSH green = CreateSolidBrush(kGreen);
    FillRect(dc, &all, green);
    DeleteObject(green);
    ReleaseDC(w, dc);
    Drain();
    EXPECT_EQ(Trace(), Strings{});
    EXPECT_EQ(Pixel(20, 20), kRed);
    EXPECT_TRUE(IsWindowVisible(w));  // still there for the user and hit tests
    // Moved while held: the window below draws what it leaves at once; the
    // window itself waits.
    MoveWindow(w, 100, 10, 50, 50, TRUE);
    Drain();
    EXPECT_EQ(Trace(), Strings{"back:PAINT 10,10,60,60"});
    SendMessage(w, WM_SETREDRAW, TRUE, 0);
    Drain();
    EXPECT_EQ(Trace(), (Strings{"back:PAINT 10,10,60,60", "w:PAINT 0,0,50,50"}));
    EXPECT_EQ(Pixel(120, 20), kGreen);
    EXPECT_EQ(Pixel(20, 20), kBlue);
    // Turning it on twice paints nothing more.
    SendMessage(w, WM_SETREDRAW, TRUE, 0);
    Drain();
    EXPECT_EQ(Trace().size(), 2u);
    (void)back;
  });
  run();
}

TEST_F(RedrawTest, SetWindowPos_NoRedrawLeavesTheScreenAlone) {
  spawn("T", [&] {
    HWND back = ColourWindow("back", kBlue, 0, 0, 200, 100);
    HWND w = ColourWindow("w", kRed, 10, 10, 50, 50);
    Drain();
    Trace().clear();
    SetWindowPos(w, 0, 100, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    Drain();
    EXPECT_EQ(Trace(), Strings{});
    EXPECT_EQ(Pixel(20, 20), kRed);  // the old picture stays, as on Windows
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 100);
    // The same move drawn: both places are painted.
    SetWindowPos(w, 0, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Drain();
    EXPECT_EQ(Trace(), (Strings{"w:PAINT 0,0,50,50", "back:PAINT 100,10,150,60"}));
    (void)back;
  });
  run();
}

TEST_F(RedrawTest, SaveBits_APopupGoneLeavesTheWindowBelowWhole) {
  spawn("T", [&] {
    HWND back = ColourWindow("back", kBlue, 0, 0, 200, 100);
    Drain();
    HWND menu = ColourWindow("popup", kRed, 20, 20, 40, 40, CS_SAVEBITS);
    Drain();
    EXPECT_EQ(Pixel(30, 30), kRed);
    EXPECT_EQ(GetClassWord(menu, GCW_STYLE) & CS_SAVEBITS, CS_SAVEBITS);
    // The hint may be met by drawing again: what counts is the picture.
    ShowWindow(menu, SW_HIDE);
    Drain();
    EXPECT_EQ(Pixel(30, 30), kBlue);
    DestroyWindow(menu);
    Drain();
    EXPECT_EQ(Pixel(30, 30), kBlue);
    (void)back;
  });
  run();
}

// Rows of colour: red above y 10, blue from 10 to 20, the rest green.
void Stripes(HWND w) {
  HDC dc = GetDC(w);
  const struct {
    RECT r;
    COLORREF c;
  } rows[] = {
      {{0, 0, 100, 10},  kRed  },
      {{0, 10, 100, 20}, kBlue },
      {{0, 20, 100, 60}, kGreen}
  };
  for (auto& row : rows) {
    HBRUSH b = CreateSolidBrush(row.c);
    FillRect(dc, &row.r, b);
    DeleteObject(b);
  }
  ReleaseDC(w, dc);
}

TEST_F(RedrawTest, ScrollDC_MovesTheBitsAndReportsWhatWasUncovered) {
  spawn("T", [&] {
    HWND w = ColourWindow("w", kGreen, 0, 0, 100, 60);
    Drain();
    Stripes(w);
    HDC dc = GetDC(w);
    RECT scroll{0, 0, 100, 40};
    RECT upd{};
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // Up by 10, clipped to the scroll rectangle: the red row goes, the blue
    // comes to the top, and the bottom 10 rows of the rectangle are left.
    ASSERT_TRUE(ScrollDC(dc, 0, -10, &scroll, &scroll, rgn, &upd));
    ReleaseDC(w, dc);
    EXPECT_EQ(Pixel(50, 5), kBlue);
    EXPECT_EQ(Pixel(50, 15), kGreen);
    EXPECT_EQ(Pixel(50, 45), kGreen);  // outside the rectangle: untouched
    EXPECT_EQ(upd.left, 0);
    EXPECT_EQ(upd.top, 30);
    EXPECT_EQ(upd.right, 100);
    EXPECT_EQ(upd.bottom, 40);
    RECT box;
    GetRgnBox(rgn, &box);
    EXPECT_EQ(box.top, 30);
    DeleteObject(rgn);
    // Sideways with no clip: the bits may land outside the rectangle.
    dc = GetDC(w);
    RECT small{0, 0, 10, 10};
    ScrollDC(dc, 20, 0, &small, nullptr, 0, &upd);
    ReleaseDC(w, dc);
    EXPECT_EQ(Pixel(25, 5), kBlue);
    EXPECT_EQ(upd.left, 0);
    EXPECT_EQ(upd.right, 10);
    EXPECT_EQ(ScrollDC(0, 1, 1, nullptr, nullptr, 0, nullptr), FALSE);
  });
  run();
}

TEST_F(RedrawTest, ScrollWindow_InvalidatesTheUncoveredPartAndMovesChildren) {
  spawn("T", [&] {
    HWND w = ColourWindow("w", kGreen, 0, 0, 100, 60);
    HWND kid = ColourWindow("kid", kRed, 50, 40, 10, 10, 0, w);
    Drain();
    Stripes(w);
    Trace().clear();
    // A pending update in the scrolled area moves with the bits.
    RECT pending{0, 0, 10, 10};
    InvalidateRect(w, &pending, FALSE);
    ScrollWindow(w, 0, 10, nullptr, nullptr);
    EXPECT_EQ(Pixel(5, 15), kRed);   // the red row came down
    EXPECT_EQ(Pixel(5, 25), kBlue);  // and the blue one
    RECT kr;
    GetWindowRect(kid, &kr);
    EXPECT_EQ(kr.top, 50);
    RECT u{};
    GetUpdateRect(w, &u, FALSE);
    EXPECT_EQ(u.top, 0);
    EXPECT_EQ(u.bottom, 20);  // the uncovered top and the moved pending part
    Drain();
    EXPECT_EQ(Trace(), (Strings{"w:PAINT 0,0,100,20"}));
    // With a scroll rectangle the children stay.
    RECT part{0, 0, 40, 60};
    ScrollWindow(w, 0, -5, &part, &part);
    GetWindowRect(kid, &kr);
    EXPECT_EQ(kr.top, 50);
  });
  run();
}

}  // namespace
