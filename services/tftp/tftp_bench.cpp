// TFTP get and put of 1 MB and 10 MB files with tftp-hpa's client: against
// TFTPSVC in a PC (real time, Windows Sockets' stand-in), and against
// Debian's in.tftpd with the same client on the same files.  Each side is
// timed from the client's start to its end, best of three.  Prints MB/s of
// each and, last, ratio = TFTPSVC / in.tftpd for the 10 MB get.
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/stubs/stubs.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "services/testing/host_run.h"
#include "services/tftp/tftpsvc.h"
#include "socket/state.h"
#include "testsupport/host_peer.h"
#include "ui/config/conflib.h"
#include "xserver/xktr.h"

namespace {

namespace fs = std::filesystem;
namespace vk = pcv::vostsock;
using Clock = std::chrono::steady_clock;
using pcv::services::testing::RunOnHost;

constexpr size_t kSizes[] = {1u << 20, 10u << 20};
constexpr int kRounds = 3;

struct Figures {
  double get[2] = {}, put[2] = {};  // MB/s per size, best of the rounds
};

void MakeFile(const fs::path& p, size_t n) {
  std::string bytes(n, 0);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  std::ofstream(p, std::ios::binary) << bytes;
}

using Runner = std::function<pcv::services::testing::HostResult(const std::vector<std::string>&)>;

// One client run: MB/s of `bytes`, or 0 when the client said anything (an error).
double Timed(const std::vector<std::string>& argv, size_t bytes, const Runner& run) {
  const auto start = Clock::now();
  const auto r = run(argv);
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  if (r.status != 0 || !r.output.empty()) {
    std::fprintf(stderr, "client: %s\n", r.output.c_str());
    return 0;
  }
  return bytes / s / 1e6;
}

// tftp-hpa: "get REMOTE LOCAL", "put LOCAL REMOTE".
std::vector<std::string> Tftp(int port, const char* verb, const fs::path& local, const std::string& remote) {
  const bool get = verb == std::string("get");
  return {"tftp", "127.0.0.1", std::to_string(port), "-m", "octet", "-c", verb,
          get ? remote : local.string(), get ? local.string() : remote};
}

// The rounds of gets, then of puts, of every size against the server on
// `port`.  `settle` runs after each put: TFTPSVC reads port 69 again only
// when the upload's last time-out has passed.
void Measure(int port, const fs::path& work, Figures* f, const Runner& run, const std::function<void()>& settle) {
  for (int round = 0; round < kRounds; ++round)
    for (int i = 0; i < 2; ++i)
      f->get[i] = std::max(f->get[i], Timed(Tftp(port, "get", work / "got.bin", "f" + std::to_string(i) + ".bin"),
                                            kSizes[i], run));
  for (int round = 0; round < kRounds; ++round)
    for (int i = 0; i < 2; ++i) {
      const std::string n = std::to_string(i);
      f->put[i] = std::max(f->put[i], Timed(Tftp(port, "put", work / ("f" + n + ".bin"), "up" + n + ".bin"),
                                            kSizes[i], run));
      settle();
    }
}

Figures AgainstTftpsvc(const fs::path& top) {
  const fs::path root = top / "pc";
  fs::create_directories(root / "C" / "WINDOWS" / "SYSTEM");
  fs::create_directories(root / "C" / "TFTP");
  const fs::path work = top / "client";
  fs::create_directories(work);
  for (int i = 0; i < 2; ++i) {
    MakeFile(root / "C" / "TFTP" / ("F" + std::to_string(i) + ".BIN"), kSizes[i]);
    MakeFile(work / ("f" + std::to_string(i) + ".bin"), kSizes[i]);
  }
  for (const pcv::ModuleDef* def : {&vk::VostsockModule(), &vk::VkmainModule(), &pcv::winsock::WinsockModule(),
                                    &pcv::xktr::XktrModule(), &pcv::services::tftp::TftpsvcModule()})
    std::ofstream(root / "C" / "WINDOWS" / def->fileName) << pcv::ModuleStubText(*def);
  std::ofstream(root / "C" / "WINDOWS" / "SYSTEM" / pcv::stubs::Zeb3dModule().fileName)
      << pcv::ModuleStubText(pcv::stubs::Zeb3dModule());
  std::ofstream(root / "C" / "WINDOWS" / "VOSTA.INI") << "[NVRAM]\nnet-network-software-type=WINSOCK\n";
  const int port = pcv::testing::FreePort(SOCK_DGRAM);
  Figures f;
  pcv::PcConfig config;
  config.root = root;
  config.virtualTime = false;
  config.settings["winsock.description"] = "Host Sockets 1.1";
  config.settings["winsock.port.69"] = std::to_string(port);
  pcv::Pc pc(config);
  pcv::kernel::SpawnTask("xktr", [] { return static_cast<int>(pcv::xktr::VOSTASTARTUP("")); });
  pcv::kernel::SpawnTask("client", [&] {
    win16::LoadLibrary("VOSTSOCK.DLL");
    vk::VKDATA d{};
    vk::VKSTARTUP(2, "NONET", nullptr, &d);
    if (pcv::ui::OpenConfigService() != 0 ||
        pcv::ui::SetConfigString(pcv::services::tftp::kRootKey, "C:\\TFTP") != 0 ||
        pcv::ui::SetConfigBool(pcv::services::tftp::kOverwriteKey, 1) != 0 || pcv::ui::ApplyConfig() != 0) {
      std::fprintf(stderr, "the X server stand-in did not take the settings\n");
      pc.scheduler().stop();
      return 1;
    }
    win16::WinExec("TFTPSVC", win16::SW_SHOWMINIMIZED);
    while (!pcv::services::testing::HostPortBound(port, SOCK_DGRAM)) win16::Yield();
    const int idle = eventfd(0, EFD_CLOEXEC);
    Measure(
        port, work, &f, [](const std::vector<std::string>& argv) { return RunOnHost(argv); },
        [idle] { pcv::winsock::WaitForDescriptor(idle, POLLIN, 4000); });
    close(idle);
    pc.scheduler().stop();
    return 0;
  });
  pc.run();
  return f;
}

Figures AgainstTftpd(const fs::path& top) {
  const fs::path dir = top / "tftpd";
  const fs::path work = top / "client";
  fs::create_directories(dir);
  for (int i = 0; i < 2; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    MakeFile(dir / name, kSizes[i]);
    MakeFile(dir / ("up" + std::to_string(i) + ".bin"), 0);
    fs::permissions(dir / ("up" + std::to_string(i) + ".bin"), fs::perms::all);
  }
  fs::permissions(dir, fs::perms::all);
  const int port = pcv::testing::FreePort(SOCK_DGRAM);
  pcv::testing::HostProcess tftpd(
      {"in.tftpd", "-L", "-c", "-a", "127.0.0.1:" + std::to_string(port), "-s", dir.string()});
  pcv::testing::WaitForBound(port, SOCK_DGRAM);
  Figures f;
  Measure(
      port, work, &f,
      [](const std::vector<std::string>& argv) {
        pcv::testing::HostProcess p(argv);
        pcv::services::testing::HostResult r;
        r.status = p.wait();
        return r;
      },
      [] {});
  return f;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/pcvbench-tftp-XXXXXX";
  const fs::path top = mkdtemp(tmpl);
  const Figures ours = AgainstTftpsvc(top);
  const Figures theirs = AgainstTftpd(top);
  fs::remove_all(top);
  const char* names[] = {"1 MB", "10 MB"};
  for (int i = 0; i < 2; ++i) {
    std::printf("get %-5s  tftpsvc %7.2f MB/s   in.tftpd %7.2f MB/s\n", names[i], ours.get[i], theirs.get[i]);
    std::printf("put %-5s  tftpsvc %7.2f MB/s   in.tftpd %7.2f MB/s\n", names[i], ours.put[i], theirs.put[i]);
  }
  std::printf("goal ratio >= 0.8 (10 MB get)\n");
  std::printf("ratio=%.2f\n", theirs.get[1] > 0 ? ours.get[1] / theirs.get[1] : 0);
  return 0;
}
