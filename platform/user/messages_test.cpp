#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/test_windows.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;
using pcv::user::testing::RegisterProc;
using pcv::user::testing::Trace;
using Strings = std::vector<std::string>;

std::string TaskName() {
  return pcv::Pc::current().currentTask()->name;
}

std::string Label(HWND h) {
  char text[16] = "";
  GetWindowText(h, text, sizeof text);
  return TaskName() + ":" + text;
}

// The scenario procedure: WM_USER+n does what case n needs.
LRESULT LogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m < WM_USER) return DefWindowProc(h, m, w, l);
  std::string at =
      Label(h) + ":USER+" + std::to_string(m - WM_USER) + "(" + std::to_string(w) + ")";
  switch (m - WM_USER) {
    case 1:
      Trace().push_back(at + " insend=" + std::to_string(InSendMessage()));
      return w * 2;
    case 2:  // sends back to the window in lParam
      Trace().push_back(at);
      return SendMessage(static_cast<HWND>(l), WM_USER + 1, w, 0) + 1;
    case 3:
      Trace().push_back(at);
      ReplyMessage(7);
      Trace().push_back(TaskName() + ":after reply");
      return 0;
    case 7:
      ExitTask(0);
    case 8:  // a general-protection fault ends the task
      MustHostPtr(0, 1);
      return 0;
    default:
      Trace().push_back(at);
      return 0;
  }
}

