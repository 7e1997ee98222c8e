#include <cstring>
#include <filesystem>

#include "platform/gdi/gdi.h"
#include "platform/toolhelp/toolhelp.h"
#include "platform/user/user.h"

#include "socket/testing/vostsock_fixture.h"

namespace pcv::vostsock::testing {
namespace {

using CoreTest = VostsockTest;

TEST_F(CoreTest, Startup_FortyFirstTaskRefused) {
  int registered = 0;
  bool done = false;
  for (int i = 0; i < kMaxTasks; ++i) {
    spawn("user" + std::to_string(i), [&] {
      Start();
      ++registered;
      while (!done) win16::Yield();
      VKCLEANUP();
    });
  }
  spawn("late", [&] {
    while (registered < kMaxTasks) win16::Yield();
    ASSERT_GE(win16::LoadLibrary("VOSTSOCK.DLL"), 32);
    VKDATA d{};
    EXPECT_EQ(VKSTARTUP(2, "NONET", nullptr, &d), 0);
    EXPECT_EQ(d.refusal, VKE_TASKTABLEFULL);
    EXPECT_EQ(VKGETERRNO(), VKE_NOTREGISTERED);
    // A failing call of an unregistered task stores nothing.
    EXPECT_EQ(VKCLOSESOCKET(3), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_NOTREGISTERED);
    done = true;
  });
  run();
  EXPECT_EQ(S().taskCount, 0);
  EXPECT_EQ(S().background, 0);
}

TEST_F(CoreTest, Startup_FlagsZeroFirstCallOnlyFillsInfo) {
  spawn("probe", [&] {
    ASSERT_GE(win16::LoadLibrary("VOSTSOCK.DLL"), 32);
    VKDATA d;
    std::memset(&d, 0xAA, sizeof d);
    EXPECT_EQ(VKSTARTUP(0, "NONET", nullptr, &d), 1);
    EXPECT_EQ(d.maxSockets, 128);
    EXPECT_EQ(d.interruptMessage, 0x441);
    EXPECT_EQ(d.capabilities, 0x11);
    EXPECT_NE(d.window, 0);
    EXPECT_EQ(d.version, win16::GetVersion());
    EXPECT_EQ(d.physicalMemory, pc().config().physicalPages * 4096u);
    // Every byte that carries nothing is written as zero.
    const BYTE* b = reinterpret_cast<const BYTE*>(&d);
    for (int off : {0, 20, 37, 38, 431, 432, 471, 472, 492, 497, 498, 500, 502, 507}) {
      EXPECT_EQ(b[off], 0) << "offset " << off;
    }
    EXPECT_EQ(VKGETERRNO(), VKE_NOTREGISTERED);
    EXPECT_EQ(S().taskCount, 0);
    EXPECT_EQ(S().background, 0);
  });
  // run() ends only when no background task is left either.
  run();
}

// Offset 508 names GDI's bitmap heap as its segment with the low bits 01,
// unless the start asked for no walk (0x1000).
TEST_F(CoreTest, Startup_GdiHeapFoundByWalkUnlessOption1000) {
  spawn("probe", [&] {
    ASSERT_GE(win16::LoadLibrary("VOSTSOCK.DLL"), 32);
    VKDATA d{};
    ASSERT_EQ(VKSTARTUP(2, "NONET", nullptr, &d), 1);
    EXPECT_NE(d.gdiHeap, 0);
    EXPECT_EQ(d.gdiHeap & 3, 1);
    // The segment really holds GDI's local heap: a new bitmap lives in it.
    win16::HBITMAP bm = win16::CreateBitmap(1, 1, 1, 8, nullptr);
    win16::LOCALENTRY le{};
    le.dwSize = sizeof le;
    bool inHeap = false;
    for (BOOL ok = win16::LocalFirst(&le, d.gdiHeap); ok; ok = win16::LocalNext(&le))
      inHeap |= le.hHandle == bm;
    EXPECT_TRUE(inHeap);
    win16::DeleteObject(bm);
    VKCLEANUP();
  });
  run();
  spawn("nowalk", [&] {
    ASSERT_GE(win16::LoadLibrary("VOSTSOCK.DLL"), 32);
    VKDATA d{};
    ASSERT_EQ(VKSTARTUP(2 | 0x1000, "NONET", nullptr, &d), 1);
    EXPECT_EQ(d.gdiHeap, 0);
    VKCLEANUP();
  });
  run();
}

class OldDpmiTest : public VostsockTest {
 protected:
  void configure(PcConfig& c) override { c.settings["DPMI.Unsupported"] = "0604"; }
};

TEST_F(OldDpmiTest, Startup_PageSizeDefaultsWithoutDpmi10) {
  spawn("probe", [&] {
    VKDATA d = Start();
    EXPECT_EQ(d.physicalMemory, pc().config().physicalPages * 4096u);
    VKCLEANUP();
  });
  run();
}

TEST_F(CoreTest, Startup_SecondCallAddsFlagsInSameSlot) {
  spawn("app", [&] {
    Start(2);
    VKDATA d{};
    d.notifyWindow = 0x1234;
    EXPECT_EQ(VKSTARTUP(VKOPT_DIALOGS | VKOPT_NOTIFYWINDOW, "NONET", nullptr, &d), 1);
    EXPECT_EQ(d.notifyWindow, 0) << "the library's own value is copied over the input";
    int slot = currentSlot();
    ASSERT_GE(slot, 0);
    EXPECT_EQ(S().tasks[slot].options, 2 | VKOPT_DIALOGS | VKOPT_NOTIFYWINDOW);
    EXPECT_EQ(S().tasks[slot].notifyWindow, 0x1234);
    EXPECT_EQ(S().taskCount, 1);
    VKCLEANUP();
    EXPECT_EQ(VKGETERRNO(), VKE_NOTREGISTERED);
  });
  run();
}

TEST_F(CoreTest, Cleanup_FreesSocketsHandedToAnotherOwner) {
  INT handed = -1, kept = -1;
  bool taken = false, cleaned = false;
  spawn("creator", [&] {
    Start();
    handed = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    kept = VKSOCKET(VKAF_PSEUDO, VKSOCK_STREAM, 0);
    while (!taken) win16::Yield();
    EXPECT_EQ(S().vkdata.openLocal, 1);
    VKCLEANUP();
    cleaned = true;
  });
  spawn("taker", [&] {
    Start();
    while (handed < 0) win16::Yield();
    DWORD take = 1;
    EXPECT_EQ(VKIOCTLSOCKET(handed, static_cast<LONG>(VKSIOCSOWNER), &take), 0);
    EXPECT_EQ(S().sockets[handed].owner, win16::GetCurrentTask());
    taken = true;
    while (!cleaned) win16::Yield();
    EXPECT_EQ(S().sockets[handed].kind, KIND_FREE);
    EXPECT_EQ(S().sockets[kept].kind, KIND_FREE);
    EXPECT_EQ(S().vkdata.openLocal, 0);
    EXPECT_EQ(S().vkdata.openPseudo, 0);
    EXPECT_EQ(VKCLOSESOCKET(handed), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_BADSOCKET);
    VKCLEANUP();
  });
  run();
}

TEST_F(CoreTest, Ownership_RulesByCaller) {
  // creator, taker and a third task pass the socket between them.
  INT s = -1;
  int step = 0;
  auto own = [&](DWORD arg) { return VKIOCTLSOCKET(s, static_cast<LONG>(VKSIOCSOWNER), &arg); };
  win16::HTASK creator = 0, taker = 0;
  creator = spawn("creator", [&] {
    Start();
    s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    step = 1;
    while (step != 3) win16::Yield();
    EXPECT_EQ(own(0), 0);  // the creator takes it back
    EXPECT_EQ(S().sockets[s].owner, creator);
    step = 4;
    while (step != 6) win16::Yield();
    VKCLEANUP();
  });
  taker = spawn("taker", [&] {
    Start();
    while (step != 1) win16::Yield();
    EXPECT_EQ(own(1), 0);
    EXPECT_EQ(S().sockets[s].owner, taker);
    EXPECT_EQ(own(0), 0);  // the current owner keeps it
    EXPECT_EQ(S().sockets[s].owner, taker);
    step = 2;
    while (step != 6) win16::Yield();
    VKCLEANUP();
  });
  spawn("third", [&] {
    Start();
    while (step != 2) win16::Yield();
    EXPECT_EQ(own(1), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEALREADY);
    step = 3;
    while (step != 4) win16::Yield();
    EXPECT_EQ(own(1), 0);
    EXPECT_EQ(S().sockets[s].owner, win16::GetCurrentTask());
    EXPECT_EQ(own(0), 0);  // ... and a non-owner's 0 gives it back
    step = 6;
    VKCLEANUP();
  });
  run();
}

TEST_F(CoreTest, SetErrno_MapsStackNumbers) {
  spawn("app", [&] {
    Start();
    struct {
      INT in, stored;
    } cases[] = {{1035, 10035}, {1435, 10035}, {0, 1}, {10054, 10054}, {1309, 1309}};
    for (auto c : cases) {
      EXPECT_EQ(setErrno(c.in), c.stored) << c.in;
      EXPECT_EQ(VKGETERRNO(), c.stored) << c.in;
    }
    VKCLEANUP();
    EXPECT_EQ(setErrno(10035), 0);
  });
  run();
}

TEST_F(CoreTest, Exports_BoundByOrdinal) {
  spawn("app", [&] {
    win16::HINSTANCE h = win16::LoadLibrary("VOSTSOCK.DLL");
    ASSERT_GE(h, 32);
    struct {
      WORD ordinal;
      const char* name;
    } rows[] = {{1, "VKMAIN"},          {2, "VKSTARTUP"},     {3, "VKCLEANUP"},
                {4, "VKACCEPT"},        {13, "VKINET_ADDR"},  {19, "VKRECV"},
                {21, "VKSELECT"},       {26, "VKSOCKET"},     {30, "VKINTERRUPT"},
                {31, "VKGETERRNO"},     {33, "VKOPEN"},       {34, "VOSTSOCKWINDOWPROC"},
                {35, "VKCHECKMESSAGE"}, {38, "VKRELEASEMUTEX"}, {50, "SNMP_OPENAGT"},
                {64, "SNMP_SETERRSTATUS"}};
    for (auto r : rows) {
      win16::FARPROC byOrdinal = win16::GetProcAddress(h, win16::MAKEINTRESOURCE(r.ordinal));
      EXPECT_NE(byOrdinal, nullptr) << r.name;
      EXPECT_EQ(byOrdinal, win16::GetProcAddress(h, r.name)) << r.name;
    }
    EXPECT_EQ(win16::GetProcAddress(h, win16::MAKEINTRESOURCE(39)), nullptr);
    EXPECT_EQ(win16::GetProcAddress(h, win16::MAKEINTRESOURCE(ORD_VKSEND)), PCV_PROC(VKSEND));
  });
  run();
}

TEST_F(CoreTest, Calls_BadSocketNumberGives1301) {
  spawn("app", [&] {
    Start();
    char buf[4];
    for (INT s : {-1, 128, 500, 7}) {
      EXPECT_EQ(VKRECV(s, buf, 4, 0), -1) << s;
      EXPECT_EQ(VKGETERRNO(), VKE_BADSOCKET) << s;
      EXPECT_EQ(VKCLOSESOCKET(s), -1) << s;
    }
    VKCLEANUP();
  });
  run();
}

TEST_F(CoreTest, Exit_WithoutCleanupReleasesSockets) {
  INT s = -1;
  spawn("careless", [&] {
    Start();
    s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    EXPECT_GE(s, 0);
  });
  run();
  EXPECT_EQ(S().sockets[s].kind, KIND_FREE);
  EXPECT_EQ(S().taskCount, 0);
  EXPECT_EQ(S().background, 0);
}

}  // namespace
}  // namespace pcv::vostsock::testing

