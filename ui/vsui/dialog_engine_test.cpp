#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/user/internal.h"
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

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

int16_t Record(DialogRow* dialog, ControlRow* control, WORD notification) {
  Calls().push_back(std::to_string(dialog->index) + "/" + std::to_string(control->id) + ":" +
                    std::to_string(notification));
  return 0;
}

const ControlRow kMainCommands[] = {
    {900,               CF_TABS, TabControlNotify, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {1101, CF_COMMAND, Record, "Save Log File.", nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {               }
};
const ControlRow kKeyboardCommands[] = {
    {1234,     CF_COMMAND, Record, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {4323,  0, Record, "Starts the keymap viewer.", nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {4324, CF_HIDEATOPEN, Record, "Hidden.", nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {      }
};

void GoToKeyboard() {
  SelectPage(DialogAt(8));
  VsuiTest::Settle();
  SelectPage(DialogAt(19));
  VsuiTest::Settle();
}

TEST_F(VsuiTest, Commands_ReachTheDeepestCurrentPageAndWaitForAChildDialog) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    Calls().clear();
    // The main table keeps its tab control row; its list is the tabs'.
    ControlRow main[3] = {*FindControl(DG_MAIN, 900), kMainCommands[1], {}};
    SetDialogControls(DG_MAIN, main);
    SetDialogControls(19, kKeyboardCommands);
    ASSERT_EQ(OpenDialog(DG_MAIN), 1);
    Settle();
    GoToKeyboard();
    HWND w = DialogAt(DG_MAIN)->window;
    EXPECT_EQ(DialogAt(8)->currentPage, 15);
    EXPECT_EQ(DialogAt(15)->currentPage, 19);
    // A menu command without a control window: the main window's own row,
    // then the current page of the current page of the current page.
    HandleDialogCommand(w, 1101, 0, 0);
    HandleDialogCommand(w, 1234, 0, 0);
    // A control's notification goes by its window to the row of its page.
    controls::ClickButton(GetDlgItem(w, 4323));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"0/1101:0", "19/1234:0", "19/4323:0"}));
    Calls().clear();
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, 4324))) << "CF_HIDEATOPEN";
    EXPECT_TRUE(FindControl(19, 4324)->flags & CF_HIDDEN);

    // The about box is a child dialog: the main window is disabled below it
    // on the modal stack and ignores commands until it closes.
    ASSERT_EQ(OpenDialog(5), 1);
    EXPECT_TRUE(DialogAt(DG_MAIN)->flags & DF_CHILDOPEN);
    EXPECT_FALSE(IsWindowEnabled(w));
    EXPECT_EQ(ModalTop(), DialogAt(5)->window);
    HandleDialogCommand(w, 1101, 0, 0);
    EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(CloseDialog(5), 1);
    EXPECT_EQ(CloseDialog(5), 0) << "only an open row closes";
    EXPECT_TRUE(IsWindowEnabled(w));
    EXPECT_EQ(ModalTop(), w);
    HandleDialogCommand(w, 1101, 0, 0);
    EXPECT_EQ(Calls().size(), 1u);

    // Closing the main window closes its pages first.
    ASSERT_EQ(CloseDialog(DG_MAIN), 1);
    EXPECT_FALSE(IsWindow(w));
    for (int i : {8, 15, 19}) EXPECT_FALSE(DialogAt(i)->flags & DF_OPEN) << i;
    EXPECT_EQ(ModalTop(), 0);
    Stop();
  });
  run();
}

TEST_F(VsuiTest, TabSelection_SwitchesPagesAndTheirControls) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    ASSERT_EQ(OpenDialog(DG_MAIN), 1);
    Settle();
    HWND w = DialogAt(DG_MAIN)->window;
    HWND tabs = GetDlgItem(w, 900);
    SendMessage(tabs, tabs::KTM_SETSEL, 2, 0);
    controls::Notify(tabs, tabs::KTN_SELCHANGE);
    Settle();
    EXPECT_FALSE(DialogAt(DG_STARTER)->flags & DF_OPEN);
    EXPECT_EQ(GetDlgItem(w, 2001), 0) << "the starter page's controls were destroyed";
    EXPECT_TRUE(DialogAt(8)->flags & DF_LOADED);
    HWND configure = GetDlgItem(w, 902);
    ASSERT_NE(configure, 0);
    EXPECT_EQ(SendMessage(configure, tabs::KTM_GETCOUNT, 0, 0), 4)
        << "filled when the page was made";
    EXPECT_EQ(SendMessage(configure, tabs::KTM_GETSEL, 0, 0), 1) << "its default page, X Server";
    EXPECT_NE(GetDlgItem(w, 904), 0);
    // Back to Start: the starter page is made again from its template.
    SendMessage(tabs, tabs::KTM_SETSEL, 0, 0);
    controls::Notify(tabs, tabs::KTN_SELCHANGE);
    Settle();
    EXPECT_NE(GetDlgItem(w, 2001), 0);
    EXPECT_EQ(GetDlgItem(w, 902), 0);
    EXPECT_FALSE(DialogAt(15)->flags & DF_OPEN);
    Stop();
  });
  run();
}

