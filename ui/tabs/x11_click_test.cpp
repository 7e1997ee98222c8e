// A person's click in the X11 window reaches a tab control in the PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/controls/test_parent.h"
#include "platform/display/x11_mirror.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "ui/tabs/ktrtabs.h"
#include "testsupport/pc_fixture.h"
#include "testsupport/xvfb.h"

namespace pcv::tabs {
namespace {

using namespace win16;
using controls::testing::Far;
using controls::testing::FarBuffer;
using controls::testing::Notes;

class TabsX11Test : public testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    name_ = xvfb_.display();
    if (name_.empty()) GTEST_SKIP() << "Xvfb did not start";
    installModule(KtrTabsModule());
    Notes().clear();
  }
  testing::Xvfb xvfb_;
  std::string name_;
};

TEST_F(TabsX11Test, Click_InTheWindowSelectsTheTab) {
  std::string error;
  auto mirror = display::X11Mirror::Open(name_, &error);
  ASSERT_TRUE(mirror) << error;
  // The window's buttons become USER's mouse.
  WORD buttons = 0;
  mirror->SetInputSink([&](const display::MirrorInput& in) {
    if (in.kind == display::MirrorInput::ButtonDown && in.button == 1) buttons |= MK_LBUTTON;
    if (in.kind == display::MirrorInput::ButtonUp && in.button == 1) buttons &= ~MK_LBUTTON;
    if (in.kind != display::MirrorInput::KeyDown && in.kind != display::MirrorInput::KeyUp) {
      user::InjectMouse(in.x, in.y, buttons);
    }
  });
  LRESULT selected = -1;
  spawn("T", [&] {
    ASSERT_GE(LoadLibrary("C:\\WINDOWS\\KTRTABS.DLL"), 32);
    HWND parent = controls::testing::MakeParent();
    HWND t = CreateWindow("KTR Tabs", "", WS_CHILD | WS_VISIBLE | KTS_TABS_TOP, 8, 8, 240, 120, parent, 900, 0, nullptr);
    for (const char* s : {"One", "Two", "Three"}) SendMessage(t, KTM_ADDTAB, 0, Far(s));
    SendMessage(t, WM_PAINT, 0, 0);
    mirror->Refresh(true);
    FarBuffer b(8);
    SendMessage(t, KTM_GETTABRECT, 1, b.far);
    RECT r;
    std::memcpy(&r, b.host, 8);
    POINT at{static_cast<INT>((r.left + r.right) / 2), static_cast<INT>((r.top + r.bottom) / 2)};
    ClientToScreen(t, &at);
    const std::string cmd = "DISPLAY=" + name_ + " xdotool mousemove --window " + std::to_string(mirror->Window()) +
                            " " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The X events come in as the window is served; then the PC's messages.
    for (int i = 0; i < 100 && buttons == 0 && SendMessage(t, KTM_GETSEL, 0, 0) == 0xFFFF; ++i) {
      mirror->Pump();
      MSG m{};
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < 20; ++i) {
      mirror->Pump();
      MSG m{};
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    selected = SendMessage(t, KTM_GETSEL, 0, 0);
  });
  run();
  EXPECT_EQ(selected, 1);
  EXPECT_NE(std::find(Notes().begin(), Notes().end(), "900:3"), Notes().end());  // KTN_SELCHANGE
}

}  // namespace
}  // namespace pcv::tabs
