#include <vector>

#include "platform/user/user.h"
#include "socket/testing/vostsock_fixture.h"

namespace pcv::vostsock::testing {
namespace {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
};
std::vector<Seen>& Dispatched() {
  static std::vector<Seen> v;
  return v;
}
std::vector<HWND>& DialogCalls() {
  static std::vector<HWND> v;
  return v;
}

LRESULT RecordProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT || m == WM_KEYDOWN || m == WM_COMMAND || m == WM_USER) Dispatched().push_back({h, m, w});
  if (m == WM_PAINT) return 0;
  return DefWindowProc(h, m, w, l);
}

bool TakeDialogKeys(HWND dialog, MSG* msg) {
  DialogCalls().push_back(dialog);
  return msg->message == WM_KEYDOWN;
}

class PumpTest : public VostsockTest {
 protected:
  void SetUp() override {
    VostsockTest::SetUp();
    Dispatched().clear();
    DialogCalls().clear();
    pcv::user::SetDialogMessageHandler(&TakeDialogKeys);
  }
  void TearDown() override {
    pcv::user::SetDialogMessageHandler(nullptr);
    VostsockTest::TearDown();
  }
  // A top-level window, a child marked as a modeless dialog, and a control
  // inside that child.
  struct Windows {
    HWND top, dialog, control;
  };
  static Windows Make() {
    WNDCLASS wc{};
    wc.lpfnWndProc = &RecordProc;
    wc.lpszClassName = "PUMPREC";
    RegisterClass(&wc);
    Windows w;
    w.top = CreateWindow("PUMPREC", "top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, 0, 0, 0, nullptr);
    w.dialog = CreateWindow("PUMPREC", "dlg", WS_CHILD, 0, 0, 100, 100, w.top, 0, 0, nullptr);
    w.control = CreateWindow("PUMPREC", "ctl", WS_CHILD, 0, 0, 10, 10, w.dialog, 0, 0, nullptr);
    SetProp(w.dialog, "KTRDialogWindow", 1);
    return w;
  }
  static int Count(HWND h, UINT m) {
    int n = 0;
    for (auto& s : Dispatched()) n += s.hwnd == h && s.message == m;
    return n;
  }
};

TEST_F(PumpTest, CheckMessage_DispatchesPaint) {
  spawn("app", [&] {
    Start();
    Windows w = Make();
    while (VKCHECKMESSAGE(0) == 1) {
    }
    Dispatched().clear();
    EXPECT_EQ(VKCHECKMESSAGE(0), 0);
    PostMessage(w.top, WM_PAINT, 0, 0);
    EXPECT_EQ(VKCHECKMESSAGE(0), 1);
    EXPECT_EQ(Count(w.top, WM_PAINT), 1);
    DestroyWindow(w.top);
    VKCLEANUP();
  });
  run();
}

TEST_F(PumpTest, Pump_RoutesKeysByOptions) {
  struct Case {
    WORD options;
    bool toDialog;  // the key went to IsDialogMessage with the marked child
  } cases[] = {{2, false}, {VKOPT_DIALOGS, true}, {VKOPT_MDI, false}};
  for (auto c : cases) {
    Dispatched().clear();
    DialogCalls().clear();
    spawn("app", [&] {
      Start(c.options);
      Windows w = Make();
      while (VKCHECKMESSAGE(0) == 1) {
      }
      Dispatched().clear();
      PostMessage(w.control, WM_KEYDOWN, 'Q', 0);
      EXPECT_EQ(VKCHECKMESSAGE(0), 1);
      if (c.toDialog) {
        ASSERT_EQ(DialogCalls().size(), 1u);
        EXPECT_EQ(DialogCalls()[0], w.dialog);
        EXPECT_EQ(Count(w.control, WM_KEYDOWN), 0);
      } else {
        EXPECT_TRUE(DialogCalls().empty());
        EXPECT_EQ(Count(w.control, WM_KEYDOWN), 1);
      }
      DestroyWindow(w.top);
      VKCLEANUP();
    });
    run();
  }
}

TEST_F(PumpTest, Pump_TranslatesTaskAcceleratorsForTopLevelWindows) {
  spawn("app", [&] {
    ASSERT_GE(LoadLibrary("VOSTSOCK.DLL"), 32);
    ACCEL a{FVIRTKEY, 'K', 77};
    HACCEL table = pcv::user::CreateAcceleratorTable(&a, 1);
    VKDATA d{};
    d.accelTable = table;
    ASSERT_TRUE(VKSTARTUP(2 | VKOPT_ACCELERATORS, "NONET", nullptr, &d));
    EXPECT_EQ(d.accelTable, 0);
    Windows w = Make();
    while (VKCHECKMESSAGE(0) == 1) {
    }
    Dispatched().clear();
    PostMessage(w.top, WM_KEYDOWN, 'K', 0);
    VKCHECKMESSAGE(0);
    VKCHECKMESSAGE(0);
    EXPECT_EQ(Count(w.top, WM_KEYDOWN), 0) << "taken by the accelerator";
    ASSERT_EQ(Count(w.top, WM_COMMAND), 1);
    // A key for a child window with its own table uses that table.
    ACCEL b{FVIRTKEY, 'K', 88};
    SetProp(w.dialog, "KTRAcceleratorTable", pcv::user::CreateAcceleratorTable(&b, 1));
    Dispatched().clear();
    PostMessage(w.control, WM_KEYDOWN, 'K', 0);
    VKCHECKMESSAGE(0);
    VKCHECKMESSAGE(0);
    bool found88 = false;
    for (auto& s : Dispatched()) found88 = found88 || (s.message == WM_COMMAND && s.wParam == 88);
    EXPECT_TRUE(found88);
    DestroyWindow(w.top);
    VKCLEANUP();
  });
  run();
}

}  // namespace
}  // namespace pcv::vostsock::testing

