// Bound controls against the X server stand-in's configuration service:
// the values load by kind, and each change the user makes is stored and
// applied at once.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/controls.h"
#include "ui/common/far_text.h"
#include "ui/vsui/testing/vsui_fixture.h"

namespace pcv::vsui {
namespace {

using testing::VsuiTest;

const char* const kStrategies[] = {"Send them all to Windows", "Send them all to X", nullptr};

const ControlRow kKeyboardRows[] = {
    {4330,
     CK_BOOL, nullptr,
     "Alt-Enter help", "pref-keyboard-except-alt-enter",
     nullptr, 0,
     {},
     0, 0,
     0, 0},
    {4331,
     CK_NOTBOOL, nullptr,
     nullptr, "pref-keyboard-except-alt-shift-tab",
     nullptr, 0,
     {},
     0, 0,
     0, 0},
    {4332, CK_BOOL, nullptr, nullptr, "pref-keyboard-except-alt-space", nullptr, 0, {}, 0, 0, 0, 0},
    {4328,
     CK_CHOICE, nullptr,
     nullptr, "pref-keyboard-shortcut-strategy",
     kStrategies, 0,
     {},
     0, 0,
     0, 0},
    {                                }
};
const ControlRow kFontRows[] = {
    {4201,                         CK_LIST, nullptr, nullptr, "xserver-default-font-path", nullptr, 0, {}, 0, 0, 0, 0},
    {}
};
const ControlRow kIntRows[] = {
    {1401,                          CK_INT, nullptr, nullptr, "xserver-arc-cache-max-size", nullptr, 0, {}, 0, 0, 0, 0},
    {}
};
const ControlRow kStringRows[] = {
    {1401,             CK_STRING, nullptr, nullptr, "diag-log-file", nullptr, 0, {}, 0, 0, 0, 0},
    {}
};
const ControlRow kComboRows[] = {
    {4901,
     CK_COMBO, StoreComboText,
     nullptr, "config-hostname",
     "exec-zeb-known-hosts", 0,
     {},
     0, 0,
     0, 0},
    {}
};

// Main window, then Configure, X Server and the given page of it.
void OpenXServerPage(int page) {
  ASSERT_EQ(OpenDialog(DG_MAIN), 1);
  VsuiTest::Settle();
  SelectPage(DialogAt(8));
  VsuiTest::Settle();
  SelectPage(DialogAt(page));
  VsuiTest::Settle();
  ASSERT_TRUE(DialogAt(page)->flags & DF_LOADED);
}

HWND Control(int index, WORD id) {
  return FindControl(index, id)->window;
}

std::string Val(const char* key) {
  return VsuiTest::Value(key);
}

// Leaves the field the way a click elsewhere does.
void Leave(HWND dialog) {
  SetFocus(GetDlgItem(dialog, 1));
  VsuiTest::Settle();
}

TEST_F(VsuiTest, CheckBoxesAndChoices_LoadThenStoreEveryClick) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    ui::SetConfigBool("pref-keyboard-except-alt-enter", 1);
    ui::SetConfigBool("pref-keyboard-except-alt-shift-tab", 1);
    ui::SetConfigString("pref-keyboard-shortcut-strategy", "Send-them-all-to-X");
    ui::ApplyConfig();
    SetDialogControls(19, kKeyboardRows);
    OpenXServerPage(19);
    EXPECT_EQ(SendMessage(Control(19, 4330), BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(SendMessage(Control(19, 4331), BM_GETCHECK, 0, 0), 0)
        << "an inverted box shows the opposite";
    EXPECT_EQ(SendMessage(Control(19, 4328), CB_GETCOUNT, 0, 0), 2)
        << "the choices are filled at bind time";
    EXPECT_EQ(SendMessage(Control(19, 4328), CB_GETCURSEL, 0, 0), 1)
        << "the server answers in lower case";

    controls::ClickButton(Control(19, 4330));
    Settle();
    EXPECT_EQ(Val("pref-keyboard-except-alt-enter"), "false");
    controls::ClickButton(Control(19, 4331));
    Settle();
    EXPECT_EQ(Val("pref-keyboard-except-alt-shift-tab"), "false") << "checked stores false";
    // An indeterminate box is never stored (a three-state box in its place).
    ControlRow* space = FindControl(19, 4332);
    RECT r = space->rect;
    space->window =
        CreateWindow("Button", "Alt-&Space", WS_CHILD | WS_VISIBLE | BS_AUTO3STATE, r.left, r.top,
                     r.right - r.left, r.bottom - r.top, DialogAt(19)->window, 4339, 0, nullptr);
    SendMessage(space->window, BM_SETCHECK, 2, 0);
    HandleDialogCommand(DialogAt(19)->window, 4339, space->window, BN_CLICKED);
    Settle();
    EXPECT_EQ(Val("pref-keyboard-except-alt-space"), "false");
    SendMessage(Control(19, 4328), CB_SETCURSEL, 0, 0);
    controls::Notify(Control(19, 4328), CBN_SELCHANGE);
    Settle();
    EXPECT_EQ(Val("pref-keyboard-shortcut-strategy"), "send them all to windows");
    Stop();
  });
  run();
}

TEST_F(VsuiTest, ListKind_FillsFromTheTable) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    SetDialogControls(18, kFontRows);
    OpenXServerPage(18);
    HWND list = Control(18, 4201);
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ui::ReceiveItemText(list, LB_GETTEXT, 1, 64), "75dpi");
    EXPECT_EQ(FindControl(18, 4201)->value, 3);
    Stop();
  });
  run();
}

