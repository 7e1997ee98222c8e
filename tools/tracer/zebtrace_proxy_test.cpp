// ZEBTRACE as a socket proxy on the PC, between real x11-utils clients on
// the host and an Xvfb: every client's output is what it prints against
// the Xvfb directly, and its trace file's records agree with tshark's
// dissection of the same connection captured on the loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "socket/vostsock.h"
#include "testsupport/host_peer.h"
#include "testsupport/pc_fixture.h"
#include "tools/tracer/testing/host_file_io.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/testing/tshark_check.h"
#include "tools/tracer/testing/x11_relay.h"
#include "tools/tracer/trace_format.h"

namespace pcv::tracer::testing {
namespace {

using namespace win16;
using pcv::testing::HostProcess;

void Pump(int times) {
  for (int i = 0; i < times; ++i) {
    Yield();
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
}

// Lets the PC run (real time) until `done`, at most `seconds`.
bool PumpUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump(1);
    ::usleep(2000);
  }
  return true;
}

// A display number in [from, to) whose TCP port on 127.0.0.1 is free now.
int FreeDisplay(int from, int to) {
  for (int d = from; d < to; ++d) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(6000 + d));
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (ok) return d;
  }
  return -1;
}

std::vector<HWND> ChildrenOfClass(HWND frame, const char* cls) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[32] = "";
    GetClassName(c, name, sizeof name);
    if (std::string(name) != "MDICLIENT") continue;
    for (HWND w = GetWindow(c, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      GetClassName(w, name, sizeof name);
      if (std::string(name) == cls) out.push_back(w);
    }
  }
  return out;
}

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The output less the lines that name the display.
std::string WithoutDisplayName(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line))
    if (line.find("name of display") == std::string::npos) out += line + "\n";
  return out;
}

// The TCP payload bytes of one captured connection towards `port`, or from it.
long PayloadBytes(const std::string& pcap, int stream, uint16_t port, bool towards) {
  const std::string out = RunCapture(
      "tshark -r " + pcap + " -Y 'tcp.stream==" + std::to_string(stream) + " && tcp." +
      (towards ? "dstport" : "srcport") + "==" + std::to_string(port) +
      "' -T fields -e tcp.len 2>/dev/null");
  std::istringstream in(out);
  long total = 0, n = 0;
  while (in >> n) total += n;
  return total;
}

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

struct Client {
  std::string command;  // run by sh with DISPLAY set
  bool sameOutput;      // prints the same as against the Xvfb directly
};

