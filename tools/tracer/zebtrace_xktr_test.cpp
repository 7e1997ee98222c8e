// ZEBTRACE linked directly to the X server stand-in while it relays a real
// X11 connection to an Xvfb: the trace file holds both set-ups.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "testsupport/xvfb.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/trace_format.h"
#include "xserver/testing/xktr_fixture.h"

namespace pcv::xktr::testing {
namespace {

void Pump(int times) {
  for (int i = 0; i < times; ++i) {
    Yield();
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
}

class ZebtraceXktrTest : public XktrTest {
 protected:
  void SetUp() override {
    XktrTest::SetUp();
    installModule(*pcv::FindModuleDef("ZEBTRACE"));
  }
};

TEST_F(ZebtraceXktrTest, DirectLinkTracesARelayedConnection) {
  pcv::testing::Xvfb xvfb;
  if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  pc().config().settings["xktr.host-display"] = xvfb.display();
  spawnServer();
  std::string reply;
  spawn("xclient", [&] {
    Start();
    VKCLOSESOCKET(ConnectWhenUp("wincfg"));
    ASSERT_GT(WinExec("ZEBTRACE", SW_SHOWNORMAL), 32u);
    HWND frame = FindWindow("KTR-ZEB-ZEBTrace", nullptr);
    ASSERT_NE(frame, 0);
    SendMessage(frame, WM_COMMAND, 2019, 0);  // Start Listen
    Pump(10);
    INT s = ConnectWhenUp("/tmp/.X11-unix/X0");
    ASSERT_GE(s, 0);
    reply = ExchangeSetup(s);
    VKCLOSESOCKET(s);
    Pump(40);
    PostMessage(frame, WM_CLOSE, 0, 0);
    Pump(4);
    StopServer();
    VKCLEANUP();
  });
  run();
  const auto records =
      pcv::tracer::testing::ParseTraceFile(readFile("C:\\TRACES\\TRACE_01.TRC"));
  ASSERT_GE(records.size(), 4u);
  EXPECT_EQ(records[0].type, pcv::tracer::kRecStatistics);
  EXPECT_EQ(records[1].type, pcv::tracer::kRecClientSetup);
  EXPECT_EQ(records[2].type, pcv::tracer::kRecServerSetup);
  EXPECT_EQ(records.back().type, pcv::tracer::kRecEnd);
  ASSERT_GE(reply.size(), 40u);
}

}  // namespace
}  // namespace pcv::xktr::testing
