// VSUI from its start to its end, in virtual time: the device check, the
// banner, the launch of srvstart and the X server, the waits for the
// services, the main window, a second instance handing over its file, and
// the quit question.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/controls/controls.h"
#include "platform/extender/rorare.h"
#include "platform/kernel/kernel.h"
#include "ui/icons/vsicons.h"
#include "ui/vsui/program.h"
#include "ui/vsui/testing/vsui_fixture.h"
#include "xhost/srvstart.h"

namespace pcv::vsui {
namespace {

using testing::VsuiTest;

class StartupTest : public VsuiTest {
 protected:
  void SetUp() override {
    VsuiTest::SetUp();
    for (const ModuleDef* m :
         {&xhost::SrvstartModule(), &xhost::Vosta16Module(), &xhost::VkstepdnModule(),
          &xhost::VsstepdnModule(), &vsicons::VsiconsModule()}) {
      installModule(*m, "C:\\PCVOSTA");
    }
    writeIni("");
  }
  void writeIni(const std::string& extraNvram) {
    writeFile("C:\\WINDOWS\\VOSTA.INI",
              "[NVRAM]\r\nunit-installation-directory=C:\\PCVOSTA\r\nunit-files-directory-local="
              "USER\\\r\n" +
                  extraNvram);
  }