TEST_F(VsuiTest, StatusLine_HelpOfTheControlUnderTheCursor) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    SetDialogControls(19, kKeyboardCommands);
    ASSERT_EQ(OpenDialog(DG_MAIN), 1);
    Settle();
    GoToKeyboard();
    DialogRow* main = DialogAt(DG_MAIN);
    HWND w = main->window;
    HWND status = GetDlgItem(w, 1000);
    HWND viewer = GetDlgItem(w, 4323);
    ShowControlHelp(w, viewer);
    EXPECT_EQ(Text(status), "Starts the keymap viewer.");
    ShowControlHelp(w, GetDlgItem(w, 900));
    EXPECT_EQ(Text(status), "Starts the keymap viewer.") << "over a tab control the tabs tell";
    ShowControlHelp(w, GetDlgItem(w, 4325));
    EXPECT_EQ(Text(status), "") << "a control without a row";
    // A disabled control gets no cursor messages: found by its rectangle.
    EnableWindow(viewer, FALSE);
    RECT r;
    GetWindowRect(viewer, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ShowControlHelp(w, w);
    EXPECT_EQ(Text(status), "Starts the keymap viewer.");
    // The tab under the mouse tells its own help.
    HWND configure = GetDlgItem(w, 902);
    RECT tab;
    user::PcRecord rec(sizeof(RECT));
    SendMessage(configure, tabs::KTM_GETTABRECT, 2, static_cast<LPARAM>(rec.far()));
    tab = *rec.as<RECT>();
    POINT at{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
    ClientToScreen(configure, &at);
    SetCursorPos(at.x, at.y);
    SendMessage(configure, WM_MOUSEMOVE, 0,
                MAKELONG((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
    Settle();
    EXPECT_EQ(Text(status), "Use this tab to view and edit the XDM parameters.");
    Stop();
  });
  run();
}

void Answer(DWORD value, WORD button) {
  Calls().push_back("result " + std::to_string(value) + " " + std::to_string(button));
}
void AfterClose(DWORD value, WORD button) {
  Calls().push_back("after " + std::to_string(value) + " " + std::to_string(button));
}

TEST_F(VsuiTest, MessageDialogs_OneAtATimeAnsweredByTheirButtons) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    Calls().clear();
    ASSERT_EQ(OpenDialog(DG_MAIN), 1);
    Settle();
    ASSERT_EQ(ConfirmDialog("Quit PC-Vosta?\nAll X applications will end.", Answer, 42), 0);
    EXPECT_EQ(AgreeDialog("Second", Answer, 1), -1) << "one message at a time";
    EXPECT_EQ(ShowNotice("dropped"), 0);
    SetAfterCloseCallback(AfterClose);
    Settle();
    DialogRow* confirm = DialogAt(DG_CONFIRM);
    ASSERT_TRUE(confirm->flags & DF_OPEN);
    HWND box = confirm->window;
    EXPECT_TRUE(IsWindowVisible(box)) << "shown once laid out";
    EXPECT_EQ(Text(GetDlgItem(box, 1022)), "Quit PC-Vosta?\nAll X applications will end.");
    RECT text, yes, no;
    GetWindowRect(GetDlgItem(box, 1022), &text);
    GetWindowRect(GetDlgItem(box, 6), &yes);
    GetWindowRect(GetDlgItem(box, 7), &no);
    EXPECT_GT(yes.top, text.bottom) << "the buttons sit below the text";
    EXPECT_EQ(yes.top, no.top);
    EXPECT_LT(yes.right, no.left);
    EXPECT_FALSE(IsWindowEnabled(DialogAt(DG_MAIN)->window)) << "the main window waits below it";
    controls::ClickButton(GetDlgItem(box, 6));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"result 42 6", "after 42 6"}));
    EXPECT_FALSE(confirm->flags & DF_OPEN);
    EXPECT_FALSE(MessagePending());
    EXPECT_TRUE(IsWindowEnabled(DialogAt(DG_MAIN)->window));
    Calls().clear();

    ASSERT_EQ(AgreeDialog("Start the session?", Answer, 7), 0);
    Settle();
    controls::ClickButton(GetDlgItem(DialogAt(DG_AGREE)->window, 2));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"result 7 2"}));
    ASSERT_EQ(ShowNotice("Done."), 0);
    Settle();
    HWND notice = DialogAt(DG_NOTIFY)->window;
    EXPECT_EQ(GetDlgItem(notice, 2), 0);
    controls::ClickButton(GetDlgItem(notice, 1));
    Settle();
    EXPECT_FALSE(DialogAt(DG_NOTIFY)->flags & DF_OPEN);
    EXPECT_EQ(Calls().size(), 1u) << "a notice has no callback";
    Stop();
  });
  run();
}

}  // namespace
}  // namespace pcv::vsui
