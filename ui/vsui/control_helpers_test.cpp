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

}  // namespace
}  // namespace pcv::vsui