TEST_F(VsuiTest, IntegerField_LightFontWhileUnsavedStoredOnLeaving) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    SetDialogControls(4, kIntRows);
    ASSERT_EQ(OpenDialog(4), 1);
    Settle();
    DialogRow* row = DialogAt(4);
    HWND edit = Control(4, 1401);
    EXPECT_EQ(Text(edit), "8");
    const HFONT dialogFont = static_cast<HFONT>(SendMessage(edit, WM_GETFONT, 0, 0));
    SetFocus(edit);
    SendMessage(edit, EM_SETSEL, 0, MAKELONG(0, 0x7FFF));
    Type("1 2");
    EXPECT_EQ(SendMessage(edit, WM_GETFONT, 0, 0), LightFont())
        << "text not yet stored shows lighter";
    EXPECT_NE(LightFont(), dialogFont);
    EXPECT_EQ(Val("xserver-arc-cache-max-size"), "8") << "nothing is stored while typing";
    Leave(row->window);
    EXPECT_EQ(Val("xserver-arc-cache-max-size"), "12");
    EXPECT_EQ(SendMessage(edit, WM_GETFONT, 0, 0), dialogFont);
    // Leaving an unchanged field stores nothing; a hexadecimal number is
    // read as one.
    ui::SetConfigInt("xserver-arc-cache-max-size", 5);
    ui::ApplyConfig();
    SetFocus(edit);
    Leave(row->window);
    EXPECT_EQ(Val("xserver-arc-cache-max-size"), "5");
    SetWindowText(edit, "0x10");
    SendMessage(edit, EM_SETMODIFY, 1, 0);
    SetFocus(edit);
    Leave(row->window);
    EXPECT_EQ(Val("xserver-arc-cache-max-size"), "16");
    // An invalid number is refused with a notice, and the value stays.
    SetFocus(edit);
    SetWindowText(edit, "7a");
    SendMessage(edit, EM_SETMODIFY, 1, 0);
    Leave(row->window);
    EXPECT_EQ(Val("xserver-arc-cache-max-size"), "16");
    ASSERT_TRUE(DialogAt(DG_NOTIFY)->flags & DF_OPEN);
    EXPECT_EQ(Text(GetDlgItem(DialogAt(DG_NOTIFY)->window, 1022)),
              "You entered an invalid numeric value.");
    Stop();
  });
  run();
}

