#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

#if defined(PCV_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using namespace win16;
using pcv::testing::PcFixture;

using TaskTest = PcFixture;

TEST_F(TaskTest, Yield_AlternatesTwoTasks) {
  std::string trace;
  spawn("A", [&] {
    for (int i = 0; i < 3; ++i) {
      trace += 'a';
      Yield();
    }
    return 0;
  });
  spawn("B", [&] {
    for (int i = 0; i < 3; ++i) {
      trace += 'b';
      Yield();
    }
    return 0;
  });
  run();
  EXPECT_EQ(trace, "ababab");
}

// In real time a Yield passes the processor straight on to the next task
// for many rounds at a time: the order stays round-robin, a task that waits
// for a timer is still woken on time, and a task woken meanwhile joins in.
class RealTimeTaskTest : public PcFixture {
 protected:
  void configure(pcv::PcConfig& c) override { c.virtualTime = false; }
};

TEST_F(RealTimeTaskTest, Yield_RoundRobinAcrossManyRoundsTimersStillServed) {
  std::string trace;
  bool timerDone = false;
  uint64_t waitedMs = 0;
  for (char name : {'a', 'b', 'c'}) {
    spawn(std::string(1, name), [&trace, &timerDone, name] {
      for (int i = 0; i < 500; ++i) {
        trace += name;
        Yield();
      }
      while (!timerDone) Yield();
      return 0;
    });
  }
  spawn("sleeper", [&] {
    auto& pc = pcv::Pc::current();
    pcv::Task* self = pc.currentTask();
    const auto start = std::chrono::steady_clock::now();
    pc.clock().after(20, [&] { pc.scheduler().wake(self); });
    pc.scheduler().wait();
    waitedMs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count());
    timerDone = true;
    return 0;
  });
  run();
  std::string expected;
  for (int i = 0; i < 500; ++i) expected += "abc";
  EXPECT_EQ(trace, expected);
  EXPECT_GE(waitedMs, 19u);
  EXPECT_LT(waitedMs, 2000u) << "the timer was served while the others yielded";
}

// A task's stack is handed back clean: marks the sanitizer left on its
// frames would otherwise greet the next task whose stack lands there.
TEST_F(TaskTest, FreedStack_KeepsNoSanitizerMarks) {
#if defined(PCV_ASAN)
  char* mark = nullptr;
  spawn("A", [&] {
    alignas(8) char frame[64];
    mark = frame;
    ASAN_POISON_MEMORY_REGION(frame, sizeof frame);  // as a scope left in this frame
    return 0;
  });
  run();
  pc_.reset();  // every task and its stack is gone
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(__asan_region_is_poisoned(mark, 64), nullptr);
#else
  GTEST_SKIP() << "only the sanitizer build marks stacks";
#endif
}

TEST_F(TaskTest, Wait_WokenByAnotherTask) {
  std::vector<std::string> log;
  pcv::Task* sleeper = nullptr;
  spawn("sleeper", [&] {
    sleeper = pc().currentTask();
    log.push_back("sleep");
    pc().scheduler().wait();
    log.push_back("woken");
    return 0;
  });
  spawn("waker", [&] {
    log.push_back("wake");
    pc().scheduler().wake(sleeper);
    return 0;
  });
  run();
  EXPECT_EQ(log, (std::vector<std::string>{"sleep", "wake", "woken"}));
}

TEST_F(TaskTest, VirtualTime_SixtySecondWaitCostsNoRealTime) {
  DWORD before = 0, after = 0;
  spawn("waiter", [&] {
    pcv::Task* self = pc().currentTask();
    before = GetTickCount();
    pc().clock().after(60000, [&, self] { pc().scheduler().wake(self); });
    pc().scheduler().wait();
    after = GetTickCount();
    return 0;
  });
  auto t0 = std::chrono::steady_clock::now();
  run();
  auto realMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - t0)
                    .count();
  EXPECT_EQ(after - before, 60000u);
  EXPECT_LT(realMs, 1000);
}

TEST_F(TaskTest, VirtualTime_PollingLoopSeesTimePass) {
  DWORD waited = 0;
  spawn("poller", [&] {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 5000) Yield();
    waited = GetTickCount() - start;
    return 0;
  });
  run();
  EXPECT_GE(waited, 5000u);
  EXPECT_LT(waited, 5010u);
}

// A connected TCP pair on loopback: the PC watches `ours`, a host thread
// plays the peer on `theirs`.
struct LoopbackPair {
  int ours = -1, theirs = -1;
  LoopbackPair() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ours = socket(AF_INET, SOCK_STREAM, 0);
    connect(ours, reinterpret_cast<sockaddr*>(&a), sizeof a);
    theirs = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~LoopbackPair() {
    close(ours);
    close(theirs);
  }
};

// A task waits for `fd` to become readable or for `timeoutMs` of PC time.
// Returns the PC milliseconds waited and whether the descriptor won.
std::pair<DWORD, bool> WaitReadable(pcv::Pc& pc, int fd, uint64_t timeoutMs) {
  auto& s = pc.scheduler();
  pcv::Task* self = pc.currentTask();
  bool ready = false;
  int watch = s.watchFd(fd, POLLIN, [&](short) {
    ready = true;
    s.wake(self);
  });
  uint64_t timer = pc.clock().after(timeoutMs, [&] { s.wake(self); });
  DWORD start = GetTickCount();
  s.wait();
  pc.clock().cancel(timer);
  s.unwatchFd(watch);
  return {GetTickCount() - start, ready};
}

