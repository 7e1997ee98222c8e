#include "platform/kernel/clock.h"

#include <time.h>

namespace pcv {

namespace {
uint64_t monotonicNs(clockid_t id = CLOCK_MONOTONIC) {
  timespec ts;
  clock_gettime(id, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
}  // namespace

Clock::Clock(bool virtualTime) : virtual_(virtualTime), realStartNs_(monotonicNs()) {}

uint64_t Clock::nowMs() const {
  if (virtual_) return virtualNow_;
  return (monotonicNs() - realStartNs_) / 1000000ull;
}

uint64_t Clock::refresh(bool coarse) {
  if (virtual_) return roundMs_ = virtualNow_;
  const uint64_t ns = monotonicNs(coarse ? CLOCK_MONOTONIC_COARSE : CLOCK_MONOTONIC);
  const uint64_t ms = ns > realStartNs_ ? (ns - realStartNs_) / 1000000ull : 0;
  // The copy never goes back (a coarse read may trail an earlier fine one).
  if (ms > roundMs_) roundMs_ = ms;
  return roundMs_;
}

void Clock::advance(uint64_t ms) {
  if (virtual_) virtualNow_ += ms;
}

void Clock::advanceTo(uint64_t ms) {
  if (virtual_ && ms > virtualNow_) virtualNow_ = ms;
}

uint64_t Clock::at(uint64_t whenMs, Callback cb, bool background) {
  uint64_t id = nextId_++;
  timers_.emplace(whenMs, Timer{id, std::move(cb), background});
  byId_[id] = whenMs;
  return id;
}

bool Clock::cancel(uint64_t id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return false;
  auto range = timers_.equal_range(it->second);
  for (auto t = range.first; t != range.second; ++t) {
    if (t->second.id == id) {
      timers_.erase(t);
      break;
    }
  }
  byId_.erase(it);
  return true;
}

uint64_t Clock::nextDeadline() const {
  return timers_.empty() ? UINT64_MAX : timers_.begin()->first;
}

uint64_t Clock::nextWakeDeadline() const {
  for (auto& [when, t] : timers_) {
    if (!t.background) return when;
  }
  return UINT64_MAX;
}

int Clock::runDue(uint64_t now) {
  int ran = 0;
  if (virtual_) now = virtualNow_;
  while (!timers_.empty() && timers_.begin()->first <= now) {
    auto node = timers_.extract(timers_.begin());
    byId_.erase(node.mapped().id);
    node.mapped().cb();
    ++ran;
  }
  return ran;
}

}  // namespace pcv
