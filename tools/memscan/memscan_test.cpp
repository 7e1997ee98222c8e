// MEMSCAN on a PC: its report of the real heap, Update, the clipboard and
// Save As.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/stubs/stubs.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"
#include "tools/list_text.h"

namespace {

using namespace win16;

class MemscanTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(*pcv::FindModuleDef("MEMSCAN"));
    installModule(*pcv::FindModuleDef("TOOLHELP"), "C:\\WINDOWS\\SYSTEM");
    installModule(pcv::stubs::CommdlgModule(), "C:\\WINDOWS\\SYSTEM");
  }
  void TearDown() override {
    pcv::stubs::SetFileDialogHandler(nullptr);
    PcFixture::TearDown();
  }
};

std::vector<std::string> Lines(HWND list) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) out.push_back(pcv::tools::ListText(list, i));
  return out;
}

std::string ClipboardText() {
  std::string text;
  if (!OpenClipboard(0)) return text;
  if (HANDLE h = GetClipboardData(CF_TEXT)) {
    text = static_cast<const char*>(GlobalLock(h));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return text;
}

TEST_F(MemscanTest, ReportsTheHeapAndCopiesAndKeepsItsPlace) {
  spawn("user", [&] {
    // Fixed conventional memory of our own, to find in the report.
    const DWORD held = GlobalDosAlloc(0x2000);
    ASSERT_NE(held, 0u);
    ASSERT_GT(WinExec("MEMSCAN", SW_SHOWNORMAL), 32u);
    HWND main = FindWindow("MemscanWClass", nullptr);
    ASSERT_NE(main, 0);
    char title[64] = "";
    GetWindowText(main, title, sizeof title);
    EXPECT_STREQ(title, "DOS Memory Analyzer");
    HWND list = GetDlgItem(main, 101);
    ASSERT_NE(list, 0);
    auto lines = Lines(list);
    ASSERT_GT(lines.size(), 30u);
    EXPECT_EQ(lines[0], "Memory Usage");
    EXPECT_EQ(lines[12].substr(0, 6), " Total");
    // The report's total fixed covers at least our block.
    const std::string totalFixed = lines[6];
    EXPECT_EQ(totalFixed.substr(0, 12), " Total Fixed");
    EXPECT_GE(std::stol(totalFixed.substr(21, 16)), 0x2000);

    // Update keeps the top line at the same relative place.
    SendMessage(list, LB_SETTOPINDEX, 10, 0);
    const int before = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    SendMessage(main, WM_COMMAND, 3001, 0);
    const int after = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), (after * 10 + before / 2) / before);

    // Copy takes the selected lines, Copy All every line.
    SendMessage(list, LB_SELITEMRANGE, TRUE, MAKELONG(0, 1));
    SendMessage(main, WM_COMMAND, 2001, 0);
    EXPECT_EQ(ClipboardText(), "Memory Usage\r\n" + Lines(list)[1] + "\r\n");
    SendMessage(main, WM_COMMAND, 2002, 0);
    const std::string all = ClipboardText();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), after);

    PostMessage(main, WM_CLOSE, 0, 0);
    GlobalDosFree(LOWORD(held));
  });
  run();
}

TEST_F(MemscanTest, SaveAsWritesTheReportAndSaysWhenItCannot) {
  std::string answer = "C:\\MEM.TXT";
  pcv::stubs::SetFileDialogHandler(
      [&](const std::string& title, bool save) -> std::optional<std::string> {
        EXPECT_EQ(title, "Save File");
        EXPECT_TRUE(save);
        return answer;
      });
  spawn("user", [&] {
    ASSERT_GT(WinExec("MEMSCAN", SW_SHOWNORMAL), 32u);
    HWND main = FindWindow("MemscanWClass", nullptr);
    ASSERT_NE(main, 0);
    SendMessage(main, WM_COMMAND, 1001, 0);
    const size_t boxes = pcv::user::MessageBoxLog().size();
    // A file in a folder that does not exist cannot be made.
    answer = "C:\\NOWHERE\\MEM.TXT";
    SendMessage(main, WM_COMMAND, 1001, 0);
    ASSERT_EQ(pcv::user::MessageBoxLog().size(), boxes + 1);
    EXPECT_EQ(pcv::user::MessageBoxLog().back().text,
              "Cannot write the report to C:\\NOWHERE\\MEM.TXT.");
    PostMessage(main, WM_CLOSE, 0, 0);
  });
  run();
  const std::string saved = readFile("C:\\MEM.TXT");
  EXPECT_EQ(saved.substr(0, 14), "Memory Usage\r\n");
  EXPECT_NE(saved.find("Memory Usage By Address\r\n"), std::string::npos);
}

}  // namespace