TEST_F(TaskTest, VirtualTime_LongWaitJumpsWhileAQuietHostSocketIsWatched) {
  LoopbackPair pair;
  std::pair<DWORD, bool> got;
  spawn("waiter", [&] { got = WaitReadable(pc(), pair.ours, 180000); });
  auto t0 = std::chrono::steady_clock::now();
  run();
  auto realMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  EXPECT_EQ(got.first, 180000u);
  EXPECT_FALSE(got.second);
  EXPECT_LT(realMs, 5000);
}

TEST_F(TaskTest, VirtualTime_HostPeerAnsweringWithinTheGraceIsNotCutShort) {
  // The reply comes after 100 ms of real time; the task waits only 20 ms of
  // PC time, which must not pass while the peer may still answer.
  LoopbackPair pair;
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(write(pair.theirs, "x", 1), 1);
  });
  std::pair<DWORD, bool> got;
  spawn("waiter", [&] { got = WaitReadable(pc(), pair.ours, 20); });
  run();
  peer.join();
  EXPECT_TRUE(got.second);
  EXPECT_LT(got.first, 20u);
}

// A task that polls a host descriptor itself, finds it quiet and yields
// (a select that does not wait, then a peek at its messages) does not spin
// in real time: the PC waits for the descriptor, a millisecond at a time.
// It goes on at once when the descriptor is ready or another task works.
TEST_F(RealTimeTaskTest, QuietPollThenIdleYield_WaitsInsteadOfSpinning) {
  LoopbackPair pair;
  bool neighbourWorks = false, done = false;
  struct Case {
    const char* what;
    bool ready, neighbour, waits;
  } cases[] = {
      {"quiet", false, false, true},
      {"readable", true, false, false},
      {"a neighbour works", false, true, false},
  };
  std::vector<long> elapsedMs;
  pcv::Task* neighbour = nullptr;
  spawn("poller", [&] {
    auto& sched = pcv::Pc::current().scheduler();
    char byte;
    for (const Case& c : cases) {
      if (c.ready) EXPECT_EQ(write(pair.theirs, "x", 1), 1);
      neighbourWorks = c.neighbour;
      if (c.neighbour) sched.wake(neighbour);
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 100; ++i) {
        sched.noteQuietPoll({pollfd{pair.ours, POLLIN, 0}});
        sched.yield(true);
      }
      elapsedMs.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count()));
      if (c.ready) EXPECT_EQ(read(pair.ours, &byte, 1), 1);
    }
    done = true;
    sched.wake(neighbour);
  });
  spawn("neighbour", [&] {
    auto& sched = pcv::Pc::current().scheduler();
    neighbour = pcv::Pc::current().currentTask();
    while (!done) {
      if (neighbourWorks) {
        sched.yield(false);
      } else {
        sched.wait();
      }
    }
  });
  run();
  ASSERT_EQ(elapsedMs.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].waits) {
      EXPECT_GE(elapsedMs[i], 80) << cases[i].what;
    } else {
      EXPECT_LT(elapsedMs[i], 80) << cases[i].what;
    }
  }
}

TEST_F(TaskTest, CurrentTask_HasTdbAndPdb) {
  HTASK seen = 0;
  UINT pdb = 0;
  HTASK h = spawn("T", [&] {
    seen = GetCurrentTask();
    pdb = GetCurrentPDB();
    EXPECT_TRUE(IsTask(seen));
    return 7;
  });
  EXPECT_EQ(GetCurrentTask(), 0);  // the host side is no task
  run();
  EXPECT_EQ(seen, h);
  EXPECT_NE(pdb, 0);
  // The PDB lies below 1 MB and begins with INT 20h.
  auto* psp = static_cast<uint8_t*>(HostPtrOf(MAKELP(static_cast<WORD>(pdb), 0), 2));
  EXPECT_EQ(psp, nullptr);  // freed with the task
  EXPECT_FALSE(IsTask(h));
}

TEST_F(TaskTest, ExitTask_EndsWithCodeAndRunsDestructors) {
  bool destroyed = false;
  struct Guard {
    bool* flag;
    ~Guard() { *flag = true; }
  };
  int code = 0;
  pc().scheduler().onTaskExit([&](pcv::Task& t) { code = t.exitCode; });
  spawn("quitter", [&] {
    Guard g{&destroyed};
    ExitTask(42);
    return 0;
  });
  run();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(code, 42);
}

TEST_F(TaskTest, GpFault_EndsOnlyTheFaultingTask) {
  bool otherRan = false;
  spawn("faulty", [&] {
    MustHostPtr(MAKELP(0x1234, 0));
    return 0;
  });
  spawn("other", [&] {
    otherRan = true;
    return 0;
  });
  run();
  EXPECT_TRUE(otherRan);
}

TEST_F(TaskTest, PcGoingAway_UnwindsBlockedAndUnstartedTasks) {
  int unwound = 0;
  bool ranLate = false;
  struct Guard {
    int* count;
    ~Guard() { ++*count; }
  };
  spawn("blocked", [&] {
    Guard g{&unwound};
    pc().scheduler().wait();  // nothing ever wakes it
    ADD_FAILURE() << "woke while the PC went away";
  });
  spawn("yielding", [&] {
    Guard g{&unwound};
    for (;;) {
      pc().scheduler().wait();
    }
  });
  run();
  spawn("late", [&] { ranLate = true; });  // never runs
  pc_.reset();
  EXPECT_EQ(unwound, 2);
  EXPECT_FALSE(ranLate);
}

}  // namespace
