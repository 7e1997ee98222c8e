#include <gtest/gtest.h>

#include <string>

#include "platform/controls/controls.h"
#include "ui/common/far_text.h"
#include "ui/vsui/testing/vsui_fixture.h"

namespace pcv::vsui {
namespace {

using testing::VsuiTest;

const ControlRow kRows[] = {
    {1401,     CK_NONE, nullptr, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {}
};
const ControlRow kHostRows[] = {
    {4901,     CK_NONE, nullptr, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {}
};

TEST_F(VsuiTest, GetControlText_TrimsAndFitsTheLongestBoundField) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    SetDialogControls(4, kRows);
    ASSERT_EQ(OpenDialog(4), 1);
    HWND edit = FindControl(4, 1401)->window;
    struct Case {
      std::string text;
      int size;
      int result;
      std::string out, noBlanks;
    } cases[] = {
        {"  a b \t ",      64,                 1,                    "  a b",             "ab"                                       },
        {"   ",            64,                 0,                    "",                  ""                                         },
        {std::string(700,  'p'),               1100,                 1,                   std::string(700,                             'p'),
         std::string(700, 'p')}, // past 512 bytes
        {std::string(1024,  'q'),                1100,                                    1,                                        std::string(1024,                                                                              'q'), std::string(1024, 'q')},
        {std::string(1025,               'r'),                 1100,0,"",""},
        {"longer than its room", 8, 0, "",                      ""                                                                                                     },
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text.substr(0, 20));
      SetWindowText(edit, c.text.c_str());
      std::string out(static_cast<size_t>(c.size), 'X');
      EXPECT_EQ(GetControlText(4, 1401, c.size, out.data()), c.result);
      EXPECT_EQ(std::string(out.c_str()), c.out);
      EXPECT_EQ(GetControlTextNoBlanks(4, 1401, c.size, out.data()), c.result);
      EXPECT_EQ(std::string(out.c_str()), c.noBlanks);
    }
    Stop();
  });
  run();
}

TEST_F(VsuiTest, ListHelpers_FillFromTableFindAndSelect) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    const char* hosts[] = {"alpha", "Beta", " "};
    ui::SetConfigTable("exec-zeb-known-hosts", 3, 1, const_cast<char**>(hosts));
    ui::ApplyConfig();
    SetDialogControls(49, kHostRows);
    ASSERT_EQ(OpenDialog(49), 1);
    ControlRow* row = FindControl(49, 4901);
    ui::ConfigTable table{"exec-zeb-known-hosts", 1};
    ASSERT_EQ(ui::LoadConfigTable(&table), 1);
    FillListFromTable(&table, 49, 4901, nullptr);
    ui::ReleaseConfigTable(&table);
    EXPECT_EQ(SendMessage(row->window, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(row->window, CB_GETITEMDATA, 1, 0), 1) << "the row number as item data";
    EXPECT_EQ(ListHasText(row, "beta", false), 1);
    EXPECT_EQ(ListHasText(row, "beta", true), 0) << "exact wants the same case";
    EXPECT_EQ(ListHasText(row, "Beta", true), 1);
    EXPECT_EQ(ListHasText(row, " ", true), 0) << "nor a blank item";
    SelectListText(row->window, "BE");
    int16_t at = 0;
    EXPECT_EQ(ListSelectionData(DialogAt(49), 4901, &at), 1u);
    EXPECT_EQ(at, 1);
    ClearListSelection(49, 4901);
    EXPECT_EQ(ListSelectionData(DialogAt(49), 4901, &at), 0u);
    EXPECT_EQ(at, -1);
    Stop();
  });
  run();
}

