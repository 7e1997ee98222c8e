// Posted-message round trips between two tasks (PostAppMessage, GetMessage,
// the reply posted back), and cross-task SendMessage calls, against a
// ping-pong between two host threads over a mutex and condition variable,
// both threads pinned to one CPU (a wake-up across cores on a virtual
// machine would measure the hypervisor).  The PC runs its default real-time
// clock; both sides warm up first.  Last: ratio = PC posted round trips per
// second / host round trips per second.
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"

namespace {

using namespace win16;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

constexpr int kWarmUp = 10000;

double PostedRoundTrips(int n) {
  pcv::PcConfig config;
  pcv::Pc pc(config);
  HTASK echo = 0;
  echo = pcv::kernel::SpawnTask("Echo", [] {
    MSG m;
    while (GetMessage(&m, 0, 0, 0))
      PostAppMessage(static_cast<HTASK>(m.wParam), WM_USER + 1, 0, m.lParam);
    return 0;
  });
  Clock::time_point t0, t1;
  pcv::kernel::SpawnTask("Pinger", [&] {
    MSG m;
    auto trip = [&](int i) {
      PostAppMessage(echo, WM_USER, GetCurrentTask(), i);
      GetMessage(&m, 0, 0, 0);
    };
    for (int i = 0; i < kWarmUp; ++i) trip(i);
    t0 = Clock::now();
    for (int i = 0; i < n; ++i) trip(i);
    t1 = Clock::now();
    PostAppMessage(echo, WM_QUIT, 0, 0);
    return 0;
  });
  pc.run();
  return n / Seconds(t0, t1);
}

LRESULT Answer(HWND h, UINT m, WPARAM w, LPARAM l) {
  return m == WM_USER ? l + 1 : DefWindowProc(h, m, w, l);
}

double SentCalls(int n) {
  pcv::PcConfig config;
  pcv::Pc pc(config);
  HWND target = 0;
  pcv::kernel::SpawnTask("Server", [&] {
    WNDCLASS wc{};
    wc.lpfnWndProc = Answer;
    wc.lpszClassName = "ANSWER";
    RegisterClass(&wc);
    target = CreateWindow("ANSWER", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
    return 0;
  });
  Clock::time_point t0, t1;
  HTASK server = 0;
  pcv::kernel::SpawnTask("Caller", [&] {
    while (!target) Yield();
    server = GetWindowTask(target);
    for (int i = 0; i < kWarmUp; ++i) SendMessage(target, WM_USER, 0, i);
    t0 = Clock::now();
    for (int i = 0; i < n; ++i) SendMessage(target, WM_USER, 0, i);
    t1 = Clock::now();
    PostAppMessage(server, WM_QUIT, 0, 0);
    return 0;
  });
  pc.run();
  return n / Seconds(t0, t1);
}

void PinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

double HostPingPong(int n) {
  std::mutex mu;
  std::condition_variable cv;
  int turn = 0;  // 0: ping's turn, 1: pong's
  const int cpu = sched_getcpu();
  PinTo(cpu);
  std::thread pong([&] {
    PinTo(cpu);
    for (int i = 0; i < n + kWarmUp; ++i) {
      std::unique_lock<std::mutex> lock(mu);
      cv.wait(lock, [&] { return turn == 1; });
      turn = 0;
      cv.notify_all();
    }
  });
  auto trip = [&] {
    std::unique_lock<std::mutex> lock(mu);
    turn = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return turn == 0; });
  };
  for (int i = 0; i < kWarmUp; ++i) trip();
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) trip();
  auto t1 = Clock::now();
  pong.join();
  return n / Seconds(t0, t1);
}

}  // namespace

int main() {
  const int n = 200000;
  double posted = PostedRoundTrips(n);
  double sent = SentCalls(n);
  double host = HostPingPong(n);
  std::printf("posted round trips per second: %.0f (%.0f messages per second)\n", posted,
              2 * posted);
  std::printf("cross-task SendMessage calls per second: %.0f\n", sent);
  std::printf("host thread ping-pong round trips per second: %.0f (two threads on one CPU)\n",
              host);
  std::printf("ratio=%.2f\n", posted / host);
  return 0;
}