namespace pcv::vostsock::testing {
namespace {

int cleanupResult = -1;
LRESULT CleanupProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) cleanupResult = VKCLEANUP();
  return DefWindowProc(h, m, w, l);
}

TEST_F(PumpTest, Cleanup_InsideOwnBlockingCallFreesNothing) {
  spawn("app", [&] {
    Start();
    WNDCLASS wc{};
    wc.lpfnWndProc = &CleanupProc;
    wc.lpszClassName = "CLEANUPREC";
    RegisterClass(&wc);
    HWND w = CreateWindow("CLEANUPREC", "w", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, 0, 0, 0, nullptr);
    INT n = AcceptedPair(Listener("inside"), "inside").second;
    PostMessage(w, WM_USER, 0, 0);
    InterruptAfter(500, GetCurrentTask());
    char buf[4];
    // The receive's pump runs the window procedure, which asks to clean up.
    EXPECT_EQ(VKRECV(n, buf, 4, 0), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_INTERRUPTED);
    EXPECT_EQ(cleanupResult, 0);
    EXPECT_EQ(S().sockets[n].kind, KIND_LOCAL) << "the running call's socket stayed";
    EXPECT_GE(currentSlot(), 0);
    DestroyWindow(w);
    VKCLEANUP();
    EXPECT_EQ(S().sockets[n].kind, KIND_FREE);
  });
  run();
}

TEST_F(PumpTest, Ownership_WakeUpsGoToTheNewOwner) {
  INT handed = -1;
  bool taken = false;
  spawn("creator", [&] {
    Start();
    auto [c, n] = AcceptedPair(Listener("owner"), "owner");
    handed = n;
    while (!taken) Yield();
    EXPECT_EQ(VKSEND(c, "hi", 2, 0), 2);
    while (S().taskCount > 1) Yield();
    VKCLEANUP();
  });
  spawn("taker", [&] {
    Start();
    while (handed < 0) Yield();
    DWORD one = 1;
    ASSERT_EQ(VKIOCTLSOCKET(handed, static_cast<LONG>(VKSIOCSOWNER), &one), 0);
    taken = true;
    char buf[4];
    // Woken by the creator's send although the creator made the socket.
    EXPECT_EQ(VKRECV(handed, buf, 4, 0), 2);
    VKCLEANUP();
  });
  run();
}

}  // namespace
}  // namespace pcv::vostsock::testing