HWND MakeWindow(const char* text) {
  RegisterProc("LOG", LogProc);  // the second task finds it registered
  return CreateWindow("LOG", text, WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

struct Ctx {
  HWND hA = 0, hA2 = 0, hB = 0;
  HTASK taskA = 0, taskB = 0;
};

void Result(LRESULT r) {
  Trace().push_back("A:result=" + std::to_string(r));
}

void Drain() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

struct RouteCase {
  const char* name;
  void (*scenario)(Ctx&);
  Strings expected;
};

const RouteCase kRoutes[] = {
    {"PostAcrossTasks",                         [](Ctx& c) { PostMessage(c.hB, WM_USER, 5, 0); }, {"B:B:USER+0(5)"}                                   },
    {"PostAppMessageWakesGetMessage",
     [](Ctx& c) { PostAppMessage(c.taskB, WM_USER + 6, 9, 0); },
     {"B:app:USER+6(9)"}                                                                                                                              },
    {"SendWithinTaskIsDirect",
     [](Ctx& c) { Result(SendMessage(c.hA, WM_USER + 1, 2, 0)); },
     {"A:A:USER+1(2) insend=0", "A:result=4"}                                                                                                         },
    {"SendAcrossTasksRunsInReceiver",
     [](Ctx& c) { Result(SendMessage(c.hB, WM_USER + 1, 21, 0)); },
     {"B:B:USER+1(21) insend=1", "A:result=42"}                                                                                                       },
    {"NestedSendBackToWaitingSender",
     [](Ctx& c) { Result(SendMessage(c.hB, WM_USER + 2, 3, c.hA)); },
     {"B:B:USER+2(3)", "A:A:USER+1(3) insend=1", "A:result=7"}                                                                                        },
    {"ReplyMessageLetsSenderGoOn",
     [](Ctx& c) { Result(SendMessage(c.hB, WM_USER + 3, 0, 0)); },
     {"B:B:USER+3(0)", "A:result=7", "B:after reply"}                                                                                                 },
    {"BroadcastSendReachesEveryTopLevelWindow",
     [](Ctx& c) { SendMessage(HWND_BROADCAST, WM_USER + 4, 1, 0); },
     {"B:B:USER+4(1)", "A:A2:USER+4(1)", "A:A:USER+4(1)"}                                                                                             },
    {"BroadcastPostReachesEveryQueue",
     [](Ctx& c) {
       PostMessage(HWND_BROADCAST, WM_USER + 4, 2, 0);
       Drain();
     },                                                                                           {"B:B:USER+4(2)", "A:A2:USER+4(2)", "A:A:USER+4(2)"}},
    {"WindowFilterSkipsOtherWindows",
     [](Ctx& c) {
       PostMessage(c.hA, WM_USER, 1, 0);
       PostMessage(c.hA2, WM_USER, 2, 0);
       MSG m;
       GetMessage(&m, c.hA2, 0, 0);
       DispatchMessage(&m);
       Drain();
     },                                                                                           {"A:A2:USER+0(2)", "A:A:USER+0(1)"}                 },
    {"RangeFilterSkipsOtherMessages",
     [](Ctx& c) {
       PostMessage(c.hA, WM_USER + 10, 1, 0);
       PostMessage(c.hA, WM_USER + 5, 2, 0);
       MSG m;
       GetMessage(&m, 0, WM_USER + 5, WM_USER + 6);
       DispatchMessage(&m);
       Drain();
     },                                                                                           {"A:A:USER+5(2)", "A:A:USER+10(1)"}                 },
    {"QuitComesAfterPostedMessages",
     [](Ctx& c) {
       PostQuitMessage(3);
       PostMessage(c.hA, WM_USER, 1, 0);
       MSG m;
       Trace().push_back("get=" + std::to_string(GetMessage(&m, 0, 0, 0)));
       DispatchMessage(&m);
       BOOL more = GetMessage(&m, 0, 0, 0);
       Trace().push_back("get=" + std::to_string(more) + " code=" + std::to_string(m.wParam) +
                         " msg=" + std::to_string(m.message));
     },                                                                                           {"get=1", "A:A:USER+0(1)", "get=0 code=3 msg=18"}   },
    {"QueueFullRefusesThePost",
     [](Ctx& c) {
       std::string r;
       for (int i = 0; i < 9; ++i) r += std::to_string(PostMessage(c.hA, WM_USER, 0, 0));
       EXPECT_TRUE(SetMessageQueue(16));
       r += std::to_string(PostMessage(c.hA, WM_USER, 0, 0));
       EXPECT_FALSE(SetMessageQueue(0));
       Trace().push_back(r);
     },                                                                                           {"1111111101"}                                      },
    {"ReceiverEndsWhileSendWaits",
     [](Ctx& c) { Result(SendMessage(c.hB, WM_USER + 7, 0, 0)); },
     {"A:result=0"}                                                                                                                                   },
    {"ReceiverFaultsWhileSendWaits",
     [](Ctx& c) {
       Result(SendMessage(c.hB, WM_USER + 8, 0, 0));
       Trace().push_back("window gone=" + std::to_string(!IsWindow(c.hB)));
     },                                                                                           {"A:result=0", "window gone=1"}                     },
    {"SendToGoneWindowGivesZero",
     [](Ctx& c) {
       HWND w = MakeWindow("X");
       DestroyWindow(w);
       Result(SendMessage(w, WM_USER + 1, 1, 0));
       Trace().push_back("post=" + std::to_string(PostMessage(w, WM_USER, 0, 0)));
     },                                                                                           {"A:result=0", "post=0"}                            },
};

void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << c.name;
}

class RoutingTest : public pcv::user::testing::UserTest,
                    public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RoutingTest, Case) {
  const RouteCase& rc = GetParam();
  Ctx ctx;
  bool bReady = false;
  ctx.taskA = spawn("A", [&] {
    ctx.hA = MakeWindow("A");
    ctx.hA2 = MakeWindow("A2");
    while (!bReady) Yield();
    rc.scenario(ctx);
    PostAppMessage(ctx.taskB, WM_QUIT, 0, 0);
  });
  ctx.taskB = spawn("B", [&] {
    ctx.hB = MakeWindow("B");
    bReady = true;
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) {
      if (!m.hwnd) {
        Trace().push_back("B:app:USER+" + std::to_string(m.message - WM_USER) + "(" +
                          std::to_string(m.wParam) + ")");
      }
      DispatchMessage(&m);
    }
  });
  run();
  EXPECT_EQ(Trace(), rc.expected);
}

INSTANTIATE_TEST_SUITE_P(Messages, RoutingTest, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<RouteCase>& i) {
                           return std::string(i.param.name);
                         });

using MessageTest = RoutingTest;

