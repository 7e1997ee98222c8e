// ZEBTRACE as a socket proxy on the PC, between real x11-utils clients on
// the host and an Xvfb, and the proxy's relay on its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "socket/vostsock.h"
#include "testsupport/host_peer.h"
#include "testsupport/pc_fixture.h"
#include "tools/tracer/testing/mdi_children.h"
#include "tools/tracer/testing/real_clients.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/testing/x11_relay.h"
#include "tools/tracer/trace_format.h"

namespace pcv::tracer::testing {
namespace {

using namespace win16;
using pcv::testing::HostProcess;

class ZebtraceProxyTest : public pcv::testing::PcFixture {
 protected:
  void configure(PcConfig& c) override { c.virtualTime = false; }
  void SetUp() override {
    PcFixture::SetUp();
    installModule(vostsock::VostsockModule());
    installModule(vostsock::VkmainModule());
    installModule(winsock::WinsockModule());
    installModule(*pcv::FindModuleDef("ZEBTRACE"));
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=winsock\n");
  }
  void Settings(int serverDisplay, int clientDisplay) {
    writeFile("C:\\WINDOWS\\ZEBTRACE.INI",
              "[ZEBtrace]\nmessage-connect=0\nserver-ip=127.0.0.1\nserver-port=" +
                  std::to_string(serverDisplay) + "\nclient-ip=127.0.0.1\nclient-port=" +
                  std::to_string(clientDisplay) + "\nnetwork-type=WINSOCK\n");
  }
};

TEST_F(ZebtraceProxyTest, RealClientsThroughTheProxyMatchDirectRunsAndTshark) {
  const std::string missing = MissingRealClientTool();
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed";
  Xvfb xvfb;
  ASSERT_TRUE(xvfb.Start());
  // The Xvfb on 127.0.0.1 only: a forwarder from its TCP port to its socket.
  const DisplayClaim serverClaim(64, 100), clientClaim(40, 64);
  const int serverDisplay = serverClaim.display(), clientDisplay = clientClaim.display();
  ASSERT_GT(serverDisplay, 0);
  ASSERT_GT(clientDisplay, 0);
  HostProcess forward({"socat", "TCP4-LISTEN:" + std::to_string(6000 + serverDisplay) +
                                    ",bind=127.0.0.1,reuseaddr,fork",
                       "UNIX-CONNECT:" + xvfb.SocketPath()});
  ASSERT_TRUE(pcv::testing::WaitForBound(6000 + serverDisplay));
  Settings(serverDisplay, clientDisplay);

  RealClientsRun clients(root_ / "out", clientDisplay, xvfb.Display());
  clients.StartCapture();
  spawn("user", [&] {
    ASSERT_GT(WinExec("ZEBTRACE", SW_SHOWNORMAL), 32u);
    HWND frame = FindWindow("KTR-ZEB-ZEBTrace", nullptr);
    ASSERT_NE(frame, 0);
    SendMessage(frame, WM_COMMAND, 2019, 0);  // Start Listen
    // The proxy disconnects the client it has no slot for.
    clients.RunClients(frame, false, [&](const std::string& f) { return readFile(f); });
    PostMessage(frame, WM_CLOSE, 0, 0);
    Pump(10);
  });
  run();
  clients.StopCapture();
  clients.Check();
}

}  // namespace
}  // namespace pcv::tracer::testing

