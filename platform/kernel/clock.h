// The PC's clock: real time, or virtual time for tests.
//
// In virtual time the clock stands still while tasks run and jumps forward
// only when the scheduler finds every task idle (see scheduler.h), so waits
// of seconds and minutes cost no real time.  While host descriptors are
// watched it first gives them a short grace of real time to become ready.  Timers are host-side
// callbacks run by the scheduler between task switches.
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
  // The scheduler reads the host clock once per round of tasks; what is
  // stamped with the time (messages) takes that copy instead of a fresh read.
  // A coarse read (the kernel's last tick, never ahead of the fine clock) is
  // enough while tasks are busy.
  uint64_t refresh(bool coarse = false);
  uint64_t roundMs() const { return virtual_ ? virtualNow_ : roundMs_; }
  uint32_t roundTickCount() const { return static_cast<uint32_t>(roundMs() + bootOffsetMs_); }
  // Milliseconds as GetTickCount gives them: since start plus the boot offset.
  uint32_t tickCount() const { return static_cast<uint32_t>(nowMs() + bootOffsetMs_); }
  void setBootOffset(uint64_t ms) { bootOffsetMs_ = ms; }

  // Virtual time only: moves the clock forward.
  void advance(uint64_t ms);
  void advanceTo(uint64_t ms);

  // One-shot timer at an absolute time in ms since start; returns its id.
  // A background timer (the BIOS tick) runs when its time comes but is no
  // reason to wait: virtual time never jumps to it, and an idle PC whose
  // only timers are background ones is idle.
  uint64_t at(uint64_t whenMs, Callback cb, bool background = false);
  uint64_t after(uint64_t delayMs, Callback cb) { return at(nowMs() + delayMs, std::move(cb)); }
  bool cancel(uint64_t id);
  // Earliest pending deadline, or UINT64_MAX; the second leaves out
  // background timers.
  uint64_t nextDeadline() const;
  uint64_t nextWakeDeadline() const;
  // Runs every timer whose time has come by `now`; returns how many ran.
  int runDue(uint64_t now);
  int runDue() { return runDue(nowMs()); }

 private:
  bool virtual_;
  uint64_t virtualNow_ = 0;
  uint64_t roundMs_ = 0;
  uint64_t realStartNs_ = 0;
  uint64_t bootOffsetMs_ = 0;
  uint64_t nextId_ = 1;
  struct Timer {
    uint64_t id;
    Callback cb;
    bool background;
  };
  std::multimap<uint64_t, Timer> timers_;
  std::map<uint64_t, uint64_t> byId_;  // id -> deadline
};

}  // namespace pcv