TEST_F(MessageTest, PeekMessage_LetsOtherTasksRunEvenWithMessageWaiting) {
  int counter = 0;
  bool stop = false;
  std::vector<int> seen;
  spawn("Peeker", [&] {
    PostAppMessage(GetCurrentTask(), WM_USER, 0, 0);
    MSG m;
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
      seen.push_back(counter);
    }
    for (int i = 0; i < 2; ++i) {
      PeekMessage(&m, 0, 0, 0, PM_NOREMOVE | PM_NOYIELD);
      seen.push_back(counter);
    }
    EXPECT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    stop = true;
  });
  spawn("Counter", [&] {
    while (!stop) {
      ++counter;
      Yield();
    }
  });
  run();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 3, 3}));
}

TEST_F(MessageTest, WaitMessage_BlocksUntilAPostAndSeesAPendingQuit) {
  DWORD woke = 0;
  HTASK waiter = spawn("Waiter", [&] {
    WaitMessage();
    woke = GetTickCount();
    MSG m;
    EXPECT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_USER);
    PostQuitMessage(0);
    WaitMessage();  // returns at once: the quit is a message
    EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  });
  spawn("Poster", [&] {
    DWORD start = GetTickCount();
    pcv::Task* self = pc().currentTask();
    pc().clock().after(500, [this, self] { pc().scheduler().wake(self); });
    while (GetTickCount() - start < 500) pc().scheduler().wait();
    PostAppMessage(waiter, WM_USER, 0, 0);
  });
  run();
  EXPECT_EQ(woke, 500u);
}

TEST_F(MessageTest, MessageTimeAndPos_OfTheLastMessage) {
  spawn("T", [&] {
    pcv::user::InjectMouse(30, 40, 0);
    PostAppMessage(GetCurrentTask(), WM_USER, 0, 0);
    MSG m;
    GetMessage(&m, 0, 0, 0);
    EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELONG(30, 40)));
    EXPECT_EQ(static_cast<DWORD>(GetMessageTime()), DWORD(m.time));
  });
  run();
}

// --- Timers, in virtual time ---

std::vector<std::string> g_ticks;
void TickProc(HWND h, UINT msg, UINT id, DWORD time) {
  g_ticks.push_back(std::to_string(h) + "/" + std::to_string(msg) + "/" + std::to_string(id) + "@" +
                    std::to_string(time));
}

TEST_F(MessageTest, SetTimer_WindowTimerTicksInVirtualTime) {
  std::vector<DWORD> times;
  spawn("T", [&] {
    HWND w = MakeWindow("T");
    EXPECT_EQ(SetTimer(w, 5, 100, nullptr), 5u);
    MSG m;
    while (times.size() < 10 && GetMessage(&m, 0, 0, 0)) {
      if (m.message == WM_TIMER) {
        EXPECT_EQ(m.hwnd, w);
        EXPECT_EQ(m.wParam, 5);
        EXPECT_EQ(LPARAM(m.lParam), 0);
        times.push_back(DWORD(m.time));
      }
    }
    EXPECT_TRUE(KillTimer(w, 5));
    EXPECT_FALSE(KillTimer(w, 5));
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 300) {
      EXPECT_FALSE(PeekMessage(&m, 0, WM_TIMER, WM_TIMER, PM_REMOVE));
    }
  });
  run();
  ASSERT_EQ(times.size(), 10u);
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], 100u * (i + 1));
}

TEST_F(MessageTest, SetTimer_CallbackWithoutWindowRunsFromDispatch) {
  g_ticks.clear();
  spawn("T", [&] {
    UINT id = SetTimer(0, 77, 50, TickProc);
    EXPECT_NE(id, 0u);
    UINT id2 = SetTimer(0, 77, 1000, TickProc);
    EXPECT_NE(id2, id);  // a window-less timer gets a number of its own
    KillTimer(0, id2);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.hwnd, 0);
    EXPECT_NE(LPARAM(m.lParam), 0);  // the callback's far address
    DispatchMessage(&m);
    KillTimer(0, id);
    g_ticks.push_back("id=" + std::to_string(id));
  });
  run();
  ASSERT_EQ(g_ticks.size(), 2u);
  EXPECT_EQ(g_ticks[0], "0/275/" + g_ticks[1].substr(3) + "@50");
}

