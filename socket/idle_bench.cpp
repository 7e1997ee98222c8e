// What an idle PC costs: a booted PC whose tasks all wait, one in
// GetMessage, two in a blocking receive on a local socket, one in a blocking
// receive on a serial port (a pty whose far end stays quiet), for 10 s of
// real time; once headless and once with its screen shown in an X window on
// an Xvfb of its own.  Prints the process CPU seconds each run used and,
// last, ratio = the larger CPU seconds / wall seconds.
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/dos/program.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/pc/pc_folder.h"
#include "platform/user/user.h"
#include "socket/vostsock.h"
#include "tools/tracer/testing/x11_relay.h"

namespace {

namespace fs = std::filesystem;
namespace vk = pcv::vostsock;
using Clock = std::chrono::steady_clock;

constexpr double kSeconds = 10.0;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The build's module files, beside the benchmark's folder.
fs::path DistDir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "dist";
}

win16::INT LocalEndpoint(bool server) {
  win16::LoadLibrary("VOSTSOCK.DLL");
  vk::VKDATA d{};
  vk::VKSTARTUP(2, "NONET", nullptr, &d);
  win16::INT s = vk::VKSOCKET(vk::VKAF_LOCAL, vk::VKSOCK_STREAM, 0);
  vk::SOCKADDR_LOCAL a{};
  a.family = vk::VKAF_LOCAL;
  std::strcpy(a.name, "idle");
  if (!server) {
    vk::VKCONNECT(s, &a, sizeof a);
    return s;
  }
  vk::VKBIND(s, &a, sizeof a);
  vk::VKLISTEN(s, 5);
  return vk::VKACCEPT(s, nullptr, nullptr);
}

struct Run {
  double cpu = 0, wall = 0;
  int waiting = 0;  // tasks that reached their wait
};

// One booted PC, idle for kSeconds; `window` shows its screen.
Run IdlePc(bool window) {
  char tmpl[] = "/tmp/pcv-idle-XXXXXX";
  const fs::path root = mkdtemp(tmpl);
  const fs::path dir = root / "pc";
  pcv::CreateOptions options;
  options.distDir = DistDir();
  std::string error;
  Run r;
  if (!pcv::CreatePcFolder(dir, options, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return r;
  }
  for (const pcv::ModuleDef* def : {&vk::VostsockModule(), &vk::VkmainModule()}) {
    std::ofstream(dir / "C" / "WINDOWS" / def->fileName) << pcv::ModuleStubText(*def);
  }
  auto config = pcv::LoadPcFolder(dir, &error);
  if (!config) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return r;
  }
  int master = -1, far = -1;
  char slave[128];
  if (openpty(&master, &far, slave, nullptr, nullptr) != 0) return r;
  ::close(far);
  config->settings["COM1"] = slave;
  config->virtualTime = false;
  if (window) config->settings["display.window"] = "1";
  {
    pcv::Pc pc(*config);
    pcv::dos::RunBootPhase();
    pcv::kernel::SpawnTask("Messages", [&] {
      ++r.waiting;
      win16::MSG m;
      while (win16::GetMessage(&m, 0, 0, 0)) {
      }
      return 0;
    });
    for (bool server : {true, false}) {
      pcv::kernel::SpawnTask(server ? "Server" : "Client", [&, server] {
        win16::INT s = LocalEndpoint(server);
        ++r.waiting;
        char c;
        vk::VKRECV(s, &c, 1, 0);
        return 0;
      });
    }
    pcv::kernel::SpawnTask("Serial", [&] {
      win16::LoadLibrary("VOSTSOCK.DLL");
      vk::VKDATA d{};
      vk::VKSTARTUP(2, "NONET", nullptr, &d);
      win16::INT s = vk::VKOPEN("COM1", 0, 0);
      if (s < 0) std::fprintf(stderr, "COM1 did not open\n");
      ++r.waiting;
      char c;
      vk::VKRECV(s, &c, 1, 0);
      return 0;
    });
    // Settle: every task reaches its wait (and the window shows its first frame).
    auto settled = Clock::now() + std::chrono::milliseconds(500);
    pc.clock().after(500, [] {});
    pc.run([&] { return Clock::now() >= settled; });
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    pc.clock().after(static_cast<uint64_t>(kSeconds * 1000), [&] { pc.scheduler().stop(); });
    pc.run();
    r.cpu = CpuSeconds() - cpu0;
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    pc.scheduler().shutdown();
  }
  ::close(master);
  std::error_code ec;
  fs::remove_all(root, ec);
  return r;
}

}  // namespace

int main() {
  const Run headless = IdlePc(false);
  pcv::tracer::testing::Xvfb xvfb;
  if (!xvfb.Start()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  const std::string socket = xvfb.SocketPath();
  std::string display(":");
  display += socket.substr(socket.rfind('X') + 1);
  setenv("DISPLAY", display.c_str(), 1);
  const Run shown = IdlePc(true);
  std::printf("headless: %d tasks waiting, %.3f s CPU in %.2f s (%.2f%%)\n", headless.waiting,
              headless.cpu, headless.wall, 100 * headless.cpu / headless.wall);
  std::printf("--window on Xvfb %s: %d tasks waiting, %.3f s CPU in %.2f s (%.2f%%)\n",
              display.c_str(), shown.waiting, shown.cpu, shown.wall, 100 * shown.cpu / shown.wall);
  std::printf("limit: 0 s CPU (an idle PC needs none)\n");
  const double r = std::max(headless.cpu / headless.wall, shown.cpu / shown.wall);
  std::printf("ratio=%.4f\n", r);
  return headless.waiting == 4 && shown.waiting == 4 ? 0 : 1;
}
