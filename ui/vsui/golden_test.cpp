// Pictures of VSUI's tabbed pages, compared pixel for pixel with reviewed
// PNG files in testdata/.  PCV_UPDATE_GOLDEN=1 writes them anew (to be
// looked at before committing).
#include "testsupport/golden.h"

#include <gtest/gtest.h>

#include "platform/user/paint.h"
#include "ui/vsui/testing/vsui_fixture.h"

namespace pcv::vsui {
namespace {

using testing::VsuiTest;

const char* const kStrategies[] = {"Send them all to Windows", "Send them all to X", nullptr};
const ControlRow kKeyboardRows[] = {
    {4330,                              CK_BOOL, nullptr, nullptr, "pref-keyboard-except-alt-enter", nullptr, 0, {}, 0, 0, 0, 0},
    {4333,                          CK_BOOL, nullptr, nullptr, "pref-keyboard-except-ctl-esc", nullptr, 0, {}, 0, 0, 0, 0},
    {4328,
     CK_CHOICE, nullptr,
     nullptr, "pref-keyboard-shortcut-strategy",
     kStrategies, 0,
     {},
     0, 0,
     0, 0},
    {                               }
};

void ExpectWindow(const char* name, HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  ::pcv::testing::ExpectGolden(__FILE__, name, display::RECT16{r.left, r.top, r.right, r.bottom});
}

TEST_F(VsuiTest, Golden_StarterPageInTheMainWindow) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    ASSERT_EQ(OpenDialog(DG_MAIN), 1);
    Settle();
    ShowControlHelp(DialogAt(DG_MAIN)->window, GetDlgItem(DialogAt(DG_MAIN)->window, 2001));
    UpdateWindow(DialogAt(DG_MAIN)->window);
    Settle();
    ExpectWindow("main_starter", DialogAt(DG_MAIN)->window);
    Stop();
  });
  run();
}

TEST_F(VsuiTest, Golden_KeyboardPageThreeTabSetsDeep) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    ui::SetConfigBool("pref-keyboard-except-ctl-esc", 1);
    ui::ApplyConfig();
    SetDialogControls(19, kKeyboardRows);
    ASSERT_EQ(OpenDialog(DG_MAIN), 1);
    Settle();
    SelectPage(DialogAt(8));
    Settle();
    SelectPage(DialogAt(19));
    Settle();
    UpdateWindow(DialogAt(DG_MAIN)->window);
    Settle();
    ExpectWindow("main_keyboard", DialogAt(DG_MAIN)->window);
    Stop();
  });
  run();
}

}  // namespace
}  // namespace pcv::vsui
