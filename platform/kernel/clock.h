// The PC's clock: real time, or virtual time for tests.
//
// In virtual time the clock stands still while tasks run and jumps forward
// only when the scheduler finds every task idle (see scheduler.h), so waits
// of seconds and minutes cost no real time.  Timers are host-side callbacks
// run by the scheduler between task switches.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace pcv {

class Clock {
 public:
  using Callback = std::function<void()>;

  explicit Clock(bool virtualTime);

  bool isVirtual() const { return virtual_; }
  // Milliseconds since the PC started.
  uint64_t nowMs() const;
  // Milliseconds as GetTickCount gives them: since start plus the boot offset.
  uint32_t tickCount() const { return static_cast<uint32_t>(nowMs() + bootOffsetMs_); }
  void setBootOffset(uint64_t ms) { bootOffsetMs_ = ms; }

  // Virtual time only: moves the clock forward.
  void advance(uint64_t ms);
  void advanceTo(uint64_t ms);

  // One-shot timer at an absolute time in ms since start; returns its id.
  uint64_t at(uint64_t whenMs, Callback cb);
  uint64_t after(uint64_t delayMs, Callback cb) { return at(nowMs() + delayMs, std::move(cb)); }
  bool cancel(uint64_t id);
  // Earliest pending deadline, or UINT64_MAX.
  uint64_t nextDeadline() const;
  // Runs every timer whose time has come; returns how many ran.
  int runDue();

 private:
  bool virtual_;
  uint64_t virtualNow_ = 0;
  uint64_t realStartNs_ = 0;
  uint64_t bootOffsetMs_ = 0;
  uint64_t nextId_ = 1;
  std::multimap<uint64_t, std::pair<uint64_t, Callback>> timers_;
  std::map<uint64_t, uint64_t> byId_;  // id -> deadline
};

}  // namespace pcv