namespace pcv::tracer::testing {
namespace {

TEST_F(ZebtraceProxyTest, AServerNameThatDoesNotResolveLeavesTheListenStopped) {
  // No network: names come from the PC's hosts file only.
  writeFile("C:\\WINDOWS\\HOSTS", "127.0.0.1 localhost\n");
  writeFile("C:\\WINDOWS\\ZEBTRACE.INI",
            "[ZEBtrace]\nmessage-connect=0\nserver-ip=nowhere\nclient-ip=127.0.0.1\n"
            "network-type=NONET\n");
  spawn("user", [&] {
    ASSERT_GT(WinExec("ZEBTRACE", SW_SHOWNORMAL), 32u);
    HWND frame = FindWindow("KTR-ZEB-ZEBTrace", nullptr);
    ASSERT_NE(frame, 0);
    SendMessage(frame, WM_COMMAND, 2019, 0);  // Start Listen
    Pump(4);
    const auto& log = pcv::user::MessageBoxLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().caption, "ZEBTrace - Hostname Resolution");
    EXPECT_EQ(log.back().text, "Unable to determine hostname 'nowhere' network address.");
    EXPECT_TRUE(MdiChildren(frame, "mdi_listen").empty());
    // The toolbar still offers Start Listen.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(GetDlgItem(frame, 2), 2019)));
    PostMessage(frame, WM_CLOSE, 0, 0);
    Pump(10);
  });
  run();
}

}  // namespace
}  // namespace pcv::tracer::testing