TEST_F(VsuiTest, StringField_StoresTheWholeOfALongText) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    SetDialogControls(4, kStringRows);
    ASSERT_EQ(OpenDialog(4), 1);
    Settle();
    HWND edit = Control(4, 1401);
    const std::string path = "C:\\PCVOSTA\\LOGS\\" + std::string(300, 'x') + ".XLG";
    SetFocus(edit);
    SetWindowText(edit, path.c_str());
    SendMessage(edit, EM_SETMODIFY, 1, 0);
    Leave(DialogAt(4)->window);
    EXPECT_EQ(Val("diag-log-file"), path) << "a text past 64 bytes is not cut";
    Stop();
  });
  run();
}

TEST_F(VsuiTest, ComboKind_ListFromTableTextStoredAfterEdits) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    const char* hosts[] = {"alpha", "beta"};
    EXPECT_EQ(ui::SetConfigTable("exec-zeb-known-hosts", 2, 1, const_cast<char**>(hosts)), 0);
    EXPECT_EQ(ui::SetConfigString("config-hostname", "gamma"), 0);
    EXPECT_EQ(ui::ApplyConfig(), 0);
    EXPECT_EQ(Val("config-hostname"), "gamma");
    SetDialogControls(49, kComboRows);
    ASSERT_EQ(OpenDialog(49), 1);
    Settle();
    HWND combo = Control(49, 4901);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(Text(combo), "gamma");
    EXPECT_EQ(FindControl(49, 4901)->count, 0);
    // Focus loss without an edit stores nothing; after an edit it does.
    HandleDialogCommand(DialogAt(49)->window, 4901, combo, CBN_KILLFOCUS);
    ui::SetConfigString("config-hostname", "other");
    ui::ApplyConfig();
    SetWindowText(combo, "delta");
    HandleDialogCommand(DialogAt(49)->window, 4901, combo, CBN_EDITCHANGE);
    HandleDialogCommand(DialogAt(49)->window, 4901, combo, CBN_KILLFOCUS);
    EXPECT_EQ(Val("config-hostname"), "delta");
    SendMessage(combo, CB_SETCURSEL, 1, 0);
    HandleDialogCommand(DialogAt(49)->window, 4901, combo, CBN_SELCHANGE);
    EXPECT_EQ(Val("config-hostname"), "beta");
    Stop();
  });
  run();
}

TEST_F(VsuiTest, ReadOnlyMode_ClicksAreRefusedWithOneNotice) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    SetDialogControls(19, kKeyboardRows);
    OpenXServerPage(19);
    ui::SetConfigReadOnly(true);
    const size_t boxes = user::MessageBoxLog().size();
    controls::ClickButton(Control(19, 4330));
    controls::ClickButton(Control(19, 4332));
    Settle();
    ui::SetConfigReadOnly(false);
    EXPECT_EQ(Val("pref-keyboard-except-alt-enter"), "false");
    EXPECT_EQ(Val("pref-keyboard-except-alt-space"), "false");
    int notices = 0;
    for (size_t i = boxes; i < user::MessageBoxLog().size(); ++i) {
      notices += user::MessageBoxLog()[i].text == ui::kRefusalNotice;
    }
    EXPECT_EQ(notices, 2) << "each click's apply tells once";
    Stop();
  });
  run();
}

TEST(ChoiceEquals, CaseBlindWithBlankAndDashEqual) {
  struct Case {
    const char* choice;
    const char* value;
    bool equal;
  } cases[] = {
      {"Use X resource", "Use-X-resource", true },
      {"Use X resource", "use x resource", true },
      {"When Mapped",    "when-mapped",    true },
      {"When Mapped",    "When Mapped ",   false},
      {"Disabled",       "Disable",        false},
      {"",               "",               true },
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChoiceEquals(c.choice, c.value), c.equal) << c.choice << " / " << c.value;
}

}  // namespace
}  // namespace pcv::vsui
