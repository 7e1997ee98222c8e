// xdpyinfo and xlsfonts against one Xvfb three ways, in one run: directly,
// through xtrace (its trace to a file), and through ZEBTRACE's socket proxy
// on a PC (its trace file on the PC's disk).  All three reach the Xvfb
// through the same loopback TCP forwarder; each client runs as one host
// process, best of three.  Prints each time and, last, ratio=R with
// R = xtrace time / proxy time over both clients.  No goal: the proxy's
// 512-byte buffers and 20-100 ms polling set its pace.
#include <arpa/inet.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "socket/vostsock.h"
#include "testsupport/host_peer.h"
#include "tools/tracer/testing/mdi_children.h"
#include "tools/tracer/testing/x11_relay.h"

namespace {

namespace vk = pcv::vostsock;
using Clock = std::chrono::steady_clock;
using pcv::testing::HostProcess;
using pcv::tracer::testing::DisplayClaim;
using pcv::tracer::testing::MdiChildren;
using namespace win16;

constexpr int kRounds = 3;
const std::vector<std::string> kClients = {"xdpyinfo", "xlsfonts"};

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Lets the PC run while `busy`, at most `seconds` when given.
template <class F>
void PumpWhile(F busy, int seconds = 0) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (busy() && (seconds == 0 || Clock::now() < deadline)) {
    Yield();
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    ::usleep(1000);
  }
}

// One client run by sh, its output dropped; the seconds it took.
double Run(const std::string& command) {
  const auto start = Clock::now();
  HostProcess({"sh", "-c", command + " >/dev/null 2>&1"}).wait();
  return Seconds(start, Clock::now());
}

}  // namespace

int main() {
  for (const char* tool : {"Xvfb", "socat", "xtrace", "xdpyinfo", "xlsfonts"}) {
    if (pcv::tracer::testing::FindProgram(tool).empty()) {
      std::fprintf(stderr, "%s is not installed (scripts/debian-packages.txt)\n", tool);
      return 1;
    }
  }
  pcv::tracer::testing::Xvfb xvfb;
  if (!xvfb.Start()) return 1;
  const DisplayClaim serverClaim(64, 82), proxyClaim(40, 64), fakeClaim(82, 100);
  const int server = serverClaim.display(), proxy = proxyClaim.display(),
            fake = fakeClaim.display();
  if (server < 0 || proxy < 0 || fake < 0) return 1;
  HostProcess forward({"socat", "TCP4-LISTEN:" + std::to_string(6000 + server) +
                                    ",bind=127.0.0.1,reuseaddr,fork",
                       "UNIX-CONNECT:" + xvfb.SocketPath()});
  pcv::testing::WaitForBound(6000 + server);
  const std::string serverDisplay = "127.0.0.1:" + std::to_string(server);

  char tmpl[] = "/tmp/pcvbench-XXXXXX";
  const std::filesystem::path root = mkdtemp(tmpl);
  const std::filesystem::path windows = root / "C" / "WINDOWS";
  std::filesystem::create_directories(windows / "SYSTEM");
  std::filesystem::create_directories(root / "C" / "TRACES");
  for (const pcv::ModuleDef* def : {&vk::VostsockModule(), &vk::VkmainModule(),
                                    &pcv::winsock::WinsockModule(), pcv::FindModuleDef("ZEBTRACE")})
    std::ofstream(windows / def->fileName) << pcv::ModuleStubText(*def);
  std::ofstream(windows / "VOSTA.INI") << "[NVRAM]\nnet-network-software-type=WINSOCK\n";
  std::ofstream(windows / "ZEBTRACE.INI")
      << "[ZEBtrace]\nmessage-connect=0\nserver-ip=127.0.0.1\nserver-port=" << server
      << "\nclient-ip=127.0.0.1\nclient-port=" << proxy << "\nnetwork-type=WINSOCK\n";

  std::vector<double> direct(kClients.size(), 1e9), xtrace(kClients.size(), 1e9),
      viaProxy(kClients.size(), 1e9);
  const std::string xtraceOut = (root / "xtrace.out").string();
  for (int r = 0; r < kRounds; ++r) {
    for (size_t i = 0; i < kClients.size(); ++i) {
      direct[i] = std::min(direct[i], Run("DISPLAY=" + serverDisplay + " " + kClients[i]));
      xtrace[i] = std::min(xtrace[i], Run("xtrace -n -o " + xtraceOut + " -d " + serverDisplay +
                                          " -D :" + std::to_string(fake) + " -- " + kClients[i]));
    }
  }
  bool ok = true;
  {
    pcv::PcConfig config;
    config.root = root;
    config.virtualTime = false;
    pcv::Pc pc(config);
    pcv::kernel::SpawnTask("user", [&] {
      if (WinExec("ZEBTRACE", SW_SHOWNORMAL) <= 32) return ok = false, 1;
      HWND frame = FindWindow("KTR-ZEB-ZEBTrace", nullptr);
      SendMessage(frame, WM_COMMAND, 2019, 0);  // Start Listen
      const std::string display = "DISPLAY=127.0.0.1:" + std::to_string(proxy) + " ";
      for (int r = 0; r < kRounds; ++r) {
        for (size_t i = 0; i < kClients.size(); ++i) {
          const auto start = Clock::now();
          HostProcess client({"sh", "-c", display + kClients[i] + " >/dev/null 2>&1"});
          PumpWhile([&] { return !client.finished(); });
          if (client.status() != 0) {
            std::fprintf(stderr, "%s through the proxy: exit status %d\n", kClients[i].c_str(),
                         client.status());
            ok = false;
          }
          viaProxy[i] = std::min(viaProxy[i], Seconds(start, Clock::now()));
          // Once the proxy has seen the end, the trace stays in its listing:
          // closed, so that the next client gets a slot.
          PumpWhile([&] { return !MdiChildren(frame, "mdi_connect").empty(); }, 10);
          for (HWND w : MdiChildren(frame, "mdi_listing")) SendMessage(w, WM_CLOSE, 0, 0);
        }
      }
      PostMessage(frame, WM_CLOSE, 0, 0);
      return 0;
    });
    pc.run();
  }
  std::filesystem::remove_all(root);
  if (!ok) {
    std::fprintf(stderr, "a client failed through the proxy\n");
    return 1;
  }
  double xtraceTotal = 0, proxyTotal = 0;
  for (size_t i = 0; i < kClients.size(); ++i) {
    std::printf("%-9s direct %8.3f s   xtrace %8.3f s   proxy %8.3f s   (best of %d)\n",
                kClients[i].c_str(), direct[i], xtrace[i], viaProxy[i], kRounds);
    xtraceTotal += xtrace[i];
    proxyTotal += viaProxy[i];
  }
  std::printf("limit: the proxy moves at most 512 bytes each way per poll, polls 20-100 ms apart\n");
  std::printf("ratio=%.4f\n", proxyTotal > 0 ? xtraceTotal / proxyTotal : 0);
  return 0;
}
