// MEMSCAN on a PC: its report of the real heap, Update, the clipboard and
// Save As.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/extender/rorare.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/stubs/stubs.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"
#include "tools/list_text.h"
#include "ui/icons/vsicons.h"
#include "ui/vsui/testing/vsui_fixture.h"
#include "xhost/srvstart.h"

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

    // Update keeps the top line at the same relative place, here in a
    // report that lost the rows of our block.
    const int before = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    const int top = before - 1;
    SendMessage(list, LB_SETTOPINDEX, top, 0);
    GlobalDosFree(LOWORD(held));
    SendMessage(main, WM_COMMAND, 3001, 0);
    const int after = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
    EXPECT_LT(after, before);
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), (after * top + before / 2) / before);

    // Copy takes the selected lines, Copy All every line.
    SendMessage(list, LB_SELITEMRANGE, TRUE, MAKELONG(0, 1));
    SendMessage(main, WM_COMMAND, 2001, 0);
    EXPECT_EQ(ClipboardText(), "Memory Usage\r\n" + Lines(list)[1] + "\r\n");
    SendMessage(main, WM_COMMAND, 2002, 0);
    const std::string all = ClipboardText();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), after);
    EXPECT_EQ(GetClipboardOwner(), list);

    // With nothing selected, Copy leaves the clipboard as it was; so does a
    // copy while another holds the clipboard, and its text block goes.
    SendMessage(list, LB_SETSEL, FALSE, -1);
    SendMessage(main, WM_COMMAND, 2001, 0);
    EXPECT_EQ(ClipboardText(), all);
    ASSERT_TRUE(OpenClipboard(0));
    const size_t blocks = pcv::kernel::Heap().blocks().size();
    SendMessage(main, WM_COMMAND, 2002, 0);
    EXPECT_EQ(pcv::kernel::Heap().blocks().size(), blocks);
    CloseClipboard();
    EXPECT_EQ(ClipboardText(), all);

    PostMessage(main, WM_CLOSE, 0, 0);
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

// A program that holds conventional memory of its own until told to end.
bool g_release = false;
int LowHoldMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const DWORD held = GlobalDosAlloc(0x1000);
  while (!g_release) Yield();
  GlobalDosFree(LOWORD(held));
  return 0;
}
const pcv::ModuleDef kLowHold{.name = "LOWHOLD",
                              .fileName = "LOWHOLD.EXE",
                              .kind = pcv::ModuleKind::Program,
                              .winMain = LowHoldMain};
pcv::ModuleRegistration regLowHold(kLowHold);

// The product installed and started as a user starts it: VSUI, which brings
// up srvstart and the X server.
class MemscanPcTest : public pcv::vsui::testing::VsuiTest {
 protected:
  void SetUp() override {
    VsuiTest::SetUp();
    for (const pcv::ModuleDef* m :
         {&pcv::xhost::SrvstartModule(), &pcv::xhost::Vosta16Module(),
          &pcv::xhost::VkstepdnModule(), &pcv::xhost::VsstepdnModule(),
          &pcv::vsicons::VsiconsModule()}) {
      installModule(*m, "C:\\PCVOSTA");
    }
    writeFile("C:\\WINDOWS\\VOSTA.INI",
              "[NVRAM]\r\nunit-installation-directory=C:\\PCVOSTA\r\n"
              "unit-files-directory-local=USER\\\r\n");
    installModule(*pcv::FindModuleDef("MEMSCAN"));
    installModule(*pcv::FindModuleDef("TOOLHELP"), "C:\\WINDOWS\\SYSTEM");
    installModule(*pcv::FindModuleDef("NBHPLMX"));
    installModule(kLowHold);
  }

  // Waits in steps of 50 ms of the PC's time until `done` holds.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      pcv::vostsock::SocketSet r, w;
      pcv::vostsock::TIMEVAL t{0, 50000};
      pcv::vostsock::VKSELECT(0, &r, &w, nullptr, &t);
    }
    return done();
  }
};

// The owner rows of the report's "Memory Usage By Owner" section: name and
// set letter.
std::map<std::string, char> OwnerRows(const std::vector<std::string>& lines) {
  std::map<std::string, char> rows;
  auto it = std::find(lines.begin(), lines.end(), "Memory Usage By Owner");
  if (it == lines.end() || lines.end() - it < 3) return rows;
  for (it += 3; it != lines.end() && !it->empty(); ++it) {
    std::string name = it->substr(1, 18);
    name.erase(name.find_last_not_of(' ') + 1);
    rows[name] = it->size() > 21 ? (*it)[21] : '?';
  }
  return rows;
}

TEST_F(MemscanPcTest, CountsTheModulesOfARunningPcInTheirSets) {
  std::map<std::string, char> rows;
  spawn("operator", [&] {
    Start();
    pcv::extender::InstallRorareDevice();
    ASSERT_GE(WinExec("C:\\WINDOWS\\VSUI.EXE standalone", SW_SHOWNORMAL), 32u);
    auto vsui = [] { return FindWindow("KTR_VSuimain", "PC-Vosta"); };
    ASSERT_TRUE(WaitFor([&] { return vsui() && IsWindowVisible(vsui()); }));
    ASSERT_GE(LoadLibrary("NBHPARPA.DLL"), 32);
    g_release = false;
    ASSERT_GT(WinExec("LOWHOLD", SW_SHOWNORMAL), 32u);
    ASSERT_GT(WinExec("MEMSCAN", SW_SHOWNORMAL), 32u);
    HWND main = 0, list = 0;
    ASSERT_TRUE(WaitFor([&] {
      main = FindWindow("MemscanWClass", nullptr);
      list = GetDlgItem(main, 101);
      return list && SendMessage(list, LB_GETCOUNT, 0, 0) > 0;
    }));
    rows = OwnerRows(Lines(list));
    PostMessage(main, WM_CLOSE, 0, 0);
    g_release = true;
    FreeLibrary(GetModuleHandle("NBHPLMX"));
    // Quit VSUI, answering its question, and stop the server it left.
    PostMessage(vsui(), WM_CLOSE, 0, 0);
    HWND box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = FindWindow("#32770", "PC-Vosta")) != 0; }));
    PostMessage(box, WM_COMMAND, 6, MAKELONG(GetDlgItem(box, 6), BN_CLICKED));
    EXPECT_TRUE(WaitFor([&] { return !vsui(); }));
    StopServer();
    pcv::vostsock::VKCLEANUP();
  });
  run();
  // The libraries' data, the programs' PDBs and what a program took for
  // itself lie in conventional memory; the product's own count apart.
  const std::pair<const char*, char> expected[] = {
      {"VSUI", 'X'},     {"BWMAIN", 'X'},   {"VKMAIN", 'X'},  {"ZEB3DV2", 'X'},
      {"NBHPLMX", 'X'},  {"VOSTSOCK", 'O'}, {"XKTR", 'O'},    {"KTRTABS", 'O'},
      {"LOWHOLD", 'O'},  {"MEMSCAN", 'O'},
  };
  for (const auto& [name, set] : expected) {
    ASSERT_TRUE(rows.count(name)) << name;
    EXPECT_EQ(rows[name], set) << name;
  }
  // Every owner is named, and TOOLHELP, loaded while MEMSCAN held the free
  // conventional memory, is not in it.
  EXPECT_FALSE(rows.count("<Unknown>"));
  EXPECT_FALSE(rows.count("TOOLHELP"));
}

}  // namespace