namespace pcv::vostsock::testing {
namespace {

TEST_F(CoreTest, Background_TwoStartersShareOneTask) {
  std::vector<HWND> windows;
  std::vector<INT> backgrounds;
  for (const char* name : {"first", "second"}) {
    spawn(name, [&] {
      VKDATA d = Start();
      windows.push_back(d.window);
      backgrounds.push_back(S().background);
      EXPECT_EQ(d.capabilities, VKCAP_BASE) << "NONET: no network flags";
      while (windows.size() < 2) Yield();
      VKCLEANUP();
    });
  }
  run();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0], windows[1]);
  EXPECT_GT(backgrounds[0], 0);
  EXPECT_EQ(backgrounds[0], backgrounds[1]);
  EXPECT_EQ(S().background, 0);
}

TEST_F(CoreTest, Background_RoutesLookupCompletionToTask) {
  spawn("app", [&] {
    VKDATA d = Start();
    int slot = currentSlot();
    PostMessage(d.window, WM_VK_HOSTLOOKUP + slot, 0x1234, MAKELONG(64, 0));
    EXPECT_EQ(VKCHECKMESSAGE(1), 1) << "woken by the background task";
    EXPECT_EQ(S().tasks[slot].lookupDone, 0x1234);
    EXPECT_EQ(S().tasks[slot].lookupInfo, 64u);
    EXPECT_EQ(SendMessage(d.window, WM_VK_SELECT + 3, 0, 0), 1);
    VKCLEANUP();
  });
  run();
}