namespace pcv::tracer::testing {
namespace {

// A host client of the proxy: a non-blocking loopback socket read while
// the PC runs.
class HostClient {
 public:
  explicit HostClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~HostClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }
  // Reads what arrives within `seconds`, until `want` bytes; false at the peer's close.
  bool Read(std::string& got, size_t want, int seconds) {
    bool open = true;
    PumpUntil(
        [&] {
          char buf[4096];
          const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
          if (n > 0) got.append(buf, static_cast<size_t>(n));
          if (n == 0) open = false;
          return !open || got.size() >= want;
        },
        seconds);
    return open;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

TEST_F(ZebtraceProxyTest, SuspendHoldsTheBytesAndStopListenEndsTheClients) {
  if (FindProgram("socat").empty()) GTEST_SKIP() << "socat is not installed";
  // The "X server" echoes: the relay is checked byte for byte both ways.
  const DisplayClaim serverClaim(64, 100), clientClaim(40, 64);
  const int serverDisplay = serverClaim.display(), clientDisplay = clientClaim.display();
  ASSERT_GT(serverDisplay, 0);
  ASSERT_GT(clientDisplay, 0);
  HostProcess echo({"socat", "TCP4-LISTEN:" + std::to_string(6000 + serverDisplay) +
                                 ",bind=127.0.0.1,reuseaddr,fork",
                    "PIPE"});
  ASSERT_TRUE(pcv::testing::WaitForBound(6000 + serverDisplay));
  Settings(serverDisplay, clientDisplay);
  const auto port = static_cast<uint16_t>(6000 + clientDisplay);
  std::string text(2000, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  spawn("user", [&] {
    ASSERT_GT(WinExec("ZEBTRACE", SW_SHOWNORMAL), 32u);
    HWND frame = FindWindow("KTR-ZEB-ZEBTrace", nullptr);
    SendMessage(frame, WM_COMMAND, 2019, 0);  // Start Listen
    HostClient client(port);
    ASSERT_TRUE(client.connected());
    // 2000 bytes at once go through the 512-byte buffers in order.
    client.Send(text);
    std::string got;
    EXPECT_TRUE(client.Read(got, text.size(), 20));
    EXPECT_EQ(got, text);

    SendMessage(frame, WM_COMMAND, 2033, 0);  // Suspend Trace
    client.Send("held");
    got.clear();
    client.Read(got, 4, 1);
    EXPECT_EQ(got, "") << "suspended: the bytes wait in the socket layer";
    SendMessage(frame, WM_COMMAND, 2032, 0);  // Resume Trace
    EXPECT_TRUE(client.Read(got, 4, 10));
    EXPECT_EQ(got, "held");

    SendMessage(frame, WM_COMMAND, 2020, 0);  // Stop Listen (confirmed)
    got.clear();
    EXPECT_FALSE(client.Read(got, 1, 10)) << "the proxy closed the client";
    EXPECT_FALSE(HostClient(port).connected()) << "nothing listens any more";
    PostMessage(frame, WM_CLOSE, 0, 0);
    Pump(10);
  });
  run();
  const auto recs = ParseTraceFile(readFile("C:\\TRACES\\TRACE_01.TRC"));
  ASSERT_GE(recs.size(), 2u);
  EXPECT_EQ(recs.front().type, kRecStatistics);
  EXPECT_EQ(recs.back().type, kRecEnd);
  alignas(4) TraceFileStatistics st;
  std::memcpy(&st, recs[0].payload.data(), sizeof st);
  EXPECT_EQ(+st.server_bytes_written, 2004);
  EXPECT_EQ(+st.client_bytes_written, 2004);
}

}  // namespace
}  // namespace pcv::tracer::testing

namespace pcv::tracer::testing {
namespace {

// The PC named "vostapc" at 127.0.0.1 by its stack's hostname file.
class ZebtraceLocalProxyTest : public ZebtraceProxyTest {
 protected:
  void configure(PcConfig& c) override {
    ZebtraceProxyTest::configure(c);
    c.settings["winsock.netdir"] = "C:\\NET";
  }
};

TEST_F(ZebtraceLocalProxyTest, LocalConnectRelaysToTheLocalSocketOfDisplayZero) {
  writeFile("C:\\NET\\ETC\\HOSTNAME.E0", "vostapc\r\n127.0.0.1\r\n");
  const DisplayClaim claim(40, 64);
  const int clientDisplay = claim.display();
  ASSERT_GT(clientDisplay, 0);
  // The defaults but the display the proxy offers.
  writeFile("C:\\WINDOWS\\ZEBTRACE.INI",
            "[ZEBtrace]\nmessage-connect=0\nclient-port=" + std::to_string(clientDisplay) +
                "\nnetwork-type=WINSOCK\n");
  // The local "X server": an echo on this PC's local socket of display 0.
  spawn("server", [&] {
    LoadLibrary("VOSTSOCK.DLL");
    vostsock::VKDATA d{};
    ASSERT_TRUE(vostsock::VKSTARTUP(2, "WINSOCK", nullptr, &d));
    INT l = vostsock::VKSOCKET(vostsock::VKAF_LOCAL, vostsock::VKSOCK_STREAM, 0);
    vostsock::SOCKADDR_LOCAL a{};
    a.family = vostsock::VKAF_LOCAL;
    std::strcpy(a.name, "/tmp/.X11-unix/X0");
    ASSERT_EQ(vostsock::VKBIND(l, &a, sizeof a), 0);
    ASSERT_EQ(vostsock::VKLISTEN(l, 5), 0);
    INT s = vostsock::VKACCEPT(l, nullptr, nullptr);
    ASSERT_GE(s, 0);
    char buf[512];
    for (INT n; (n = vostsock::VKRECV(s, buf, sizeof buf, 0)) > 0;) vostsock::VKSEND(s, buf, n, 0);
    vostsock::VKCLOSESOCKET(s);
    vostsock::VKCLOSESOCKET(l);
    vostsock::VKCLEANUP();
  });
  spawn("user", [&] {
    ASSERT_GT(WinExec("ZEBTRACE", SW_SHOWNORMAL), 32u);
    HWND frame = FindWindow("KTR-ZEB-ZEBTrace", nullptr);
    SendMessage(frame, WM_COMMAND, 2019, 0);  // Start Listen
    const auto& log = pcv::user::MessageBoxLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().text, "Listening on <local_connect>:" + std::to_string(clientDisplay) +
                                   "\r\nOutputting to <local_connect>:0\r\nFile directory: c:\\traces");
    HostClient client(static_cast<uint16_t>(6000 + clientDisplay));
    ASSERT_TRUE(client.connected());
    client.Send("through X0");
    std::string got;
    EXPECT_TRUE(client.Read(got, 10, 20));
    EXPECT_EQ(got, "through X0");
    PostMessage(frame, WM_CLOSE, 0, 0);
    Pump(10);
  });
  run();
}

}  // namespace
}  // namespace pcv::tracer::testing
