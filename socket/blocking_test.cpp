#include "socket/testing/vostsock_fixture.h"
#include "platform/user/user.h"

namespace pcv::vostsock::testing {
namespace {

using BlockingTest = VostsockTest;

TEST_F(BlockingTest, CheckMessage_PollAndWait) {
  spawn("app", [&] {
    Start();
    EXPECT_EQ(VKCHECKMESSAGE(0), 0);
    PostAppMessage(win16::GetCurrentTask(), 0x0400, 1, 2);
    EXPECT_EQ(VKCHECKMESSAGE(0), 1);
    EXPECT_EQ(VKCHECKMESSAGE(0), 0);
    // With the flag it sleeps until a message comes.
    HTASK self = win16::GetCurrentTask();
    pc().clock().after(1000, [self] { PostAppMessage(self, 0x0400, 0, 0); });
    EXPECT_EQ(VKCHECKMESSAGE(1), 1);
    EXPECT_GE(pc().clock().nowMs(), 1000u);
    VKCLEANUP();
    EXPECT_EQ(VKCHECKMESSAGE(0), -1) << "an unregistered task cannot wait";
    EXPECT_EQ(VKGETERRNO(), VKE_NOTREGISTERED);
  });
  run();
}

TEST_F(BlockingTest, CheckMessage_InterruptGives1309) {
  spawn("app", [&] {
    VKDATA d = Start();
    PostAppMessage(win16::GetCurrentTask(), d.interruptMessage, 0, 0);
    EXPECT_EQ(VKCHECKMESSAGE(1), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_INTERRUPTED);
    VKCLEANUP();
  });
  run();
}

TEST_F(BlockingTest, Wait_PassedDeadlineReturnsWithoutSleeping) {
  spawn("app", [&] {
    Start();
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(waitEvent(WAIT_UNTIL, tickNow() - 1), 0);
    EXPECT_LT(pc().clock().nowMs() - before, 10u) << "one pump, no sleep";
    EXPECT_EQ(S().deadlineHead, -1);
    VKCLEANUP();
  });
  run();
}

TEST_F(BlockingTest, Wait_DeadlineListKeptInOrder) {
  // Three tasks wait with deadlines 300, 100 and 200 ms ahead; each is
  // woken by the timer after its own deadline, in deadline order.
  std::vector<std::string> order;
  std::vector<int> heads;
  for (auto [name, ms] : {std::pair{"c", 300}, {"a", 100}, {"b", 200}}) {
    spawn(name, [&, name = std::string(name), ms = ms] {
      Start();
      DWORD until = tickNow() + ms;
      while (static_cast<LONG>(until - tickNow()) > 0) waitEvent(WAIT_UNTIL, until);
      order.push_back(name);
      EXPECT_LT(tickNow() - until, 56u);
      VKCLEANUP();
    });
  }
  spawn("observer", [&] {
    Start();
    while (S().deadlineHead < 0 || order.empty()) {
      if (S().deadlineHead >= 0 && heads.empty()) {
        for (INT i = S().deadlineHead; i >= 0; i = S().tasks[i].next) heads.push_back(i);
      }
      win16::Yield();
      if (order.size() == 3) break;
    }
    while (order.size() < 3) win16::Yield();
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_EQ(heads.size(), 3u);
}

TEST_F(BlockingTest, Quit_DuringBlockingCallIsKeptForTheApplication) {
  spawn("app", [&] {
    Start();
    INT n = AcceptedPair(Listener("quit"), "quit").second;
    PostQuitMessage(3);
    // The peer never sends: only the interrupt ends the receive.
    InterruptAfter(2500, GetCurrentTask());
    char buf[4];
    EXPECT_EQ(VKRECV(n, buf, 4, 0), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_INTERRUPTED);
    EXPECT_GE(pc().clock().nowMs(), 2500u) << "the quit did not end the wait";
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3);
    VKCLEANUP();
  });
  run();
}

}  // namespace
}  // namespace pcv::vostsock::testing