  // Waits in steps of 50 ms of the PC's time until `done` holds.
  static bool WaitFor(const std::function<bool()>& done, int steps = 400) {
    for (int i = 0; i < steps; ++i) {
      if (done()) return true;
      vostsock::SocketSet r, w;
      vostsock::TIMEVAL t{0, 50000};
      vostsock::VKSELECT(0, &r, &w, nullptr, &t);
    }
    return done();
  }
  static HWND MainWindow() { return FindWindow("KTR_VSuimain", "PC-Vosta"); }
  static HWND Banner() {
    HWND b = FindWindow("KTR_VStitle", "PC-Vosta");
    return b && IsWindowVisible(b) ? b : 0;
  }
  // Starts VSUI and waits until its main window exists; whether the banner
  // was seen on the way.
  static bool StartVsuiSeeingBanner() {
    Start();
    extender::InstallRorareDevice();
    EXPECT_GE(WinExec("C:\\WINDOWS\\VSUI.EXE", SW_SHOWNORMAL), 32u);
    bool seen = false;
    EXPECT_TRUE(WaitFor([&seen] {
      seen = seen || Banner();
      return MainWindow() && LogHas("%UI, running");
    }));
    return seen;
  }
  static bool LogHas(const std::string& text) {
    for (const std::string& line : xktr::ServerLog()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  static bool ServerUp() { return FindWindow(xktr::kServerClass, nullptr) != 0; }
};

TEST_F(StartupTest, FullStart_MainWindowAfterTheServerThenQuitStopsIt) {
  spawn("t", [] {
    Start();
    extender::InstallRorareDevice();
    ASSERT_GE(WinExec("C:\\WINDOWS\\VSUI.EXE", SW_SHOWNORMAL), 32u);
    // The banner stands, centred, until the main window comes.
    HWND banner = 0;
    ASSERT_TRUE(WaitFor([&banner] { return (banner = Banner()) != 0; }));
    RECT r;
    GetWindowRect(banner, &r);
    EXPECT_EQ(r.right - r.left, 575);
    EXPECT_EQ(r.bottom - r.top, 400);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 575) / 2);
    ASSERT_TRUE(WaitFor([] { return MainWindow() && IsWindowVisible(MainWindow()); }));
    EXPECT_TRUE(ServerUp());
    EXPECT_EQ(FindWindow("KTR_VStitle", nullptr), 0) << "the banner went with the main window";
    EXPECT_TRUE(WaitFor([] { return LogHas("%UI, running"); }));
    // A second start with a connection file hands it over and ends.
    ASSERT_GE(WinExec("C:\\WINDOWS\\VSUI.EXE C:\\PCVOSTA\\USER\\ICON0003.XIC", SW_SHOWNORMAL), 32u);
    EXPECT_TRUE(WaitFor([] { return LogHas("connection file C:\\PCVOSTA\\USER\\ICON0003.XIC"); }));
    EXPECT_EQ(FindWindow("KTR_VSuimain", nullptr), MainWindow()) << "one main window";
    // Closing asks; Yes stops the server and ends the program.
    PostMessage(MainWindow(), WM_CLOSE, 0, 0);
    HWND box = 0;
    ASSERT_TRUE(WaitFor(
        [&box] { return (box = FindWindow("#32770", "PC-Vosta")) && IsWindowVisible(box); }));
    EXPECT_EQ(Text(GetDlgItem(box, 1022)), "Do you wish to terminate PC-Vosta?");
    PostMessage(box, WM_COMMAND, 6, MAKELONG(GetDlgItem(box, 6), BN_CLICKED));
    EXPECT_TRUE(WaitFor([] { return !MainWindow() && !ServerUp(); }));
    vostsock::VKCLEANUP();
  });
  run();
  EXPECT_FALSE(xktr::ServerRunning());
}

TEST_F(StartupTest, Standalone_QuitLeavesTheServerRunning) {
  spawn("t", [] {
    Start();
    extender::InstallRorareDevice();
    ASSERT_GE(WinExec("C:\\WINDOWS\\VSUI.EXE standalone", SW_SHOWNORMAL), 32u);
    ASSERT_TRUE(WaitFor([] { return MainWindow() && IsWindowVisible(MainWindow()); }));
    PostMessage(MainWindow(), WM_CLOSE, 0, 0);
    HWND box = 0;
    ASSERT_TRUE(WaitFor([&box] { return (box = FindWindow("#32770", "PC-Vosta")) && IsWindowVisible(box); }));
    PostMessage(box, WM_COMMAND, 6, MAKELONG(GetDlgItem(box, 6), BN_CLICKED));
    EXPECT_TRUE(WaitFor([] { return !MainWindow(); }));
    EXPECT_TRUE(ServerUp()) << "a standalone user interface leaves the server running";
    StopServer();
    vostsock::VKCLEANUP();
  });
  run();
}

TEST_F(StartupTest, BannerTurnedOff_NeverShown) {
  writeIni("wui-display-startup-banner=false\r\n");
  spawn("t", [] {
    EXPECT_FALSE(StartVsuiSeeingBanner());
    EXPECT_TRUE(IsWindowVisible(MainWindow()));
    PostMessage(MainWindow(), WM_CLOSE, 0, 0);
    HWND box = 0;
    ASSERT_TRUE(WaitFor([&box] { return (box = FindWindow("#32770", "PC-Vosta")) && IsWindowVisible(box); }));
    PostMessage(box, WM_COMMAND, 6, MAKELONG(GetDlgItem(box, 6), BN_CLICKED));
    EXPECT_TRUE(WaitFor([] { return !MainWindow() && !ServerUp(); }));
    vostsock::VKCLEANUP();
  });
  run();
}

// wui-ui-flags 0x08: the main window is never shown, and closing it ends
// the program (and the server) without the quit question.
TEST_F(StartupTest, NoMainWindowFlag_NeverShownClosingQuitsWithoutAsking) {
  writeIni("wui-ui-flags=8\r\n");
  spawn("t", [] {
    const size_t boxes = user::MessageBoxLog().size();
    EXPECT_TRUE(StartVsuiSeeingBanner());
    EXPECT_FALSE(IsWindowVisible(MainWindow()));
    PostMessage(MainWindow(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitFor([] { return !MainWindow() && !ServerUp(); }));
    EXPECT_EQ(FindWindow("#32770", "PC-Vosta"), 0) << "no quit question";
    EXPECT_EQ(user::MessageBoxLog().size(), boxes);
    vostsock::VKCLEANUP();
  });
  run();
}

TEST_F(StartupTest, MissingDevice_EndsWithAMessage) {
  spawn("t", [] {
    const size_t boxes = user::MessageBoxLog().size();
    ASSERT_GE(WinExec("C:\\WINDOWS\\VSUI.EXE", SW_SHOWNORMAL), 32u);
    for (int i = 0; i < 20; ++i) Yield();
    ASSERT_GT(user::MessageBoxLog().size(), boxes);
    EXPECT_EQ(user::MessageBoxLog().back().text,
              "RORARE.386 not loaded.\n\nRestart Windows or reinstall PC-Vosta");
    EXPECT_FALSE(ServerUp());
  });
  run();
}

TEST(ConnectionFileArgument, ExtensionCaseBlindNothingAfterItAndBounded) {
  struct Case {
    const char* line;
    const char* name;  // nullptr: none
  } cases[] = {
      {"C:\\PCVOSTA\\USER\\ICON0003.XIC",   "C:\\PCVOSTA\\USER\\ICON0003.XIC"},
      {"standalone c:\\apps\\icon0003.xic", "c:\\apps\\icon0003.xic"         },
      {"a.cfg",                             "a.cfg"                          },
      {"file.xic -x",                       nullptr                          },
      {"file.txt",                          nullptr                          },
      {"file.xicx",                         nullptr                          },
      {"",                                  nullptr                          },
  };
  for (const Case& c : cases) {
    char* got = ConnectionFileArgument(c.line);
    if (c.name) {
      ASSERT_NE(got, nullptr) << c.line;
      EXPECT_STREQ(got, c.name);
    } else {
      EXPECT_EQ(got, nullptr) << c.line;
    }
    std::free(got);
  }
  const std::string longName = "C:\\" + std::string(130, 'n') + ".XIC";
  EXPECT_EQ(ConnectionFileArgument(longName.c_str()), nullptr) << "longer than the 128-byte buffer";
}

TEST(TimeoutFromDeadlines, EarliestArmedNeverNegative) {
  const DWORD none[3] = {0, 0, 0};
  EXPECT_EQ(TimeoutFromDeadlines(1000, none, 3), -1);
  const DWORD some[3] = {1500, 0, 1100};
  EXPECT_EQ(TimeoutFromDeadlines(1000, some, 3), 100);
  const DWORD passed[3] = {900, 0, 3000};
  EXPECT_EQ(TimeoutFromDeadlines(1000, passed, 3), 0);
  const DWORD wrapped[1] = {10};
  EXPECT_EQ(TimeoutFromDeadlines(0xFFFFFFF0u, wrapped, 1), 26) << "signed 32-bit arithmetic";
}

}  // namespace
}  // namespace pcv::vsui
