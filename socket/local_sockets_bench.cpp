// Local-socket streaming between two tasks of one PC, through VKSEND/VKRECV
// and through the client library's send/recv, beside a host AF_UNIX
// socketpair streaming the same bytes with the same write sizes between two
// threads.  Then the CPU an idle PC uses while its tasks wait in blocking
// calls.  Prints MB/s for each (best of three runs) and, last, ratio = PC /
// socketpair with 1024-byte writes.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "socket/client/sockclient.h"
#include "socket/vostsock.h"

namespace {

namespace vk = pcv::vostsock;
namespace sc = pcv::sockclient;
using Clock = std::chrono::steady_clock;

constexpr size_t kTotal = 64u << 20;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// A PC in a temporary folder with the library on its disk.
struct TempPc {
  std::filesystem::path root;
  std::unique_ptr<pcv::Pc> pc;
  TempPc() {
    char tmpl[] = "/tmp/pcvbench-XXXXXX";
    root = mkdtemp(tmpl);
    std::filesystem::create_directories(root / "C" / "WINDOWS" / "SYSTEM");
    for (const pcv::ModuleDef* def : {&vk::VostsockModule(), &vk::VkmainModule()}) {
      std::ofstream(root / "C" / "WINDOWS" / def->fileName) << pcv::ModuleStubText(*def);
    }
    pcv::PcConfig config;
    config.root = root;
    config.virtualTime = false;
    pc = std::make_unique<pcv::Pc>(config);
  }
  ~TempPc() {
    pc.reset();
    std::filesystem::remove_all(root);
  }
};

vk::SOCKADDR_LOCAL Address() {
  vk::SOCKADDR_LOCAL a{};
  a.family = vk::VKAF_LOCAL;
  std::strcpy(a.name, "bench");
  return a;
}

// Registers the calling task and gives it a local socket: the accepted end
// of a connection through "bench", or the connecting end.
win16::INT Endpoint(bool server) {
  win16::LoadLibrary("VOSTSOCK.DLL");
  vk::VKDATA d{};
  vk::VKSTARTUP(2, "NONET", nullptr, &d);
  win16::INT s = vk::VKSOCKET(vk::VKAF_LOCAL, vk::VKSOCK_STREAM, 0);
  vk::SOCKADDR_LOCAL a = Address();
  if (!server) {
    vk::VKCONNECT(s, &a, sizeof a);
    return s;
  }
  vk::VKBIND(s, &a, sizeof a);
  vk::VKLISTEN(s, 5);
  return vk::VKACCEPT(s, nullptr, nullptr);
}

// Streams kTotal bytes in writes of `chunk` bytes from one task to another.
double PcStream(size_t chunk, bool client) {
  TempPc t;
  Clock::time_point start, end;
  size_t received = 0;
  pcv::kernel::SpawnTask("reader", [&] {
    win16::INT n = Endpoint(true);
    std::vector<char> buf(16384);
    for (;;) {
      int r = client ? sc::recv(n, buf.data(), 16384, 0) : vk::VKRECV(n, buf.data(), 16384, 0);
      if (r <= 0) break;
      received += static_cast<size_t>(r);
    }
    end = Clock::now();
    vk::VKCLEANUP();
    return 0;
  });
  pcv::kernel::SpawnTask("writer", [&] {
    win16::INT c = Endpoint(false);
    std::vector<char> data(chunk, 'x');
    start = Clock::now();
    for (size_t sent = 0; sent < kTotal;) {
      if (client) {
        int w = sc::send(c, data.data(), static_cast<int>(chunk), 0);
        if (w <= 0) break;
        sent += static_cast<size_t>(w);
      } else {
        // A send takes at most what the peer's buffer has room for.
        size_t off = 0;
        while (off < chunk) {
          int w = vk::VKSEND(c, data.data() + off, static_cast<win16::INT>(chunk - off), 0);
          if (w <= 0) return 1;
          off += static_cast<size_t>(w);
        }
        sent += chunk;
      }
    }
    vk::VKCLOSESOCKET(c);
    vk::VKCLEANUP();
    return 0;
  });
  t.pc->run();
  if (received != kTotal) {
    // A short stream is a failed run, not a figure.
    std::fprintf(stderr, "PC stream short: the reader got %zu of %zu bytes\n", received, kTotal);
    std::exit(1);
  }
  return kTotal / 1048576.0 / Seconds(start, end);
}

double SocketpairStream(size_t chunk) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  Clock::time_point start = Clock::now(), end;
  std::thread reader([&] {
    std::vector<char> buf(16384);
    size_t got = 0;
    while (got < kTotal) {
      ssize_t r = ::read(sv[1], buf.data(), buf.size());
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    end = Clock::now();
    if (got != kTotal) {
      std::fprintf(stderr, "socketpair stream short: the reader got %zu of %zu bytes\n", got,
                   kTotal);
      std::exit(1);
    }
  });
  std::vector<char> data(chunk, 'x');
  for (size_t sent = 0; sent < kTotal;) {
    ssize_t w = ::write(sv[0], data.data(), chunk);
    if (w <= 0) break;
    sent += static_cast<size_t>(w);
  }
  reader.join();
  ::close(sv[0]);
  ::close(sv[1]);
  return kTotal / 1048576.0 / Seconds(start, end);
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Two tasks wait in VKRECV for bytes that never come, for two seconds.
double IdleCpuPercent() {
  TempPc t;
  bool ready = false;
  pcv::kernel::SpawnTask("server", [&] {
    win16::INT n = Endpoint(true);
    ready = true;
    char c;
    vk::VKRECV(n, &c, 1, 0);
    return 0;
  });
  pcv::kernel::SpawnTask("client", [&] {
    win16::INT c = Endpoint(false);
    char x;
    vk::VKRECV(c, &x, 1, 0);
    return 0;
  });
  t.pc->run([&] { return ready; });
  double cpu0 = CpuSeconds();
  auto start = Clock::now();
  t.pc->run([&] { return Seconds(start, Clock::now()) >= 2.0; });
  double cpu = CpuSeconds() - cpu0;
  double wall = Seconds(start, Clock::now());
  t.pc->scheduler().shutdown();
  return 100.0 * cpu / wall;
}

}  // namespace

// The best of three runs: the host's other load only ever slows a run down.
double Best(const std::function<double()>& run) {
  double best = 0;
  for (int i = 0; i < 3; ++i) best = std::max(best, run());
  return best;
}

int main() {
  double pc1k = Best([] { return PcStream(1024, false); });
  double pc16k = Best([] { return PcStream(16384, false); });
  double cl1k = Best([] { return PcStream(1024, true); });
  double cl16k = Best([] { return PcStream(16384, true); });
  double sp1k = Best([] { return SocketpairStream(1024); });
  double sp16k = Best([] { return SocketpairStream(16384); });
  std::printf("VKSEND/VKRECV      1024-byte writes:  %8.1f MB/s\n", pc1k);
  std::printf("VKSEND/VKRECV      16384-byte writes: %8.1f MB/s\n", pc16k);
  std::printf("client send/recv   1024-byte writes:  %8.1f MB/s\n", cl1k);
  std::printf("client send/recv   16384-byte writes: %8.1f MB/s\n", cl16k);
  std::printf("AF_UNIX socketpair 1024-byte writes:  %8.1f MB/s\n", sp1k);
  std::printf("AF_UNIX socketpair 16384-byte writes: %8.1f MB/s\n", sp16k);
  std::printf("idle PC, two tasks blocked in VKRECV: %.2f%% CPU\n", IdleCpuPercent());
  std::printf("ratio=%.3f\n", sp1k > 0 ? pc1k / sp1k : 0.0);
  return 0;
}
