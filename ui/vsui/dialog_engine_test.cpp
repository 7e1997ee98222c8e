#include <gtest/gtest.h>

#include "ui/vsui/tab_set.h"
#include "ui/vsui/testing/vsui_fixture.h"

namespace pcv::vsui {
namespace {

using testing::VsuiTest;

TEST_F(VsuiTest, OpenDialog_MainWindowShowsItsDefaultPage) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    ASSERT_EQ(OpenDialog(DG_MAIN), 1);
    EXPECT_EQ(OpenDialog(DG_MAIN), 0) << "an open row is not opened again";
    Settle();
    DialogRow* main = DialogAt(DG_MAIN);
    ASSERT_NE(main->window, 0);
    EXPECT_TRUE(IsWindowVisible(main->window));
    HWND tabs = GetDlgItem(main->window, 900);
    EXPECT_EQ(SendMessage(tabs, tabs::KTM_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessage(tabs, tabs::KTM_GETSEL, 0, 0), 0);
    EXPECT_TRUE(DialogAt(DG_STARTER)->flags & DF_OPEN);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(main->window, 2001)));
    EXPECT_EQ(main->statusLine, GetDlgItem(main->window, 1000));
    Stop();
  });
  run();
}

}  // namespace
}  // namespace pcv::vsui
