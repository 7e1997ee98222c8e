// The X window's input reaching a window in the PC: a PC made with
// "display.window" on an Xvfb of its own, clicked by xdotool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/display/x11_mirror.h"
#include "platform/kernel/kernel.h"
#include "platform/user/paint.h"
#include "platform/user/test_windows.h"
#include "platform/user/user.h"
#include "testsupport/xvfb.h"

namespace {

using namespace win16;
using pcv::user::testing::RegisterProc;

class MirrorInputTest : public pcv::user::testing::UserTest {
 protected:
  void configure(pcv::PcConfig& c) override {
    xvfb_ = std::make_unique<pcv::testing::Xvfb>("1024x768x24");
    display_ = xvfb_->display();
    if (display_.empty()) return;
    if (const char* old = std::getenv("DISPLAY")) oldDisplay_ = old;
    setenv("DISPLAY", display_.c_str(), 1);
    c.settings["display.window"] = "1";
  }
  void TearDown() override {
    UserTest::TearDown();  // the PC (and its window) first
    if (oldDisplay_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", oldDisplay_.c_str(), 1);
    xvfb_.reset();
  }
  std::unique_ptr<pcv::testing::Xvfb> xvfb_;
  std::string display_, oldDisplay_;
};

struct Clicks {
  int count = 0;
  POINT at{};
};
Clicks g_clicks;

LRESULT ClickProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN) {
    ++g_clicks.count;
    g_clicks.at = POINT{static_cast<INT>(LOWORD(static_cast<DWORD>(l))),
                        static_cast<INT>(HIWORD(static_cast<DWORD>(l)))};
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(MirrorInputTest, XdotoolClick_ReachesTheWindowUnderIt) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb did not start";
  g_clicks = {};
  const std::string display = display_;
  spawn("App", [display] {
    RegisterProc("CLICK", ClickProc, 0, 0);
    HWND w = CreateWindow("CLICK", "Click me", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 300, 200,
                          0, 0, 0, nullptr);
    UpdateWindow(w);
    // The person clicks at (200, 150) of the X window, where the PC's screen
    // shows the window's client area.
    const std::string cmd =
        "DISPLAY=" + display +
        " xdotool search --sync --name '^PC-Vosta$' mousemove --window %1 200 150 click 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    SetTimer(w, 1, 5000, nullptr);
    MSG m;
    while (g_clicks.count == 0 && GetMessage(&m, 0, 0, 0)) {
      if (m.message == WM_TIMER) break;
      DispatchMessage(&m);
    }
    DestroyWindow(w);
  });
  run();
  ASSERT_EQ(g_clicks.count, 1);
  const int f = 4, caption = 19;  // the thick frame and the caption above the client area
  EXPECT_EQ(g_clicks.at.x, 200 - 100 - f);
  EXPECT_EQ(g_clicks.at.y, 150 - 50 - f - caption);
}

// Keys as the window reports them become the PC's virtual keys and scan
// codes; a button of the window's pointer, the PC's button.
using MirrorTranslateTest = pcv::user::testing::UserTest;

TEST_F(MirrorTranslateTest, KeysAndButtons_BecomeThePcsEvents) {
  spawn("T", [] {
    RegisterProc("CLICK", ClickProc, 0, 0);
    HWND w = CreateWindow("CLICK", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
    UpdateWindow(w);
    SetFocus(w);
    using K = pcv::display::MirrorInput;
    struct Case {
      uint32_t keysym;
      WPARAM vk;
      int scan;
      bool extended;
    };
    const Case cases[] = {
        {'a',    'A',       0x1E, false},
        {'m',    'M',       0x32, false},
        {'7',    '7',       0x08, false},
        {0xFF0D, VK_RETURN, 0x1C, false},
        {0xFF52, VK_UP,     0x48, true },
        {0xFFC9, VK_F12,    0x58, false}
    };
    for (const Case& c : cases) {
      K in;
      in.kind = K::KeyDown;
      in.keysym = c.keysym;
      pcv::user::MirrorInputToPc(in);
      MSG m;
      ASSERT_TRUE(PeekMessage(&m, 0, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) << c.keysym;
      EXPECT_EQ(m.wParam, c.vk) << c.keysym;
      EXPECT_EQ((m.lParam >> 16) & 0xFF, c.scan) << c.keysym;
      EXPECT_EQ(((m.lParam >> 24) & 1) != 0, c.extended) << c.keysym;
      in.kind = K::KeyUp;
      pcv::user::MirrorInputToPc(in);
      ASSERT_TRUE(PeekMessage(&m, 0, WM_KEYUP, WM_KEYUP, PM_REMOVE)) << c.keysym;
    }
    K unknown;
    unknown.kind = K::KeyDown;
    unknown.keysym = 0x1008FF11;  // a media key: nothing on the PC
    pcv::user::MirrorInputToPc(unknown);
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, 0, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    K click;
    click.kind = K::ButtonDown;
    click.button = 3;
    click.x = 30, click.y = 40;
    pcv::user::MirrorInputToPc(click);
    ASSERT_TRUE(PeekMessage(&m, 0, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(static_cast<DWORD>(m.lParam), static_cast<DWORD>(MAKELONG(30, 40)));
    click.kind = K::ButtonUp;
    pcv::user::MirrorInputToPc(click);
    EXPECT_TRUE(PeekMessage(&m, 0, WM_RBUTTONUP, WM_RBUTTONUP, PM_REMOVE));
    click.button = 4;  // a wheel step
    click.kind = K::ButtonDown;
    pcv::user::MirrorInputToPc(click);
    EXPECT_FALSE(PeekMessage(&m, 0, WM_MOUSEFIRST + 1, WM_MOUSELAST, PM_REMOVE));
    DestroyWindow(w);
  });
  run();
}

}  // namespace
