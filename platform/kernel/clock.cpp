#include "platform/kernel/clock.h"

#include <time.h>

namespace pcv {

namespace {
uint64_t monotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
}  // namespace

Clock::Clock(bool virtualTime) : virtual_(virtualTime), realStartNs_(monotonicNs()) {}

uint64_t Clock::nowMs() const {
  if (virtual_) return virtualNow_;
  return (monotonicNs() - realStartNs_) / 1000000ull;
}

void Clock::advance(uint64_t ms) {
  if (virtual_) virtualNow_ += ms;
}

void Clock::advanceTo(uint64_t ms) {
  if (virtual_ && ms > virtualNow_) virtualNow_ = ms;
}

uint64_t Clock::at(uint64_t whenMs, Callback cb) {
  uint64_t id = nextId_++;
  timers_.emplace(whenMs, std::make_pair(id, std::move(cb)));
  byId_[id] = whenMs;
  return id;
}

bool Clock::cancel(uint64_t id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return false;
  auto range = timers_.equal_range(it->second);
  for (auto t = range.first; t != range.second; ++t) {
    if (t->second.first == id) {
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

int Clock::runDue() {
  int ran = 0;
  uint64_t now = nowMs();
  while (!timers_.empty() && timers_.begin()->first <= now) {
    auto node = timers_.extract(timers_.begin());
    byId_.erase(node.mapped().first);
    node.mapped().second();
    ++ran;
  }
  return ran;
}

}  // namespace pcv
