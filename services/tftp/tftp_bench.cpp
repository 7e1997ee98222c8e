// TFTP get and put of 1 MB and 10 MB files with tftp-hpa's client: against
// TFTPSVC in a PC (real time, Windows Sockets' stand-in), and against
// Debian's in.tftpd with the same client on the same files.  Both servers
// run through the whole benchmark and the client goes to each in turn, run
// by run, so that both meet the same load of the machine.  Each run is
// timed from the client's start to its end, best of three.  Prints MB/s of
// each, the machine's load before and after and, last, ratio = TFTPSVC /
// in.tftpd for the 10 MB get.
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

struct Server {
  int port;
  Figures figures;
  std::function<void()> settle;  // after each put
};

// The rounds of gets, then of puts, of every size, each run against every
// server in turn.  TFTPSVC reads port 69 again only when an upload's last
// time-out has passed: its settle waits for that.
void Measure(std::vector<Server*> servers, const fs::path& work, const Runner& run) {
  for (int round = 0; round < kRounds; ++round)
    for (int i = 0; i < 2; ++i)
      for (Server* s : servers) {
        const fs::path got = work / "got.bin";
        s->figures.get[i] = std::max(
            s->figures.get[i],
            Timed(Tftp(s->port, "get", got, "f" + std::to_string(i) + ".bin"), kSizes[i], run));
      }
  for (int round = 0; round < kRounds; ++round)
    for (int i = 0; i < 2; ++i)
      for (Server* s : servers) {
        const std::string n = std::to_string(i);
        s->figures.put[i] =
            std::max(s->figures.put[i],
                     Timed(Tftp(s->port, "put", work / ("f" + n + ".bin"), "up" + n + ".bin"),
                           kSizes[i], run));
        if (s->settle) s->settle();
      }
}

// in.tftpd's folder: the files to get, and the uploads' files made and
// writable by all, as in.tftpd asks of a file it overwrites.
fs::path TftpdFolder(const fs::path& top) {
  const fs::path dir = top / "tftpd";
  fs::create_directories(dir);
  for (int i = 0; i < 2; ++i) {
    MakeFile(dir / ("f" + std::to_string(i) + ".bin"), kSizes[i]);
    MakeFile(dir / ("up" + std::to_string(i) + ".bin"), 0);
    fs::permissions(dir / ("up" + std::to_string(i) + ".bin"), fs::perms::all);
  }
  fs::permissions(dir, fs::perms::all);
  return dir;
}

// A PC with TFTPSVC serving C:\TFTP; its client task runs the measurements
// against TFTPSVC and `tftpd` in turn.
void MeasureBoth(const fs::path& top, Server* tftpsvc, Server* tftpd) {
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
  std::ofstream(root / "C" / "WINDOWS" / "VOSTA.INI")
      << "[NVRAM]\nnet-network-software-type=WINSOCK\n";
  pcv::PcConfig config;
  config.root = root;
  config.virtualTime = false;
  config.settings["winsock.description"] = "Host Sockets 1.1";
  config.settings["winsock.port.69"] = std::to_string(tftpsvc->port);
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
    while (!pcv::services::testing::HostPortBound(tftpsvc->port, SOCK_DGRAM)) win16::Yield();
    const int idle = eventfd(0, EFD_CLOEXEC);
    tftpsvc->settle = [idle] { pcv::winsock::WaitForDescriptor(idle, POLLIN, 4000); };
    Measure({tftpsvc, tftpd}, work,
            [](const std::vector<std::string>& argv) { return RunOnHost(argv); });
    close(idle);
    pc.scheduler().stop();
    return 0;
  });
  pc.run();
}

std::string Load() {
  std::ifstream f("/proc/loadavg");
  std::string one, five;
  f >> one >> five;
  return one + " " + five;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/pcvbench-tftp-XXXXXX";
  const fs::path top = mkdtemp(tmpl);
  const std::string before = Load();
  Server tftpsvc{pcv::testing::FreePort(SOCK_DGRAM), {}, nullptr};
  Server tftpd{pcv::testing::FreePort(SOCK_DGRAM), {}, nullptr};
  {
    pcv::testing::HostProcess server({"in.tftpd", "-L", "-c", "-a",
                                      "127.0.0.1:" + std::to_string(tftpd.port), "-s",
                                      TftpdFolder(top).string()});
    pcv::testing::WaitForBound(tftpd.port, SOCK_DGRAM);
    MeasureBoth(top, &tftpsvc, &tftpd);
  }
  const Figures& ours = tftpsvc.figures;
  const Figures& theirs = tftpd.figures;
  fs::remove_all(top);
  const char* names[] = {"1 MB", "10 MB"};
  for (int i = 0; i < 2; ++i) {
    std::printf("get %-5s  tftpsvc %7.2f MB/s   in.tftpd %7.2f MB/s\n", names[i], ours.get[i], theirs.get[i]);
    std::printf("put %-5s  tftpsvc %7.2f MB/s   in.tftpd %7.2f MB/s\n", names[i], ours.put[i], theirs.put[i]);
  }
  std::printf("machine load (1 and 5 min): %s before, %s after, on %ld processors\n",
              before.c_str(), Load().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("put 10 MB: tftpsvc / in.tftpd %.2f\n",
              theirs.put[1] > 0 ? ours.put[1] / theirs.put[1] : 0);
  std::printf("goal ratio >= 0.8 (10 MB get)\n");
  std::printf("ratio=%.2f\n", theirs.get[1] > 0 ? ours.get[1] / theirs.get[1] : 0);
  return 0;
}