const ControlRow kHostsPage[] = {
    {5101,     CK_NONE, nullptr, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {5103, CK_NONE, nullptr, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {5104, CK_NONE, nullptr, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {5105,       CK_NONE, nullptr, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {5106,       CK_NONE, nullptr, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {       }
};
const ControlRow kScriptsPage[] = {
    {5603,     CK_NONE, nullptr, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0},
    {}
};

void OpenEditPage(int page) {
  ASSERT_EQ(OpenDialog(DG_MAIN), 1);
  VsuiTest::Settle();
  SelectPage(DialogAt(9));
  VsuiTest::Settle();
  SelectPage(DialogAt(page));
  VsuiTest::Settle();
}

TEST_F(VsuiTest, ListRows_AddRefusesDuplicatesDeleteAndReplaceByRow) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    SetDialogControls(22, kHostsPage);
    OpenEditPage(22);
    ui::ConfigTable table{"exec-zeb-known-hosts", 1};
    ASSERT_EQ(ui::LoadConfigTable(&table), 1);
    HWND edit = FindControl(22, 5101)->window;
    HWND list = FindControl(22, 5103)->window;
    for (const char* host : {"alpha", "beta", "   "}) {
      SetWindowText(edit, host);
      AddListRow(DialogAt(22), &table, 5101, 5103);
    }
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2) << "a blank name is ignored";
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1) << "the new row is selected";
    SetWindowText(edit, "alpha");
    AddListRow(DialogAt(22), &table, 5101, 5103);
    EXPECT_EQ(table.rows, 2);
    Settle();
    ASSERT_TRUE(DialogAt(DG_NOTIFY)->flags & DF_OPEN);
    EXPECT_EQ(Text(GetDlgItem(DialogAt(DG_NOTIFY)->window, 1022)), "'alpha' already in database");
    CloseDialog(DG_NOTIFY);
    SendMessage(list, LB_SETCURSEL, 0, 0);
    SetWindowText(edit, "gamma");
    ReplaceListRow(DialogAt(22), &table, 5101, 5103);
    EXPECT_STREQ(ui::GetConfigTableCell(&table, 0, 0), "gamma");
    EXPECT_EQ(Text(edit), "");
    SendMessage(list, LB_SETCURSEL, 1, 0);
    DeleteListRow(DialogAt(22), &table, 5101, 5103);
    EXPECT_EQ(table.rows, 1);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), -1);
    ui::ReleaseConfigTable(&table);
    int16_t rows = 0, columns = 0;
    char** cells = nullptr;
    ASSERT_EQ(ui::GetConfigTable("exec-zeb-known-hosts", &rows, &columns, &cells), 0);
    EXPECT_EQ(rows, 1);
    EXPECT_STREQ(cells[0], "gamma");
    ui::FreeConfigTable(cells, rows, columns);
    // The Add button waits for a usable name while the field has the focus.
    SetFocus(edit);
    SetWindowText(edit, "[none]");
    UpdateListButtons(DialogAt(22), 5104, 5105, 5106, 5101, 5103, EN_CHANGE);
    EXPECT_FALSE(IsWindowEnabled(FindControl(22, 5104)->window));
    SetWindowText(edit, "delta");
    UpdateListButtons(DialogAt(22), 5104, 5105, 5106, 5101, 5103, EN_CHANGE);
    EXPECT_TRUE(IsWindowEnabled(FindControl(22, 5104)->window));
    EXPECT_FALSE(IsWindowEnabled(FindControl(22, 5106)->window)) << "nothing selected to change";
    Stop();
  });
  run();
}

TEST_F(VsuiTest, ScriptList_NamesOfTheFilesDirectoryWithNoneFirst) {
  writeFile("C:\\PCVOSTA\\USER\\LOGIN.XSC", "send user\n");
  writeFile("C:\\PCVOSTA\\USER\\VMSHOST.XSC", "wait\n");
  writeFile("C:\\PCVOSTA\\USER\\OTHER.TXT", "");
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    ui::SetConfigString("unit-files-directory-local", "C:\\PCVOSTA\\USER\\");
    ui::ApplyConfig();
    SetDialogControls(27, kScriptsPage);
    OpenEditPage(27);
    FillScriptList(DialogAt(27), 5603, ".XSC");
    HWND list = FindControl(27, 5603)->window;
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(ui::ReceiveItemText(list, LB_GETTEXT, 0, 32), "[none]");
    char path[80];
    ASSERT_EQ(ScriptFilePath(DialogAt(27), "VMSHOSTLONGNAME", 5603, ".XSC", path, sizeof path), 1);
    EXPECT_STREQ(path, "C:\\PCVOSTA\\USER\\VMSHOSTL.XSC") << "at most 8 characters of the name";
    Stop();
  });
  run();
}

}  // namespace
}  // namespace pcv::vsui
