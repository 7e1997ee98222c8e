// The cost of a task switch: a Yield ping-pong between two tasks of one PC
// in real time, against its limit in the same binary: two bare fibers
// (Boost.Context, as the scheduler uses) taking turns through a third, the
// scheduler's place, so four jumps per round trip as for the PC.  The round
// trip between two host threads over a pair of pipes, both pinned to one
// CPU, is printed beside them.  Last: ratio = bare round trip / PC round trip.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"

namespace {

namespace ctx = boost::context;
using Clock = std::chrono::steady_clock;

double Ns(Clock::time_point a, Clock::time_point b, int rounds) {
  return std::chrono::duration<double, std::nano>(b - a).count() / rounds;
}

double PcRoundTripNs(int rounds) {
  pcv::PcConfig config;
  config.virtualTime = false;
  pcv::Pc pc(config);
  bool done = false;
  Clock::time_point start, end;
  pcv::kernel::SpawnTask("ping", [&] {
    for (int i = 0; i < 10000; ++i) win16::Yield();  // warm up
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
  return Ns(start, end, rounds);
}

// Two fibers that each jump back to the scheduler's context; the scheduler
// resumes them in turn.  One round trip: ping -> sched -> pong -> sched -> ping.
double BareRoundTripNs(int rounds) {
  ctx::fiber sched;
  bool done = false;
  auto body = [&](ctx::fiber&& s) {
    sched = std::move(s);
    while (!done) sched = std::move(sched).resume();
    return std::move(sched);
  };
  ctx::fiber ping(std::allocator_arg, ctx::protected_fixedsize_stack(1 << 20), body);
  ctx::fiber pong(std::allocator_arg, ctx::protected_fixedsize_stack(1 << 20), body);
  auto round = [&] {
    ping = std::move(ping).resume();
    pong = std::move(pong).resume();
  };
  for (int i = 0; i < 10000; ++i) round();
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) round();
  auto end = Clock::now();
  done = true;
  ping = std::move(ping).resume();
  pong = std::move(pong).resume();
  return Ns(start, end, rounds);
}

// Both threads on the CPU the benchmark started on: a wake-up across cores
// on a virtual machine would measure the hypervisor, not the pipes.
void PinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

double PipeRoundTripNs(int rounds) {
  int there[2], back[2];
  if (pipe(there) != 0 || pipe(back) != 0) {
    std::perror("pipe");
    return 0;
  }
  const int cpu = sched_getcpu();
  PinTo(cpu);
  std::thread echo([&] {
    PinTo(cpu);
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
  cpu_set_t all;
  CPU_ZERO(&all);
  for (int i = 0; i < CPU_SETSIZE; ++i) CPU_SET(i, &all);
  pthread_setaffinity_np(pthread_self(), sizeof all, &all);
  return Ns(start, end, rounds);
}

}  // namespace

int main() {
  double pcNs = PcRoundTripNs(2000000);
  double bareNs = BareRoundTripNs(2000000);
  double pipeNs = PipeRoundTripNs(100000);
  std::printf("pc-yield-round-trip-ns=%.1f\n", pcNs);
  std::printf("bare-fiber-round-trip-ns=%.1f (limit: four jumps through a scheduler context)\n",
              bareNs);
  std::printf("pipe-round-trip-ns=%.1f (two threads pinned to one CPU)\n", pipeNs);
  std::printf("ratio=%.2f\n", pcNs > 0 ? bareNs / pcNs : 0.0);
  return 0;
}
