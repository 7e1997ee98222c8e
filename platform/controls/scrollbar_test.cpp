#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/test_parent.h"
#include "platform/gdi/gdi.h"
#include "platform/user/paint.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using namespace pcv::controls::testing;
using Strings = std::vector<std::string>;

// A parent that logs "code pos" for each WM_VSCROLL and, if asked, moves
// the bar by a page of 3 as a program does.
bool g_followPages = false;
bool g_stop = false;

LRESULT ScrollParent(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_VSCROLL) {
    Notes().push_back(std::to_string(w) + " " + std::to_string(static_cast<int16_t>(LOWORD(l))));
    const auto bar = static_cast<HWND>(HIWORD(l));
    if (g_followPages && w == SB_PAGEDOWN) SetScrollPos(bar, SB_CTL, GetScrollPos(bar, SB_CTL) + 3, TRUE);
    return 0;
  }
  if (m == WM_TIMER && w == 9) {
    g_stop = true;
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

class ScrollBarTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    Notes().clear();
    g_followPages = false;
    g_stop = false;
  }
  // A vertical bar 16 wide and 100 long, range 0..10: arrows 0..15 and
  // 84..99, a track of 52 and a thumb 16 long, at 16 for position 0.
  static HWND MakeBar() {
    WNDCLASS wc{};
    wc.lpfnWndProc = ScrollParent;
    wc.lpszClassName = "ScrollParent";
    RegisterClass(&wc);
    HWND parent = CreateWindow("ScrollParent", "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, 0, 0, 0, nullptr);
    HWND bar = Child(parent, "SCROLLBAR", "", SBS_VERT, 40, 16, 100);
    SetScrollRange(bar, SB_CTL, 0, 10, FALSE);
    return bar;
  }
};

struct DragCase {
  const char* name;
  std::vector<int> ys;  // button down at the first, moves to the rest, up at the last
  Strings notes;
};

class ScrollBarPressTest : public ScrollBarTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ScrollBarPressTest, Sends) {
  const DragCase c = GetParam();
  spawn("T", [&] {
    HWND bar = MakeBar();
    SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(8, c.ys.front()));
    for (size_t i = 1; i < c.ys.size(); ++i) SendMessage(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(8, c.ys[i]));
    SendMessage(bar, WM_LBUTTONUP, 0, MAKELONG(8, c.ys.back()));
    EXPECT_EQ(Notes(), c.notes);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);  // the parent sets the position, not the bar
  });
  run();
}

INSTANTIATE_TEST_SUITE_P(
    ScrollBar, ScrollBarPressTest,
    ::testing::Values(
        DragCase{"LineUpArrow", {5}, {"0 0", "8 0"}},
        DragCase{"LineDownArrow", {95}, {"1 0", "8 0"}},
        DragCase{"PageDownTrack", {60}, {"3 0", "8 0"}},
        DragCase{"ThumbHalfway", {20, 46}, {"5 5", "4 5", "8 0"}},
        DragCase{"ThumbTracksEachChange", {20, 25, 26, 46}, {"5 1", "5 5", "4 5", "8 0"}},
        DragCase{"ThumbClampsPastEnd", {20, 300}, {"5 10", "4 10", "8 0"}},
        DragCase{"ThumbClampsBeforeStart", {20, -50}, {"4 0", "8 0"}},
        DragCase{"ThumbNotMoved", {20}, {"4 0", "8 0"}}),
    [](const ::testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

// Pumps messages until the parent's timer 9 fires after `ms`.
void PumpFor(HWND bar, UINT ms) {
  SetTimer(GetParent(bar), 9, ms, nullptr);
  MSG m{};
  while (!g_stop && GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
  KillTimer(GetParent(bar), 9);
}

TEST_F(ScrollBarTest, HeldArrowRepeatsByTimerUntilReleased) {
  spawn("T", [&] {
    HWND bar = MakeBar();
    SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(8, 95));
    PumpFor(bar, 650);  // the first step, then at 400, 500 and 600 ms
    SendMessage(bar, WM_LBUTTONUP, 0, MAKELONG(8, 95));
    g_stop = false;
    PumpFor(bar, 300);  // nothing more once released
    EXPECT_EQ(Notes(), (Strings{"1 0", "1 0", "1 0", "1 0", "8 0"}));
  });
  run();
}

TEST_F(ScrollBarTest, HeldPageStopsWhenThumbReachesMouse) {
  spawn("T", [&] {
    HWND bar = MakeBar();
    g_followPages = true;
    // At y 60 pages go on while the thumb (16 long) ends above the mouse:
    // positions 0 and 3, not 6 (thumb at 47).
    SendMessage(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(8, 60));
    PumpFor(bar, 1000);
    SendMessage(bar, WM_LBUTTONUP, 0, MAKELONG(8, 60));
    EXPECT_EQ(Notes(), (Strings{"3 0", "3 3", "8 6"}));
  });
  run();
}

}  // namespace

namespace {

// A window's own vertical bar: drawn on its frame beside the client area,
// and a click on it scrolls the window.
LRESULT ScrolledWindow(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_VSCROLL) {
    Notes().push_back(std::to_string(w));
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(ScrollBarTest, WindowBar_DrawnOnTheFrameAndScrollsOnAClick) {
  spawn("T", [&] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ScrolledWindow;
    wc.lpszClassName = "Scrolled";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClass(&wc);
    HWND w = CreateWindow("Scrolled", "", WS_POPUP | WS_BORDER | WS_VSCROLL | WS_VISIBLE, 20, 20, 200, 150,
                          0, 0, 0, nullptr);
    SetScrollRange(w, SB_VERT, 0, 10, TRUE);
    SetScrollPos(w, SB_VERT, 10, TRUE);
    UpdateWindow(w);
    RECT cr{};
    GetClientRect(w, &cr);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    const int barX = o.x + cr.right + GetSystemMetrics(SM_CXVSCROLL) / 2;
    HDC screen = GetDC(0);
    // The track in the scroll-bar colour; the thumb, at the end, in the face colour.
    const COLORREF track = GetPixel(screen, barX, o.y + cr.bottom / 2);
    const COLORREF thumb = GetPixel(screen, barX, o.y + cr.bottom - GetSystemMetrics(SM_CXVSCROLL) * 3 / 2);
    ReleaseDC(0, screen);
    EXPECT_EQ(track, GetSysColor(COLOR_SCROLLBAR));
    EXPECT_EQ(thumb, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELONG(barX, o.y + 5)), HTVSCROLL);
    // The top arrow steps a line up, the track above the thumb a page.
    DefWindowProc(w, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELONG(barX, o.y + 3));
    DefWindowProc(w, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELONG(barX, o.y + cr.bottom / 2));
    EXPECT_EQ(Notes(), (Strings{std::to_string(SB_LINEUP), std::to_string(SB_ENDSCROLL),
                                std::to_string(SB_PAGEUP), std::to_string(SB_ENDSCROLL)}));
    DestroyWindow(w);
  });
  run();
}

}  // namespace