TEST_F(ZebtraceProxyTest, RealClientsThroughTheProxyMatchDirectRunsAndTshark) {
  for (const char* tool : {"Xvfb", "tshark", "dumpcap", "socat", "xdpyinfo", "xlsfonts", "xprop",
                           "xwininfo", "xev", "xdotool", "timeout"})
    if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
  Xvfb xvfb;
  ASSERT_TRUE(xvfb.Start());
  // The Xvfb on 127.0.0.1 only: a forwarder from its TCP port to its socket.
  const int serverDisplay = FreeDisplay(64, 100), clientDisplay = FreeDisplay(40, 64);
  ASSERT_GT(serverDisplay, 0);
  ASSERT_GT(clientDisplay, 0);
  const uint16_t proxyPort = static_cast<uint16_t>(6000 + clientDisplay);
  HostProcess forward({"socat", "TCP4-LISTEN:" + std::to_string(6000 + serverDisplay) +
                                    ",bind=127.0.0.1,reuseaddr,fork",
                       "UNIX-CONNECT:" + xvfb.SocketPath()});
  ASSERT_TRUE(pcv::testing::WaitForBound(6000 + serverDisplay));
  Settings(serverDisplay, clientDisplay);

  const std::filesystem::path out = root_ / "out";
  std::filesystem::create_directories(out);
  const std::string pcap = (out / "cap.pcapng").string();
  HostProcess capture({"dumpcap", "-q", "-i", "lo", "-f", "tcp port " + std::to_string(proxyPort),
                       "-w", pcap});
  for (int i = 0; i < 500 && !(std::filesystem::exists(pcap) && std::filesystem::file_size(pcap) > 0); ++i)
    ::usleep(10000);
  ::usleep(300000);  // dumpcap's filter is in place

  const std::string viaProxy = "DISPLAY=127.0.0.1:" + std::to_string(clientDisplay) + " ";
  const std::string direct = "DISPLAY=:" + std::to_string(xvfb.Display()) + " ";
  const std::vector<Client> clients = {
      {"xdpyinfo", true},
      {"xprop -root", true},
      {"xwininfo -root -tree", true},
      {"xlsfonts", true},
      // Pointer motion on the root, made on the Xvfb directly meanwhile.
      {"exec xev -root -event mouse", false},
  };
  std::vector<std::string> traced(clients.size());
  std::vector<int> stream(clients.size());
  bool fifthRefused = false;
  spawn("user", [&] {
    ASSERT_GT(WinExec("ZEBTRACE", SW_SHOWNORMAL), 32u);
    HWND frame = FindWindow("KTR-ZEB-ZEBTrace", nullptr);
    ASSERT_NE(frame, 0);
    SendMessage(frame, WM_COMMAND, 2019, 0);  // Start Listen
    int connections = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
      if (i == 4) {
        // Four traces kept in their listings: a fifth client is refused
        // and disconnected.  Once a listing closes, its slot is free again.
        const size_t boxes = pcv::user::MessageBoxLog().size();
        HostProcess fifth({"sh", "-c", viaProxy + "xdpyinfo >/dev/null 2>&1"});
        EXPECT_TRUE(PumpUntil([&] { return fifth.finished(); }, 30));
        EXPECT_NE(fifth.status(), 0);
        const auto& log = pcv::user::MessageBoxLog();
        for (size_t b = boxes; b < log.size(); ++b)
          fifthRefused |= log[b].text.find("Maximum Clients Exceeded") != std::string::npos;
        ++connections;
        for (HWND w : ChildrenOfClass(frame, "mdi_listing")) SendMessage(w, WM_CLOSE, 0, 0);
      }
      const std::string file = (out / ("proxy" + std::to_string(i))).string();
      HostProcess client({"sh", "-c", viaProxy + clients[i].command + " >" + file + " 2>&1"});
      stream[i] = connections++;
      if (clients[i].command.find("xev") != std::string::npos) {
        // Moves the pointer until xev reports it, then ends xev.
        int x = 10;
        EXPECT_TRUE(PumpUntil(
            [&] {
              x = 130 - x;
              HostProcess({"sh", "-c", direct + "xdotool mousemove " + std::to_string(x) + " 50"}).wait();
              PumpUntil([] { return false; }, 1);
              return Slurp(file).find("MotionNotify") != std::string::npos;
            },
            30));
        client.stop();
      }
      EXPECT_TRUE(PumpUntil([&] { return client.finished(); }, 120)) << clients[i].command;
      // The tracer sees the end and replays the trace.
      const std::string trc = "C:\\TRACES\\TRACE_0" + std::to_string(i + 1) + ".TRC";
      EXPECT_TRUE(PumpUntil(
          [&] {
            const auto recs = ParseTraceFile(readFile(trc));
            return !recs.empty() && recs.back().type == kRecEnd;
          },
          20))
          << clients[i].command << ": " << Slurp(file);
      traced[i] = readFile(trc);
    }
    PostMessage(frame, WM_CLOSE, 0, 0);
    Pump(10);
  });
  run();
  ::usleep(500000);
  capture.stop();

  EXPECT_TRUE(fifthRefused);
  HostFileIo io;
  RecordingHost host;
  TracerState tables(io, host);
  for (size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(clients[i].command);
    if (clients[i].sameOutput) {
      const std::string file = (out / ("direct" + std::to_string(i))).string();
      HostProcess({"sh", "-c", direct + clients[i].command + " >" + file + " 2>&1"}).wait();
      const std::string got = Slurp(out / ("proxy" + std::to_string(i)));
      EXPECT_FALSE(got.empty());
      EXPECT_EQ(WithoutDisplayName(got), WithoutDisplayName(Slurp(file)));
    }
    const Dissected d = Dissect(pcap, proxyPort, "tcp.stream==" + std::to_string(stream[i]));
    ASSERT_FALSE(d.requestOpcodes.empty()) << "tshark decoded nothing";
    const auto recs = ParseTraceFile(traced[i]);
    ASSERT_GE(recs.size(), 4u);
    EXPECT_EQ(recs[1].type, kRecClientSetup);
    EXPECT_EQ(recs[2].type, kRecServerSetup);
    const RecordKinds k = KindsOf(recs, tables);
    ExpectRecordsMatch(k, d, tables);
    if (clients[i].command.find("xev") != std::string::npos) {
      EXPECT_NE(std::find(k.events.begin(), k.events.end(), 6), k.events.end()) << "MotionNotify";
    }
    // The statistics record counts what the proxy delivered each way.
    alignas(4) TraceFileStatistics st;
    std::memcpy(&st, recs[0].payload.data(), sizeof st);
    EXPECT_EQ(+st.num_requests, static_cast<int32_t>(k.requests.size()));
    EXPECT_EQ(+st.server_bytes_written, PayloadBytes(pcap, stream[i], proxyPort, true));
    EXPECT_EQ(+st.client_bytes_written, PayloadBytes(pcap, stream[i], proxyPort, false));
  }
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
    EXPECT_TRUE(ChildrenOfClass(frame, "mdi_listen").empty());
    // The toolbar still offers Start Listen.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(GetDlgItem(frame, 2), 2019)));
    PostMessage(frame, WM_CLOSE, 0, 0);
    Pump(10);
  });
  run();
}

}  // namespace
}  // namespace pcv::tracer::testing
