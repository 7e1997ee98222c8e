#include "xhost/srvstart.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/environment.h"
#include "platform/extender/rorare.h"
#include "platform/user/user.h"
#include "xserver/testing/xktr_fixture.h"

namespace pcv::xhost {
namespace {

class SrvstartTest : public xktr::testing::XktrTest {
 protected:
  void SetUp() override {
    XktrTest::SetUp();
    for (const ModuleDef* m : {&SrvstartModule(), &Vosta16Module(), &VkstepdnModule(),
                               &VsstepdnModule(), &VsconsolModule()}) {
      installModule(*m, "C:\\PCVOSTA");
    }
  }

  // Starts the launcher, waits for the server it enters, and stops it.
  static void LaunchAndStop(const char* commandLine) {
    ASSERT_GE(WinExec(commandLine, SW_SHOWNORMAL), 32u) << commandLine;
    for (int i = 0; i < 200 && !FindWindow(xktr::kServerClass, nullptr); ++i) Yield();
    ASSERT_NE(FindWindow(xktr::kServerClass, nullptr), 0) << commandLine;
    StopServer();
    for (int i = 0; i < 200 && FindWindow(xktr::kServerClass, nullptr); ++i) Yield();
  }
};

TEST_F(SrvstartTest, Console_GrabsHalvingBlocksPreloadsAndStartsTheServer) {
  spawn("t", [] {
    Start();
    LaunchAndStop("C:\\PCVOSTA\\SRVSTART.EXE console");
    const LaunchRecord& r = LastLaunch();
    EXPECT_EQ(r.entry, "VOSTASTARTUP");
    EXPECT_EQ(r.text, "console C:\\PCVOSTA\\SRVSTART.EXE");
    EXPECT_EQ(r.loaded, (std::vector<std::string>{"vosta16.dll", "toolhelp.dll", "vkstepdn.dll",
                                                  "vsstepdn.dll"}));
    ASSERT_FALSE(r.grabSizes.empty());
    EXPECT_EQ(r.grabSizes.front(), 0x40000u);
    EXPECT_EQ(r.grabSizes.back(), 0x80u) << "the last size tried is 128 bytes";
    EXPECT_TRUE(r.dataFixed);
    EXPECT_FALSE(r.compacted) << "the extender ran the server";
    for (size_t i = 1; i < r.grabSizes.size(); ++i) {
      EXPECT_TRUE(r.grabSizes[i] == r.grabSizes[i - 1] || r.grabSizes[i] * 2 == r.grabSizes[i - 1]);
    }
    // The memory was given back before the server ran.
    const DWORD block = GlobalDosAlloc(0x20000);
    EXPECT_NE(block, 0u);
    GlobalDosFree(LOWORD(block));
    EXPECT_EQ(GetModuleHandle("VOSTA16"), 0) << "the preloads are freed when the server ends";
    vostsock::VKCLEANUP();
  });
  run();
}

TEST_F(SrvstartTest, CommandLines_OptionsSkipTheGrabAndLaunchFormsEnterVostalaunch) {
  std::filesystem::copy_file(hostPath("C:\\PCVOSTA\\SRVSTART.EXE"),
                             hostPath("C:\\PCVOSTA\\XRUNNER.EXE"));
  spawn("t", [] {
    Start();
    struct Case {
      const char* line;
      bool grabs;
      const char* entry;
    } cases[] = {
        {"C:\\PCVOSTA\\SRVSTART.EXE -x",                          false, "VOSTASTARTUP"},
        {"C:\\PCVOSTA\\SRVSTART.EXE display -x",                  false, "VOSTASTARTUP"},
        {"C:\\PCVOSTA\\SRVSTART.EXE a-b",                         true,  "VOSTASTARTUP"},
        {"C:\\PCVOSTA\\SRVSTART.EXE C:\\VMS\\VMSRUN.CFG -launch", false, "VOSTALAUNCH" },
        {"C:\\PCVOSTA\\XRUNNER.EXE C:\\VMS\\VMSRUN.CFG",          true,  "VOSTALAUNCH" },
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      LaunchAndStop(c.line);
      EXPECT_EQ(!LastLaunch().grabSizes.empty(), c.grabs);
      EXPECT_EQ(!LastLaunch().loaded.empty(), c.grabs);
      EXPECT_EQ(LastLaunch().entry, c.entry);
    }
    // VOSTALOWMEM set, even to nothing, skips the grab and the preloads.
    dos::MasterEnvironment().set("VOSTALOWMEM", "");
    LaunchAndStop("C:\\PCVOSTA\\SRVSTART.EXE console");
    EXPECT_TRUE(LastLaunch().grabSizes.empty());
    EXPECT_TRUE(LastLaunch().loaded.empty());
    EXPECT_EQ(LastLaunch().entry, "VOSTASTARTUP");
    dos::MasterEnvironment().unset("VOSTALOWMEM");
    vostsock::VKCLEANUP();
  });
  run();
}

TEST_F(SrvstartTest, MissingExtender_ReportedAndNothingStarts) {
  std::filesystem::remove(hostPath("C:\\WINDOWS\\SYSTEM\\RORARE.DLL"));
  spawn("t", [] {
    const size_t boxes = user::MessageBoxLog().size();
    ASSERT_GE(WinExec("C:\\PCVOSTA\\SRVSTART.EXE", SW_SHOWNORMAL), 32u);
    for (int i = 0; i < 20; ++i) Yield();
    ASSERT_GT(user::MessageBoxLog().size(), boxes);
    EXPECT_EQ(user::MessageBoxLog().back().caption, "RORARE Startup Error");
    EXPECT_EQ(user::MessageBoxLog().back().text, "RORARE WinMain: LoadLibary(rorare.dll) failed 2");
    EXPECT_EQ(FindWindow(xktr::kServerClass, nullptr), 0);
    EXPECT_TRUE(LastLaunch().compacted) << "memory is compacted when the extender never ran";
  });
  run();
}

TEST_F(SrvstartTest, Vsconsol_StartsTheLauncherWithConsole) {
  spawn("t", [] {
    Start();
    ASSERT_GE(WinExec("C:\\PCVOSTA\\VSCONSOL.EXE", SW_SHOWNORMAL), 32u);
    for (int i = 0; i < 200 && !FindWindow(xktr::kServerClass, nullptr); ++i) Yield();
    ASSERT_NE(FindWindow(xktr::kServerClass, nullptr), 0);
    EXPECT_NE(LastLaunch().text.find("console"), std::string::npos);
    StopServer();
    vostsock::VKCLEANUP();
  });
  run();
}

}  // namespace
}  // namespace pcv::xhost
