// Stream throughput through the vendor-socket back ends (the HP ARPA DLL
// with 1024-byte requests; the DOS module with 512-byte chunks and XBUFFER
// 4 and 32), each writing into the same host sink on 127.0.0.1, beside
// socat writing the same bytes in 1024-byte blocks into that sink.  Prints
// MB/s per build (best of three) and, last, ratio = best back end / socat.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "netback/hparpa/hparpa.h"
#include "platform/dos/environment.h"
#include "platform/dos/program.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/vendor/wsockets.h"
#include "socket/vostsock.h"

extern char** environ;

namespace {

namespace vk = pcv::vostsock;
using Clock = std::chrono::steady_clock;
constexpr size_t kTotal = 32u << 20;

// A host sink: accepts one connection and reads it to its end; the time
// from the accept to the end.
struct Sink {
  int fd = -1;
  uint16_t port = 0;
  std::thread thread;
  std::atomic<size_t> bytes{0};
  double seconds = 0;
  Sink() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::listen(fd, 1);
    thread = std::thread([this] {
      int c = ::accept(fd, nullptr, nullptr);
      auto start = Clock::now();
      std::vector<char> buf(65536);
      ssize_t n;
      while ((n = ::recv(c, buf.data(), buf.size(), 0)) > 0) bytes += static_cast<size_t>(n);
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      ::close(c);
    });
  }
  double finish() {
    thread.join();
    ::close(fd);
    return bytes == kTotal && seconds > 0 ? kTotal / seconds / 1e6 : 0;
  }
};

double ThroughPc(const char* dosModule, const char* xbuffer, int chunk) {
  char tmpl[] = "/tmp/pcvbench-XXXXXX";
  std::filesystem::path root = mkdtemp(tmpl);
  std::filesystem::create_directories(root / "C" / "WINDOWS" / "SYSTEM");
  std::filesystem::create_directories(root / "C" / "NET");
  for (const pcv::ModuleDef* def : {&vk::VostsockModule(), &vk::VkmainModule(), &pcv::vendor::WsocketsHpModule(),
                                    &pcv::net::hparpa::HparpaDll()}) {
    std::ofstream(root / "C" / "WINDOWS" / def->fileName) << pcv::ModuleStubText(*def);
  }
  std::ofstream(root / "C" / "NET" / "NBHPARPA.EXE") << pcv::ModuleStubText(pcv::net::hparpa::HparpaExe());
  std::ofstream(root / "C" / "WINDOWS" / "VOSTA.INI") << "[NVRAM]\nnet-network-software-type=HPARPA\n";
  pcv::PcConfig config;
  config.root = root;
  config.virtualTime = false;
  double mbs = 0;
  {
    pcv::Pc pc(config);
    if (dosModule) {
      if (xbuffer) pcv::dos::SetEnv("XBUFFER", xbuffer);
      pcv::dos::RunDosProgram(std::string("C:\\NET\\") + dosModule);
    }
    Sink sink;
    pcv::kernel::SpawnTask("writer", [&] {
      win16::LoadLibrary("VOSTSOCK.DLL");
      vk::VKDATA d{};
      vk::VKSTARTUP(2, "HPARPA", nullptr, &d);
      win16::INT s = vk::VKSOCKET(vk::VKAF_INET, vk::VKSOCK_STREAM, 0);
      struct { win16::WORD f, p; win16::DWORD h; char z[8]; } a{2, htons(sink.port), htonl(INADDR_LOOPBACK), {}};
      if (vk::VKCONNECT(s, &a, sizeof a) != 0) return 1;
      std::vector<char> data(static_cast<size_t>(chunk), 'x');
      size_t sent = 0;
      while (sent < kTotal) {
        win16::INT n = vk::VKSEND(s, data.data(), static_cast<win16::INT>(std::min<size_t>(chunk, kTotal - sent)), 0);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      vk::VKCLOSESOCKET(s);
      vk::VKCLEANUP();
      return 0;
    });
    pc.run();
    mbs = sink.finish();
  }
  std::filesystem::remove_all(root);
  return mbs;
}

double ThroughSocat() {
  Sink sink;
  std::string from = "OPEN:/dev/zero,readbytes=" + std::to_string(kTotal);
  std::string to = "TCP:127.0.0.1:" + std::to_string(sink.port);
  std::vector<std::string> args = {"socat", "-u", "-b", "1024", from, to};
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "socat", nullptr, nullptr, argv.data(), environ) != 0) return 0;
  ::waitpid(pid, nullptr, 0);
  return sink.finish();
}

template <class F>
double Best(F f) {
  double best = 0;
  for (int i = 0; i < 3; ++i) best = std::max(best, f());
  return best;
}

}  // namespace

int main() {
  double dll = Best([] { return ThroughPc(nullptr, nullptr, 1024); });
  double dos4 = Best([] { return ThroughPc("NBHPARPA.EXE", "4", 4096); });
  double dos32 = Best([] { return ThroughPc("NBHPARPA.EXE", "32", 32768 - 1); });
  double socat = Best(ThroughSocat);
  std::printf("nbhparpa.dll, 1024-byte requests:          %8.1f MB/s\n", dll);
  std::printf("nbhparpa.exe, XBUFFER 4, 512-byte chunks:  %8.1f MB/s\n", dos4);
  std::printf("nbhparpa.exe, XBUFFER 32, 512-byte chunks: %8.1f MB/s\n", dos32);
  std::printf("socat, 1024-byte blocks:                   %8.1f MB/s\n", socat);
  double best = std::max({dll, dos4, dos32});
  std::printf("goal: ratio >= 0.5\n");
  std::printf("ratio=%.3f\n", socat > 0 ? best / socat : 0.0);
  return 0;
}
