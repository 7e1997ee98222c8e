// The cost of a task switch: a Yield ping-pong between two tasks of one PC,
// against the round trip between two host threads over a pair of pipes.
// Both in real time.  Prints both round trips and, last, ratio = pipe / PC.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"

namespace {

using Clock = std::chrono::steady_clock;

double PcRoundTripNs(int rounds) {
  pcv::PcConfig config;
  config.virtualTime = false;
  pcv::Pc pc(config);
  bool done = false;
  Clock::time_point start, end;
  pcv::kernel::SpawnTask("ping", [&] {
    for (int i = 0; i < 1000; ++i) win16::Yield();  // warm up
    start = Clock::now();
    for (int i = 0; i < rounds; ++i) win16::Yield();
    end = Clock::now();
    done = true;
    return 0;
  });
  pcv::kernel::SpawnTask("pong", [&] {
    while (!done) win16::Yield();
    return 0;
  });
  pc.run();
  return std::chrono::duration<double, std::nano>(end - start).count() / rounds;
}

double PipeRoundTripNs(int rounds) {
  int there[2], back[2];
  if (pipe(there) != 0 || pipe(back) != 0) {
    std::perror("pipe");
    return 0;
  }
  std::thread echo([&] {
    char c;
    while (read(there[0], &c, 1) == 1) {
      if (write(back[1], &c, 1) != 1) break;
    }
  });
  char c = 'x';
  auto trip = [&] { return write(there[1], &c, 1) == 1 && read(back[0], &c, 1) == 1; };
  for (int i = 0; i < 1000; ++i) trip();
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) trip();
  auto end = Clock::now();
  close(there[1]);
  echo.join();
  close(there[0]);
  close(back[0]);
  close(back[1]);
  return std::chrono::duration<double, std::nano>(end - start).count() / rounds;
}

}  // namespace

int main() {
  double pcNs = PcRoundTripNs(500000);
  double pipeNs = PipeRoundTripNs(50000);
  std::printf("pc-yield-round-trip-ns=%.1f\n", pcNs);
  std::printf("pipe-round-trip-ns=%.1f\n", pipeNs);
  std::printf("ratio=%.2f\n", pcNs > 0 ? pipeNs / pcNs : 0.0);
  return 0;
}
