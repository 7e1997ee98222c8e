#include "ui/starter/vsstart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"

namespace pcv::vsstart {
namespace {

using namespace win16;

std::vector<std::string>& Received() {
  static std::vector<std::string> r;
  return r;
}

LRESULT FakeUi(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_VSUI_STARTARG) {
    const auto block = static_cast<HGLOBAL>(l);
    Received().push_back(static_cast<const char*>(GlobalLock(block)));
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

class VsstartTest : public testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(VsstartModule(), "C:\\APPS");
    Received().clear();
  }
  // A stand-in of the user interface's main window.
  static HWND FakeMainWindow() {
    WNDCLASS wc{};
    wc.lpfnWndProc = FakeUi;
    wc.lpszClassName = "KTR_VSuimain";
    RegisterClass(&wc);
    return CreateWindow("KTR_VSuimain", "PC-Vosta", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                        100, 0, 0, 0, nullptr);
  }
  static void RunStarter(const std::string& line) {
    ASSERT_GE(WinExec(line.c_str(), SW_SHOWNORMAL), 32u);
    // The starter's SendMessage runs the window procedure in this task.
    MSG m;
    for (int i = 0; i < 50; ++i) {
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      Yield();
    }
  }
};

TEST_F(VsstartTest, RunningUi_GetsTheWholeArgumentOrIsRestored) {
  spawn("ui", [] {
    HWND ui = FakeMainWindow();
    const std::string arg = "C:\\PCVOSTA\\USER\\" + std::string(80, 'n') + ".XIC";
    RunStarter("C:\\APPS\\VSSTART.EXE " + arg);
    EXPECT_EQ(Received(), std::vector<std::string>{arg}) << "the block is sized to the argument";
    ShowWindow(ui, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(ui));
    RunStarter("C:\\APPS\\VSSTART.EXE");
    EXPECT_FALSE(IsIconic(ui));
    EXPECT_EQ(Received().size(), 1u) << "no argument sends nothing";
  });
  run();
}

TEST_F(VsstartTest, NoUi_StartsVsuiBesideItselfWithTheArgument) {
  spawn("t", [] {
    const size_t boxes = user::MessageBoxLog().size();
    RunStarter("C:\\APPS\\VSSTART.EXE c:\\apps\\icon0003.xic");
    ASSERT_EQ(user::MessageBoxLog().size(), boxes + 1);
    EXPECT_EQ(user::MessageBoxLog().back().text,
              "Unable to start PC-Vosta: C:\\APPS\\vsui.exe c:\\apps\\icon0003.xic.\nError is 2.");
    EXPECT_EQ(user::MessageBoxLog().back().caption, "PC-Vosta vsstart error");
  });
  run();
}

}  // namespace
}  // namespace pcv::vsstart
