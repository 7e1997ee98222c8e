// ZEBTRACE linked directly to the X server stand-in while it relays real
// X11 connections to an Xvfb: one from a PC task, and real host clients
// reaching the PC's display over TCP.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "testsupport/host_peer.h"
#include "testsupport/xvfb.h"
#include "tools/tracer/testing/real_clients.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/trace_format.h"
#include "xserver/testing/xktr_fixture.h"

namespace pcv::xktr::testing {
namespace {

using pcv::tracer::testing::Pump;
using pcv::tracer::testing::PumpUntil;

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

// A PC on the Windows Sockets back end: its display takes TCP clients.
class ZebtraceXktrHostClientsTest : public ZebtraceXktrTest {
 protected:
  void configure(PcConfig& c) override { c.virtualTime = false; }
  void SetUp() override {
    ZebtraceXktrTest::SetUp();
    installModule(winsock::WinsockModule());
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=winsock\n");
  }
};

TEST_F(ZebtraceXktrHostClientsTest, RealHostClientsTracedByTheDirectLinkMatchDirectRunsAndTshark) {
  using namespace pcv::tracer::testing;
  const std::string missing = MissingRealClientTool();
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  Xvfb xvfb;
  ASSERT_TRUE(xvfb.Start());
  const DisplayClaim claim(40, 64);
  const int display = claim.display();
  ASSERT_GT(display, 0);
  pc().config().settings["xktr.host-display"] = xvfb.SocketPath();
  pc().config().settings["xktr.display"] = std::to_string(display);

  RealClientsRun clients(root_ / "out", display, xvfb.Display());
  clients.StartCapture();
  spawnServer();
  spawn("user", [&] {
    Start();
    ASSERT_TRUE(PumpUntil([&] { return pcv::testing::Listening(6000 + display); }, 30));
    ASSERT_GT(WinExec("ZEBTRACE", SW_SHOWNORMAL), 32u);
    HWND frame = FindWindow("KTR-ZEB-ZEBTrace", nullptr);
    ASSERT_NE(frame, 0);
    SendMessage(frame, WM_COMMAND, 2019, 0);  // Start Listen
    // The server serves on the client the tracer has no slot for.
    clients.RunClients(frame, true, [&](const std::string& f) { return readFile(f); });
    PostMessage(frame, WM_CLOSE, 0, 0);
    Pump(10);
    StopServer();
    VKCLEANUP();
  });
  run();
  clients.StopCapture();
  clients.Check();
}

}  // namespace
}  // namespace pcv::xktr::testing