TEST_F(CoreTest, Background_MissingProgramFailsStartup) {
  std::filesystem::remove(hostPath("C:\\WINDOWS\\VKMAIN.EXE"));
  spawn("app", [&] {
    ASSERT_GE(LoadLibrary("VOSTSOCK.DLL"), 32);
    VKDATA d{};
    EXPECT_EQ(VKSTARTUP(2, "NONET", nullptr, &d), 0);
    EXPECT_EQ(VKGETERRNO(), VKE_NOTREGISTERED);
  });
  run();
  auto& log = pcv::user::MessageBoxLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().text, "Failed to initialize Vostsock system");
  EXPECT_EQ(log.back().caption, "PC-Vosta Fatal Error");
}

}  // namespace
}  // namespace pcv::vostsock::testing

namespace pcv::vostsock::testing {
namespace {

TEST_F(CoreTest, Network_TypesWithoutANetworkStartQuietly) {
  struct Case {
    const char* ini;       // VOSTA.INI text; nullptr: no file
    const char* warning;   // the box expected, or nullptr
  } cases[] = {
      {nullptr, nullptr},
      {"[NVRAM]\nnet-network-software-type=NONET\n", nullptr},
      {"[NVRAM]\nnet-network-software-type=nonet\n", nullptr},
      {"[NVRAM]\nnet-network-software-type=FTPPCTCP\n", "Failed to initialize network type \"FTPPCTCP\""},
      {"[NVRAM]\nnet-network-software-type=winsock\n", "Failed to initialize network type \"winsock\""},
  };
  for (auto c : cases) {
    pcv::user::ClearMessageBoxScript();
    std::filesystem::remove(hostPath("C:\\WINDOWS\\VOSTA.INI"));
    if (c.ini) writeFile("C:\\WINDOWS\\VOSTA.INI", c.ini);
    size_t boxes = pcv::user::MessageBoxLog().size();
    spawn("app", [&] {
      VKDATA d = Start();
      EXPECT_EQ(d.capabilities, VKCAP_BASE) << (c.ini ? c.ini : "(none)");
      EXPECT_EQ(VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0), -1);
      EXPECT_EQ(VKGETERRNO(), WSAEAFNOSUPPORT);
      VKCLEANUP();
    });
    run();
    auto& log = pcv::user::MessageBoxLog();
    if (!c.warning) {
      EXPECT_EQ(log.size(), boxes) << c.ini;
    } else {
      ASSERT_EQ(log.size(), boxes + 1) << c.ini;
      EXPECT_EQ(log.back().text, c.warning);
      EXPECT_EQ(log.back().caption, "PC-Vosta Warning");
      EXPECT_EQ(log.back().type & 0xF0, MB_ICONEXCLAMATION);
    }
  }
}

}  // namespace
}  // namespace pcv::vostsock::testing

namespace pcv::vostsock::testing {
namespace {

TEST_F(CoreTest, Background_RestartsAfterLastUserEndedWithoutCleanup) {
  bool registered = false;
  spawn("careless", [&] {
    Start();
    registered = true;
  });
  spawn("next", [&] {
    // Registers just after the first task ended and told the background
    // task to stop.
    ASSERT_GE(LoadLibrary("VOSTSOCK.DLL"), 32);
    while (!registered || S().taskCount > 0) Yield();
    EXPECT_TRUE(S().stopping);
    VKDATA d = Start();
    EXPECT_NE(d.window, 0);
    EXPECT_GT(S().background, 0);
    EXPECT_TRUE(IsTask(static_cast<HTASK>(S().background)));
    // The library still serves this task: a wait ends by the 55 ms timer.
    DWORD until = tickNow() + 200;
    while (static_cast<LONG>(until - tickNow()) > 0) waitEvent(WAIT_UNTIL, until);
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(S().background, 0);
}

}  // namespace
}  // namespace pcv::vostsock::testing
