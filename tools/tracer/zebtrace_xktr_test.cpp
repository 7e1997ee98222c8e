// ZEBTRACE linked directly to the X server stand-in while it relays real
// X11 connections to an Xvfb: one from a PC task, and real host clients
// reaching the PC's display over TCP.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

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

  // The server relaying to an Xvfb, ZEBTRACE linked to it, and one X client
  // of a PC task: after its set-up `body` goes on with it; then it closes,
  // and the tracer and the server end.  The client's trace file's records,
  // or nothing without an Xvfb.
  std::optional<std::vector<pcv::tracer::testing::StoredRecord>> TraceOneClient(
      const std::function<void(HWND frame, INT s)>& body) {
    pcv::testing::Xvfb xvfb;
    if (xvfb.display().empty()) return std::nullopt;
    pc().config().settings["xktr.host-display"] = xvfb.display();
    spawnServer();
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
      EXPECT_GE(ExchangeSetup(s).size(), 40u);
      body(frame, s);
      VKCLOSESOCKET(s);
      Pump(40);
      PostMessage(frame, WM_CLOSE, 0, 0);
      Pump(4);
      StopServer();
      VKCLEANUP();
    });
    run();
    return pcv::tracer::testing::ParseTraceFile(readFile("C:\\TRACES\\TRACE_01.TRC"));
  }
};

TEST_F(ZebtraceXktrTest, DirectLinkTracesARelayedConnection) {
  const auto records = TraceOneClient([](HWND, INT) {});
  if (!records) GTEST_SKIP() << "Xvfb did not start";
  ASSERT_GE(records->size(), 4u);
  EXPECT_EQ((*records)[0].type, pcv::tracer::kRecStatistics);
  EXPECT_EQ((*records)[1].type, pcv::tracer::kRecClientSetup);
  EXPECT_EQ((*records)[2].type, pcv::tracer::kRecServerSetup);
  EXPECT_EQ(records->back().type, pcv::tracer::kRecEnd);
}

TEST_F(ZebtraceXktrTest, ReFilterWhileTheClientGoesOnLosesNoneOfItsTraffic) {
  const std::string noOperation("\177\0\1\0", 4);
  const std::string getInputFocus("\53\0\1\0", 4);
  std::string focus;
  const auto records = TraceOneClient([&](HWND frame, INT s) {
    // Enough records that the replay lets other tasks run on its way.
    for (int i = 0; i < 100; ++i) Send(s, noOperation);
    Pump(20);
    // Re-Filter replays the live trace while the client sends on.
    PostMessage(frame, WM_COMMAND, 2021, 0);
    for (int round = 0; round < 10; ++round) {
      for (int i = 0; i < 10; ++i) Send(s, noOperation);
      Send(s, getInputFocus);
      focus += ReadMessage(s, 32, 4, 4);
      Pump(1);
    }
  });
  if (!records) GTEST_SKIP() << "Xvfb did not start";
  EXPECT_EQ(focus.size(), 10u * 32);
  size_t requests = 0, replies = 0;
  for (const auto& r : *records) {
    requests += r.type == pcv::tracer::kRecRequest;
    replies += r.type == pcv::tracer::kRecReply;
  }
  EXPECT_EQ(requests, 210u);
  EXPECT_EQ(replies, 10u);
  ASSERT_FALSE(records->empty());
  EXPECT_EQ(records->back().type, pcv::tracer::kRecEnd);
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
