#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;

using CatchTest = PcFixture;

struct Trace {
  std::vector<std::string>& log;
  std::string name;
  ~Trace() { log.push_back("~" + name); }
};

TEST_F(CatchTest, Throw_LeavesABlockingWaitForTheCatchPoint) {
  std::vector<std::string> log;
  pcv::Task* server = nullptr;
  bool interrupted = false;
  CATCHBUF buf;
  // A blocking call whose interrupt hook throws, as a socket layer's does.
  auto blockingCall = [&] {
    Trace t{log, "blocking"};
    for (;;) {
      pc().scheduler().wait();
      if (interrupted) Throw(buf, 7);
    }
  };
  spawn("server", [&] {
    server = pc().currentTask();
    int code = Catch(buf, [&] {
      Trace t{log, "loop"};
      blockingCall();
      log.push_back("not reached");
    });
    log.push_back("caught " + std::to_string(code));
    // The task goes on normally after its catch point.
    Yield();
    log.push_back("after");
  });
  spawn("closer", [&] {
    Yield();
    interrupted = true;
    pc().scheduler().wake(server);
  });
  run();
  EXPECT_EQ(log, (std::vector<std::string>{"~blocking", "~loop", "caught 7", "after"}));
}

TEST_F(CatchTest, Throw_PassesInnerCatchPointsToTheOuterOne) {
  int inner = -1, outer = -1;
  spawn("app", [&] {
    CATCHBUF outBuf, inBuf;
    outer = Catch(outBuf, [&] { inner = Catch(inBuf, [&] { Throw(outBuf, 3); }); });
  });
  run();
  EXPECT_EQ(inner, -1);
  EXPECT_EQ(outer, 3);
}

TEST_F(CatchTest, Throw_ToAnInactiveCatchPointFaultsOnlyThatTask) {
  CATCHBUF stale;
  CATCHBUF otherTasks;
  bool otherReady = false, otherDone = false, after = false;
  HTASK bad1 = spawn("stale", [&] {
    Catch(stale, [] {});
    Throw(stale, 1);
    after = true;
  });
  spawn("owner", [&] {
    Catch(otherTasks, [&] {
      otherReady = true;
      while (!otherDone) Yield();
    });
  });
  HTASK bad2 = spawn("thief", [&] {
    while (!otherReady) Yield();
    otherDone = true;
    Throw(otherTasks, 2);
  });
  std::vector<int> codes;
  pc().scheduler().onTaskExit([&](pcv::Task& t) {
    if (t.handle == bad1 || t.handle == bad2) codes.push_back(t.exitCode);
  });
  run();
  EXPECT_FALSE(after);
  EXPECT_EQ(codes, (std::vector<int>{-1, -1}));
}

TEST_F(CatchTest, SetErrorMode_IsPerTaskAndResourcesAreSettable) {
  pc().config().settings["gdi-resources"] = "45";
  pc().config().settings["user-resources"] = "not a number";
  spawn("A", [&] {
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
    Yield();
    EXPECT_EQ(SetErrorMode(0), SEM_FAILCRITICALERRORS);
    EXPECT_EQ(GetFreeSystemResources(GFSR_GDIRESOURCES), 45u);
    EXPECT_EQ(GetFreeSystemResources(GFSR_USERRESOURCES), 90u);  // the default
    EXPECT_EQ(GetFreeSystemResources(GFSR_SYSTEMRESOURCES), 45u);
  });
  spawn("B", [&] { EXPECT_EQ(SetErrorMode(SEM_NOOPENFILEERRORBOX), 0u); });
  run();
}

}  // namespace
