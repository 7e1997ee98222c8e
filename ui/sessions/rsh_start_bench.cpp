// An rsh command started from a PC task (StartCommand over the socket
// library and WINSOCK.DLL) beside Debian's rsh client, both against the
// same in.rshd on 127.0.0.1 started the inetd way, each printing 4 KB.
// Each side is timed from the start until the first byte of the command's
// output, and until its end.  Prints the medians of each and, last,
// ratio = host rsh time / PC time (to the end of the output).
#include <arpa/inet.h>
#include <poll.h>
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
#include "platform/winsock/winsock_module.h"
#include "socket/client/sockclient.h"
#include "socket/vostsock.h"
#include "ui/sessions/command_start.h"
#include "ui/sessions/testing/rshd_peer.h"

namespace {

namespace vk = pcv::vostsock;
namespace sc = pcv::sockclient;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 15;
constexpr size_t kOutput = 4096;
const std::string kCommand = "head -c 4096 /dev/zero | tr '\\0' x";

struct Times {
  double first = 0, all = 0;  // seconds
};

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// kRuns starts in one PC; the output is read off the answer channel.
std::vector<Times> PcStarts() {
  char tmpl[] = "/tmp/pcvbench-XXXXXX";
  std::filesystem::path root = mkdtemp(tmpl);
  std::filesystem::create_directories(root / "C" / "WINDOWS" / "SYSTEM");
  for (const pcv::ModuleDef* def :
       {&vk::VostsockModule(), &vk::VkmainModule(), &pcv::winsock::WinsockModule()}) {
    std::ofstream(root / "C" / "WINDOWS" / def->fileName) << pcv::ModuleStubText(*def);
  }
  std::ofstream(root / "C" / "WINDOWS" / "VOSTA.INI") << "[NVRAM]\nnet-network-software-type=WINSOCK\n";
  std::vector<Times> times;
  {
    pcv::PcConfig config;
    config.root = root;
    config.virtualTime = false;
    pcv::Pc pc(config);
    pcv::kernel::SpawnTask("starter", [&] {
      win16::LoadLibrary("VOSTSOCK.DLL");
      vk::VKDATA d{};
      vk::VKSTARTUP(2, "WINSOCK", nullptr, &d);
      for (int run = 0; run < kRuns; ++run) {
        Times t;
        const Clock::time_point start = Clock::now();
        if (pcv::ui::StartCommand(pcv::ui::CMD_RSH, "127.0.0.1", pcv::ui::testing::kRshUser,
                                  pcv::ui::testing::kRshUser, kCommand.c_str()) != 1)
          return 1;
        const int s = pcv::ui::CommandAnswerSocket();
        size_t got = 0;
        char buf[1024];
        for (;;) {
          vk::SocketSet r;
          r.add(s);
          if (sc::select(128, &r, nullptr, nullptr, nullptr) < 0) return 1;
          const int n = sc::read(s, buf, sizeof buf);
          if (n < 0 && sc::sockerrno() == vk::WSAEWOULDBLOCK) continue;
          if (n <= 0) break;
          if (got == 0) t.first = Seconds(start, Clock::now());
          got += static_cast<size_t>(n);
        }
        t.all = Seconds(start, Clock::now());
        pcv::ui::CollectCommandResponse(pcv::ui::COLLECT_CLOSE);
        if (got != kOutput) return 1;
        times.push_back(t);
      }
      vk::VKCLEANUP();
      return 0;
    });
    pc.run();
  }
  std::filesystem::remove_all(root);
  return times;
}

// Debian's rsh client, one process per start, its output read from a pipe.
std::vector<Times> HostStarts() {
  std::vector<Times> times;
  for (int run = 0; run < kRuns; ++run) {
    int out[2];
    if (::pipe(out) != 0) break;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> argv = {"rsh", "-l", pcv::ui::testing::kRshUser, "127.0.0.1", kCommand};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    Times t;
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    const bool spawned = posix_spawnp(&pid, "rsh", &actions, nullptr, args.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    size_t got = 0;
    char buf[1024];
    ssize_t n;
    while (spawned && (n = ::read(out[0], buf, sizeof buf)) > 0) {
      if (got == 0) t.first = Seconds(start, Clock::now());
      got += static_cast<size_t>(n);
    }
    t.all = Seconds(start, Clock::now());
    ::close(out[0]);
    if (spawned) ::waitpid(pid, nullptr, 0);
    if (got != kOutput) break;
    times.push_back(t);
  }
  return times;
}

}  // namespace

int main() {
  pcv::ui::testing::RshdPeer rshd;
  if (!rshd.whyNot().empty()) {
    std::fprintf(stderr, "rsh-start: %s\n", rshd.whyNot().c_str());
    return 1;
  }
  const std::vector<Times> pc = PcStarts(), host = HostStarts();
  if (pc.size() != kRuns || host.size() != kRuns) {
    std::fprintf(stderr, "rsh-start: a start failed (pc %zu, host %zu of %d)\n", pc.size(),
                 host.size(), kRuns);
    return 1;
  }
  auto first = [](const std::vector<Times>& v) {
    std::vector<double> s;
    for (const Times& t : v) s.push_back(t.first);
    return Median(s);
  };
  auto all = [](const std::vector<Times>& v) {
    std::vector<double> s;
    for (const Times& t : v) s.push_back(t.all);
    return Median(s);
  };
  std::printf("pc_startcommand_rsh  first byte %7.2f ms  4 KB done %7.2f ms  (median of %d)\n",
              first(pc) * 1e3, all(pc) * 1e3, kRuns);
  std::printf("host_debian_rsh      first byte %7.2f ms  4 KB done %7.2f ms  (median of %d)\n",
              first(host) * 1e3, all(host) * 1e3, kRuns);
  std::printf("ratio first byte %.2f\n", first(pc) > 0 ? first(host) / first(pc) : 0);
  std::printf("goal ratio >= 0.5\n");
  std::printf("ratio=%.2f\n", all(pc) > 0 ? all(host) / all(pc) : 0);
  return 0;
}
