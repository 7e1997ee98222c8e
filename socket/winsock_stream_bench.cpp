// TCP over loopback from a PC task through the socket library and
// WINSOCK.DLL, 1024-byte writes, into a socat sink; beside it the same
// bytes in 1024-byte writes from a socat sender process into the same kind
// of sink.  Each side is timed from its first write until the sink has
// read everything and ended.  Prints MB/s of each (best of three) and,
// last, ratio = PC / host.
#include <arpa/inet.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/winsock/winsock.h"
#include "platform/winsock/winsock_module.h"
#include "socket/vostsock.h"
#include "testsupport/host_peer.h"

namespace {

namespace vk = pcv::vostsock;
using Clock = std::chrono::steady_clock;
using pcv::testing::FreePort;
using pcv::testing::HostProcess;

constexpr size_t kTotal = 64u << 20;
constexpr size_t kChunk = 1024;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::unique_ptr<HostProcess> Sink(int port) {
  return std::make_unique<HostProcess>(std::vector<std::string>{
      "socat", "-u", "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", "OPEN:/dev/null"});
}

double PcStream() {
  char tmpl[] = "/tmp/pcvbench-XXXXXX";
  std::filesystem::path root = mkdtemp(tmpl);
  std::filesystem::create_directories(root / "C" / "WINDOWS" / "SYSTEM");
  for (const pcv::ModuleDef* def :
       {&vk::VostsockModule(), &vk::VkmainModule(), &pcv::winsock::WinsockModule()}) {
    std::ofstream(root / "C" / "WINDOWS" / def->fileName) << pcv::ModuleStubText(*def);
  }
  std::ofstream(root / "C" / "WINDOWS" / "VOSTA.INI") << "[NVRAM]\nnet-network-software-type=WINSOCK\n";
  double seconds = 0;
  {
    pcv::PcConfig config;
    config.root = root;
    config.virtualTime = false;
    config.settings["winsock.description"] = "KTR TCP/IP";
    pcv::Pc pc(config);
    int port = FreePort();
    auto sink = Sink(port);
    pcv::testing::WaitForBound(port);
    Clock::time_point start;
    bool ok = false;
    pcv::kernel::SpawnTask("writer", [&] {
      win16::LoadLibrary("VOSTSOCK.DLL");
      vk::VKDATA d{};
      vk::VKSTARTUP(2, "WINSOCK", nullptr, &d);
      win16::INT s = vk::VKSOCKET(vk::VKAF_INET, vk::VKSOCK_STREAM, 0);
      pcv::winsock::SOCKADDR_IN a{};
      a.sin_family = vk::VKAF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr = htonl(INADDR_LOOPBACK);
      if (vk::VKCONNECT(s, &a, sizeof a) != 0) return 1;
      std::vector<char> data(kChunk, 'x');
      start = Clock::now();
      for (size_t sent = 0; sent < kTotal;) {
        win16::INT w = vk::VKSEND(s, data.data(), static_cast<win16::INT>(kChunk), 0);
        if (w <= 0) return 1;
        sent += static_cast<size_t>(w);
      }
      vk::VKCLOSESOCKET(s);
      vk::VKCLEANUP();
      ok = true;
      return 0;
    });
    pc.run();
    sink->wait();
    seconds = ok ? Seconds(start, Clock::now()) : 0;
  }
  std::filesystem::remove_all(root);
  return seconds > 0 ? kTotal / seconds / 1e6 : 0;
}

double HostStream() {
  char tmpl[] = "/tmp/pcvbench-XXXXXX";
  std::filesystem::path dir = mkdtemp(tmpl);
  std::filesystem::path file = dir / "data";
  {
    std::ofstream f(file, std::ios::binary);
    std::vector<char> block(1 << 20, 'x');
    for (size_t n = 0; n < kTotal; n += block.size()) f.write(block.data(), block.size());
  }
  int port = FreePort();
  auto sink = Sink(port);
  pcv::testing::WaitForBound(port);
  Clock::time_point start = Clock::now();
  HostProcess sender({"socat", "-b", std::to_string(kChunk), "-u", "OPEN:" + file.string(),
                      "TCP4:127.0.0.1:" + std::to_string(port)});
  sender.wait();
  sink->wait();
  double seconds = Seconds(start, Clock::now());
  std::filesystem::remove_all(dir);
  return kTotal / seconds / 1e6;
}

}  // namespace

int main() {
  double pc = 0, host = 0;
  for (int i = 0; i < 3; ++i) {
    pc = std::max(pc, PcStream());
    host = std::max(host, HostStream());
  }
  std::printf("pc_task_via_winsock  %8.1f MB/s  (64 MB, 1024-byte writes)\n", pc);
  std::printf("host_socat_to_socat  %8.1f MB/s  (64 MB, 1024-byte writes)\n", host);
  std::printf("goal ratio >= 0.8\n");
  std::printf("ratio=%.2f\n", host > 0 ? pc / host : 0);
  return 0;
}
