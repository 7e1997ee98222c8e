// Pictures of the tab control, compared pixel for pixel with reviewed PNG
// files in testdata/.  PCV_UPDATE_GOLDEN=1 writes them anew (to be looked
// at before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/controls/controls.h"
#include "platform/controls/test_parent.h"
#include "platform/gdi/gdi.h"
#include "ui/tabs/ktrtabs.h"
#include "testsupport/golden.h"
#include "testsupport/pc_fixture.h"

namespace pcv::tabs {
namespace {

using namespace win16;
using controls::testing::Far;

class TabsGoldenTest : public testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(KtrTabsModule());
  }
  static void ExpectGolden(const std::string& name, int w, int h) { testing::ExpectGolden(__FILE__, name, w, h); }
  // A white screen corner with a parent window and a tab control on it.
  static HWND Make(DWORD style, int w, int h) {
    EXPECT_GE(LoadLibrary("C:\\WINDOWS\\KTRTABS.DLL"), 32);
    HWND parent = controls::testing::MakeParent();
    // Whitened after the parent: the desktop takes its colour with the first window.
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    PatBlt(screen, 0, 0, 400, 300, WHITENESS);
    DeleteDC(screen);
    return CreateWindow("KTR Tabs", "", WS_CHILD | WS_VISIBLE | style, 8, 8, w, h, parent, 900, 0, nullptr);
  }
};

TEST_F(TabsGoldenTest, Paint_TopJustifiedSelectedDisabledAndMnemonic) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP | KTS_TABS_JUSTIFIED | KTS_COLOR_BTNFACE, 240, 120);
    ASSERT_NE(t, 0);
    for (const char* s : {"&General", "Save && Exit", "Colors"}) SendMessage(t, KTM_ADDTAB, 0, Far(s));
    SendMessage(t, KTM_SETSEL, 1, 0);
    SendMessage(t, KTM_ENABLETABS, 0, MAKELONG(2, 2));
    SendMessage(t, WM_PAINT, 0, 0);
    ExpectGolden("tabs_top", 256, 136);
  });
  run();
}

TEST_F(TabsGoldenTest, Paint_BottomNaturalLengthsWithFocus) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_BOTTOM, 240, 120);
    ASSERT_NE(t, 0);
    for (const char* s : {"One", "Two", "E&xit"}) SendMessage(t, KTM_ADDTAB, 0, Far(s));
    SendMessage(t, KTM_SETSEL, 0, 0);
    SetFocus(t);
    SendMessage(t, WM_PAINT, 0, 0);
    ExpectGolden("tabs_bottom", 256, 136);
  });
  run();
}

}  // namespace
}  // namespace pcv::tabs
