#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/dialog/test_keys.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/resource/rc.h"
#include "platform/resource/resource.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::dialog::testing::Type;
using Strings = std::vector<std::string>;

const pcv::resource::ResourceScript kScript{R"rc(
#define IDOK 1
#define IDCANCEL 2
1 DIALOG 10, 10, 200, 100
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION
CAPTION "Keys"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "&Name:", 100, 4, 4, 30, 8
    EDITTEXT 101, 40, 4, 100, 12
    AUTORADIOBUTTON "&Red", 102, 4, 20, 50, 10, WS_GROUP | WS_TABSTOP
    AUTORADIOBUTTON "&Green", 103, 4, 30, 50, 10
    AUTORADIOBUTTON "&Blue", 104, 4, 40, 50, 10
    AUTOCHECKBOX "&Loud", 105, 4, 55, 50, 10, WS_GROUP | WS_TABSTOP
    DEFPUSHBUTTON "OK", IDOK, 4, 80, 40, 14, WS_GROUP
    PUSHBUTTON "Cancel", IDCANCEL, 50, 80, 40, 14
    PUSHBUTTON "&Help", 106, 96, 80, 40, 14
    PUSHBUTTON "Quiet", 107, 140, 80, 40, 14
END

2 DIALOG 0, 0, 100, 50
STYLE WS_POPUP | WS_VISIBLE
CLASS "OwnDialog"
BEGIN
    PUSHBUTTON "OK", IDOK, 4, 30, 40, 14
    EDITTEXT 201, 4, 4, 60, 12
END
)rc"};

const pcv::ModuleDef kDlgTest{.name = "DLGTEST", .fileName = "DLGTEST.DLL",
                              .kind = pcv::ModuleKind::Library, .resources = &kScript};
pcv::ModuleRegistration reg(kDlgTest);

Strings& Log() {
  static Strings log;
  return log;
}

BOOL KeysProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // The '&' of "Quiet" replaced by 0xFE, as the system disables a mnemonic.
    SetDlgItemText(dlg, 107, "\xFEQuiet");
    return TRUE;
  }
  if (msg == WM_COMMAND && HIWORD(lParam) == BN_CLICKED) {
    Log().push_back(std::to_string(wParam));
    return TRUE;
  }
  return FALSE;
}

class DialogTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(kDlgTest);
    Log().clear();
  }
  static HINSTANCE Load() { return LoadLibrary("C:\\WINDOWS\\DLGTEST.DLL"); }
};

int FocusId() { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }

struct NavCase {
  const char* name;
  const char* keys;
  int focus;              // control id with the focus afterwards
  Strings commands;       // BN_CLICKED commands the dialog got
  std::vector<int> checked;  // buttons checked afterwards (of 102..105)
  const char* edit = "";  // text of the edit control
};

class NavigationTest : public DialogTest, public ::testing::WithParamInterface<NavCase> {};

TEST_P(NavigationTest, Keys) {
  const NavCase c = GetParam();
  spawn("T", [&] {
    HINSTANCE inst = Load();
    ASSERT_GE(inst, 32);
    HWND dlg = CreateDialog(inst, MAKEINTRESOURCE(1), 0, KeysProc);
    ASSERT_NE(dlg, 0);
    Type(dlg, c.keys);
    EXPECT_EQ(FocusId(), c.focus);
    EXPECT_EQ(Log(), c.commands);
    std::vector<int> checked;
    for (int id = 102; id <= 105; ++id) {
      if (IsDlgButtonChecked(dlg, id)) checked.push_back(id);
    }
    EXPECT_EQ(checked, c.checked);
    char text[32];
    GetDlgItemText(dlg, 101, text, sizeof text);
    EXPECT_STREQ(text, c.edit);
    DestroyWindow(dlg);
  });
  run();
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, NavigationTest,
    ::testing::Values(
        NavCase{"FirstTabStopHasFocus", "", 101, {}, {}},
        NavCase{"TabToRadioGroup", "TAB", 102, {}, {}},
        NavCase{"TabSkipsRestOfGroup", "TAB TAB", 105, {}, {}},
        NavCase{"TabToDefaultButton", "TAB TAB TAB", 1, {}, {}},
        NavCase{"ShiftTabWrapsToLast", "S-TAB", 107, {}, {}},
        NavCase{"TabWrapsToFirst", "S-TAB TAB", 101, {}, {}},
        NavCase{"ArrowChecksAutoRadio", "TAB DOWN", 103, {"103"}, {103}},
        NavCase{"ArrowsWrapInsideGroup", "TAB DOWN DOWN DOWN", 102, {"103", "104", "102"}, {102}},
        NavCase{"UpFromFirstGoesToLastOfGroup", "TAB UP", 104, {"104"}, {104}},
        NavCase{"EnterInEditIsDefaultButton", "ENTER", 101, {"1"}, {}},
        NavCase{"EscapeIsCancel", "ESC", 101, {"2"}, {}},
        NavCase{"EnterOnPushButtonIsThatButton", "TAB TAB TAB TAB ENTER", 2, {"2"}, {}},
        NavCase{"AltMnemonicClicksRadio", "A-g", 103, {"103"}, {103}},
        NavCase{"LabelMnemonicFocusesNextControl", "TAB A-n", 101, {}, {}},
        NavCase{"PlainMnemonicOnButton", "TAB TAB TAB h", 106, {"106"}, {}},
        NavCase{"FeNeverMatches", "TAB TAB TAB q A-q", 1, {}, {}},
        NavCase{"EditTakesItsCharacters", "l", 101, {}, {}, "l"},
        NavCase{"SpaceTogglesCheckBox", "TAB TAB SPACE", 105, {"105"}, {105}},
        NavCase{"SpaceTwiceUnchecks", "TAB TAB SPACE SPACE", 105, {"105", "105"}, {}}),
    [](const ::testing::TestParamInfo<NavCase>& i) { return std::string(i.param.name); });

}  // namespace