TEST_F(MessageTest, Timer_OnlyWhenQueueIsEmptyAndOneForManyTicks) {
  Strings got;
  spawn("T", [&] {
    HWND w = MakeWindow("T");
    SetTimer(w, 1, 10, nullptr);
    // Sleep 55 ms without reading: five ticks fall due.
    pcv::Task* self = pc().currentTask();
    pc().clock().after(55, [this, self] { pc().scheduler().wake(self); });
    while (GetTickCount() < 55) pc().scheduler().wait();
    PostMessage(w, WM_USER, 1, 0);
    PostMessage(w, WM_USER, 2, 0);
    MSG m;
    for (int i = 0; i < 3; ++i) {
      GetMessage(&m, 0, 0, 0);
      got.push_back(std::to_string(m.message) + "/" + std::to_string(m.wParam));
    }
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
    KillTimer(w, 1);
  });
  run();
  EXPECT_EQ(got, (Strings{"1024/1", "1024/2", "275/1"}));
}

TEST_F(MessageTest, Timer_GoesWithItsWindow) {
  spawn("T", [&] {
    HWND w = MakeWindow("T");
    SetTimer(w, 1, 10, nullptr);
    DestroyWindow(w);
    UINT other = SetTimer(0, 0, 100, nullptr);
    MSG m;
    GetMessage(&m, 0, 0, 0);
    EXPECT_EQ(m.hwnd, 0);
    EXPECT_EQ(m.wParam, other);
    EXPECT_EQ(GetTickCount(), 100u);
  });
  run();
}

// --- Translation ---

TEST_F(MessageTest, TranslateMessage_MakesCharsFromKeys) {
  Strings got;
  spawn("T", [&] {
    HWND w = MakeWindow("T");
    SetFocus(w);
    pcv::user::InjectKey(VK_SHIFT, 0x2A, true);
    pcv::user::InjectKey('A', 0x1E, true);
    pcv::user::InjectKey('A', 0x1E, false);
    pcv::user::InjectKey(VK_SHIFT, 0x2A, false);
    pcv::user::InjectKey('1', 0x02, true);
    pcv::user::InjectKey(VK_LEFT, 0x4B, true, true);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      got.push_back(std::to_string(m.message) + ":" + std::to_string(m.wParam));
    }
  });
  run();
  EXPECT_EQ(got, (Strings{"256:16", "256:65", "258:65", "257:65", "257:16", "256:49", "258:49",
                          "256:37"}));
}

}  // namespace

namespace {

TEST_F(MessageTest, Yield_RunsMessagesSentToTheYieldingTask) {
  HWND w = 0;
  bool done = false;
  spawn("Spinner", [&] {
    w = MakeWindow("S");
    while (!done) Yield();  // no message loop at all
  });
  spawn("Sender", [&] {
    while (!w) Yield();
    Result(SendMessage(w, WM_USER + 1, 4, 0));
    done = true;
  });
  run();
  EXPECT_EQ(Trace(), (Strings{"Spinner:S:USER+1(4) insend=1", "A:result=8"}));
}

TEST_F(MessageTest, PollingLoops_SeeVirtualTimePass) {
  DWORD waited = 0;
  spawn("T", [&] {
    PostQuitMessage(1);
    DWORD start = GetTickCount();
    MSG m;
    while (GetTickCount() - start < 100) {
      // A blocking call's pump: take the quit, post it again, wait.
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
          PostQuitMessage(static_cast<int>(m.wParam));
          break;
        }
      }
      WaitMessage();
    }
    waited = GetTickCount() - start;
    EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
    // Polling by a null message to itself and one peek, instead of sleeping.
    start = GetTickCount();
    while (GetTickCount() - start < 50) {
      PostAppMessage(GetCurrentTask(), WM_NULL, 0, 0);
      PeekMessage(&m, 0, 0, 0, PM_REMOVE);
    }
  });
  run();
  EXPECT_GE(waited, 100u);
}

}  // namespace
