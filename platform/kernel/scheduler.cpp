#include "platform/kernel/scheduler.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <cstdio>
#include <ctime>
#include <exception>

#include "platform/kernel/fault.h"

// The switch annotations are in scheduler.h; freed stacks are unpoisoned here.
#if defined(PCV_ASAN)
#include <sanitizer/asan_interface.h>
#define PCV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define PCV_UNPOISON(p, n) ((void)0)
#endif

namespace pcv {

namespace ctx = boost::context;

namespace {

constexpr size_t kStackSize = 1024 * 1024;
// Rounds of Yields that may pass from task to task without the scheduler.
constexpr size_t kDirectRounds = 32;

uint64_t monotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// Thrown by exitCurrent() to unwind the task's own frames before it ends.
struct TaskExitUnwind {
  int code;
};

// Remembers the stack it hands out, for the sanitizer's switch annotations.
struct RecordingStack {
  ctx::protected_fixedsize_stack inner{kStackSize};
  Task* task;
  const void** bottom;
  size_t* size;
  ctx::stack_context allocate() {
    ctx::stack_context sc = inner.allocate();
    *bottom = static_cast<char*>(sc.sp) - sc.size;
    *size = sc.size;
    return sc;
  }
  // The sanitizer's marks on the frames a task left behind stay with the
  // address range, and the next stack mapped there would inherit them.
  void deallocate(ctx::stack_context& sc) noexcept {
    PCV_UNPOISON(static_cast<char*>(sc.sp) - sc.size, sc.size);
    inner.deallocate(sc);
  }
};

}  // namespace

Scheduler::Scheduler(Clock& clock) : clock_(clock) {
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Scheduler::~Scheduler() {
  shutdown();
  if (wakeFd_ >= 0) close(wakeFd_);
}

void Scheduler::shutdown() {
  // Every task that has not ended is run once more to unwind its own frames
  // (a task that never ran skips its body), so that each switch is one the
  // sanitizers were told of; then nothing of it is left to resume.
  shuttingDown_ = true;
  readyQueue_.clear();
  for (auto& t : tasks_) {
    if (t->state != TaskState::Dead && t->fiber_) switchToTask(t.get());
  }
  readyQueue_.clear();
  tasks_.clear();
  live_ = 0;
  shuttingDown_ = false;
}

Task* Scheduler::spawn(win16::HTASK handle, std::string name, std::function<int()> body) {
  auto t = std::make_unique<Task>();
  Task* raw = t.get();
  raw->handle = handle;
  raw->name = std::move(name);
  raw->body_ = std::move(body);
  RecordingStack stack{ctx::protected_fixedsize_stack{kStackSize}, raw, &raw->stackBottom_,
                       &raw->stackSize_};
  raw->fiber_ = ctx::fiber(std::allocator_arg, stack, [this, raw](ctx::fiber&& sched) {
    PCV_FINISH_SWITCH(nullptr, &schedStackBottom_, &schedStackSize_);
    schedFiber_ = std::move(sched);
    raw->started_ = true;
    int code = 0;
    try {
      if (!shuttingDown_) code = raw->body_();
    } catch (const TaskExitUnwind& e) {
      code = e.code;
    } catch (const GeneralProtectionFault& e) {
      std::fprintf(stderr, "%s: %s\n", raw->name.c_str(), e.what());
      code = -1;
    } catch (const ctx::detail::forced_unwind&) {
      throw;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: ended by an error: %s\n", raw->name.c_str(), e.what());
      code = -1;
    }
    raw->exitCode = code;
    if (!shuttingDown_) {
      for (auto& fn : exitObservers_) fn(*raw);
      for (auto& fn : lateExitObservers_) fn(*raw);
    }
    raw->state = TaskState::Dead;
    raw->body_ = nullptr;
    --live_;
    reapPending_ = true;
    PCV_START_SWITCH(nullptr, schedStackBottom_, schedStackSize_);
    return std::move(schedFiber_);
  });
  tasks_.push_back(std::move(t));
  ++live_;
  readyQueue_.push_back(raw);
  ++activity_;
  return raw;
}

Task* Scheduler::find(win16::HTASK h) const {
  for (auto& t : tasks_) {
    if (t->handle == h && t->state != TaskState::Dead) return t.get();
  }
  return nullptr;
}

int Scheduler::liveCount() const {
  return live_;
}

// Inlined where it is used, as switchToScheduler is (see yield).
__attribute__((always_inline)) inline void Scheduler::switchToTask(Task* t) {
  current_ = t;
  ++switches_;
  PCV_START_SWITCH(&schedFakeStack_, t->stackBottom_, t->stackSize_);
  ctx::fiber from = std::move(t->fiber_).resume();
  PCV_FINISH_SWITCH(schedFakeStack_, nullptr, nullptr);
  // The task that came back may be another one than `t`, which passed the
  // processor on.
  current_->fiber_ = std::move(from);
  current_ = nullptr;
}

void Scheduler::unwindInsteadOfSwitch() {
  if (std::uncaught_exceptions() > 0) return;
  throw TaskExitUnwind{-1};
}

void Scheduler::unwindAfterSwitch() {
  if (std::uncaught_exceptions() == 0) throw TaskExitUnwind{-1};
}

bool Scheduler::directedYield(Task* target) {
  Task* self = current_;
  if (!self || !target || target == self || target->state != TaskState::Ready) return false;
  auto it = std::find(readyQueue_.begin(), readyQueue_.end(), target);
  if (it == readyQueue_.end()) return false;
  readyQueue_.erase(it);
  readyQueue_.push_front(target);
  ++activity_;
  readyQueue_.push_back(self);
  switchToScheduler();
  return true;
}

void Scheduler::wait() {
  Task* self = current_;
  if (!self) return;
  if (self->wakePending_) {
    self->wakePending_ = false;
    return;
  }
  self->state = TaskState::Waiting;
  self->waitRound_ = round_;
  switchToScheduler();
}

void Scheduler::exitCurrent(int code) { throw TaskExitUnwind{code}; }

void Scheduler::wake(Task* t) {
  if (!t || t->state == TaskState::Dead) return;
  ++activity_;
  if (t->state == TaskState::Waiting) {
    t->state = TaskState::Ready;
    t->wakePending_ = false;
    readyQueue_.push_back(t);
  } else {
    t->wakePending_ = true;
  }
}

void Scheduler::lockCurrent(bool lock) {
  if (!current_) return;
  if (lock) {
    ++current_->lockDepth_;
  } else if (current_->lockDepth_ > 0) {
    --current_->lockDepth_;
  }
}

bool Scheduler::currentLocked() const { return current_ && current_->lockDepth_ > 0; }

int Scheduler::watchFd(int fd, short events, FdCallback cb) {
  int id = nextWatchId_++;
  fds_.push_back(Watch{id, fd, events, std::move(cb)});
  return id;
}

void Scheduler::unwatchFd(int id) {
  fds_.erase(std::remove_if(fds_.begin(), fds_.end(), [id](const Watch& w) { return w.id == id; }),
             fds_.end());
}

void Scheduler::postFromThread(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    posted_.push_back(std::move(fn));
    postedPending_.store(true, std::memory_order_release);
  }
  uint64_t one = 1;
  ssize_t r = ::write(wakeFd_, &one, sizeof one);
  (void)r;
}

void Scheduler::drainPosted() {
  std::vector<std::function<void()>> work;
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    work.swap(posted_);
    postedPending_.store(false, std::memory_order_release);
  }
  for (auto& fn : work) fn();
}

void Scheduler::noteQuietPoll(const std::vector<pollfd>& fds) {
  if (!current_) return;
  current_->quietFds_ = fds;
  current_->quietRound_ = round_;
}

bool Scheduler::pollHost(int timeoutMs, const std::vector<pollfd>& quiet,
                         const std::vector<Task*>& quietOwners) {
  std::vector<pollfd> pfds;
  std::vector<int> ids;
  pfds.reserve(fds_.size() + 1 + quiet.size());
  pfds.push_back(pollfd{wakeFd_, POLLIN, 0});
  for (auto& w : fds_) {
    pfds.push_back(pollfd{w.fd, w.events, 0});
    ids.push_back(w.id);
  }
  // Descriptors that tasks poll themselves only end the wait.
  for (const pollfd& q : quiet) pfds.push_back(pollfd{q.fd, q.events, 0});
  int n = ::poll(pfds.data(), pfds.size(), timeoutMs);
  if (n <= 0) return false;
  if (pfds[0].revents) {
    uint64_t v;
    ssize_t r = ::read(wakeFd_, &v, sizeof v);
    (void)r;
    drainPosted();
  }
  for (size_t i = 1; i <= ids.size(); ++i) {
    if (!pfds[i].revents) continue;
    int id = ids[i - 1];
    // The callback may unwatch descriptors: look it up again.
    auto it = std::find_if(fds_.begin(), fds_.end(), [id](const Watch& w) { return w.id == id; });
    if (it != fds_.end()) {
      FdCallback cb = it->cb;
      cb(pfds[i].revents);
    }
  }
  // A waiting task's quiet descriptor that became ready: its hook once.
  for (size_t i = 0; i < quietOwners.size(); ++i) {
    Task* t = quietOwners[i];
    if (!pfds[1 + ids.size() + i].revents || t->quietRound_ == 0) continue;
    t->quietRound_ = 0;
    if (t->state == TaskState::Waiting && quietReadyHook_) quietReadyHook_(*t);
  }
  return true;
}

void Scheduler::waitForHostOrJump(uint64_t next) {
  // Virtual time stands still while a host peer may still answer: the watched
  // descriptors get a grace period of real time, counted from when the PC
  // last had something to do.  A descriptor ready in it is served at once;
  // once it has passed quietly, time jumps to the next deadline, and on
  // from deadline to deadline (timers that wake no task) until a task runs.
  uint64_t now = monotonicMs();
  if (quietSinceMs_ == 0) quietSinceMs_ = now;
  uint64_t quiet = now - quietSinceMs_;
  uint64_t before = activity_;
  int timeout = next == UINT64_MAX      ? -1
                : quiet >= hostGraceMs_ ? 0
                                        : static_cast<int>(hostGraceMs_ - quiet);
  pollHost(timeout);
  if (activity_ != before) {
    quietSinceMs_ = 0;
  } else if (next != UINT64_MAX && monotonicMs() - quietSinceMs_ >= hostGraceMs_) {
    clock_.advanceTo(next);
  }
}

void Scheduler::waitWhileQuiet(uint64_t now) {
  // Every ready task only yielded, each right after its poll of host
  // descriptors found them quiet.  Polling again at once would only spin
  // (and take the processor from the host peer that is to answer): the PC
  // waits until one of them or a watched one is ready, up to the next
  // timer and at most a millisecond, since the tasks may be counting time.
  std::vector<pollfd> quiet;
  for (Task* t : readyQueue_) {
    if (t->quietRound_ != round_ || t->state != TaskState::Ready) return;
    quiet.insert(quiet.end(), t->quietFds_.begin(), t->quietFds_.end());
  }
  const uint64_t next = clock_.nextDeadline();
  if (quiet.empty() || next <= now) return;
  pollHost(1, quiet);
}

void Scheduler::reap() {
  reapPending_ = false;
  // Keep dead tasks' records until nothing can switch to them.
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                              [](const std::unique_ptr<Task>& t) {
                                return t->state == TaskState::Dead && !t->fiber_;
                              }),
               tasks_.end());
}

void Scheduler::run(const std::function<bool()>& until) {
  stopRequested_ = false;
  while (!stopRequested_) {
    // The host clock is read once per round: timers, the look at the host
    // (at most once a millisecond) and message stamps all go by this copy.
    const uint64_t now = clock_.refresh(/*coarse=*/!readyQueue_.empty());
    if (postedPending_.load(std::memory_order_acquire)) drainPosted();
    clock_.runDue(now);
    if (until && until()) break;
    if (live_ == 0) break;

    if (!readyQueue_.empty()) {
      quietSinceMs_ = 0;
      ++round_;
      if (!clock_.isVirtual() && now != lastRealPollMs_) {
        lastRealPollMs_ = now;
        pollHost(0);
      }
      uint64_t before = activity_;
      size_t round = readyQueue_.size();
      for (size_t i = 0; i < round && !readyQueue_.empty() && !stopRequested_; ++i) {
        Task* t = readyQueue_.front();
        readyQueue_.pop_front();
        if (t->state != TaskState::Ready) continue;
        // The rest of the round may go from task to task directly; in real
        // time, with no condition to look at between rounds, a few rounds
        // more (timers and the host wait the few microseconds they take).
        const size_t budget =
            round - i - 1 + (clock_.isVirtual() || until ? 0 : kDirectRounds * round);
        directBudget_ = budget;
        switchToTask(t);
        i += budget - directBudget_;  // the tasks entered directly
        directBudget_ = 0;
      }
      if (reapPending_) reap();
      if (activity_ == before && clock_.isVirtual()) {
        // Every ready task only yielded: let a little time pass, up to the
        // next timer, and look at the host.
        clock_.advanceTo(std::min(clock_.nextDeadline(), now + 1));
        if (!fds_.empty()) pollHost(0);
      } else if (activity_ == before && !stopRequested_) {
        waitWhileQuiet(now);
      }
      continue;
    }

    // No task can run, so no task can look at what a background timer keeps
    // up to date: the PC waits for the next timer that matters, and those
    // run late, at once, when it wakes.
    uint64_t next = clock_.nextWakeDeadline();
    if (postedPending_.load(std::memory_order_acquire)) continue;
    if (clock_.isVirtual() && pendingThreadWork_ == 0) {
      if (fds_.empty()) {
        if (next == UINT64_MAX) {
          std::fprintf(stderr, "PC idle: every task waits and nothing can wake it\n");
          break;
        }
        clock_.advanceTo(next);
        continue;
      }
      waitForHostOrJump(next);
      continue;
    }
    int timeout = next == UINT64_MAX
                      ? -1
                      : static_cast<int>(std::min<uint64_t>(next > now ? next - now : 0, 60000));
    uint64_t t0 = monotonicMs();
    if (clock_.isVirtual()) {
      pollHost(timeout);
    } else {
      // Tasks that went to wait right after their own poll of host
      // descriptors found them quiet hear when one becomes ready.
      std::vector<pollfd> quiet;
      std::vector<Task*> owners;
      for (auto& t : tasks_) {
        if (t->state != TaskState::Waiting || t->quietRound_ == 0 ||
            t->quietRound_ != t->waitRound_)
          continue;
        for (const pollfd& q : t->quietFds_) {
          quiet.push_back(q);
          owners.push_back(t.get());
        }
      }
      pollHost(timeout, quiet, owners);
    }
    if (clock_.isVirtual()) {
      // While helper threads work virtual time follows real time.
      uint64_t elapsed = monotonicMs() - t0;
      if (timeout >= 0 && elapsed >= uint64_t(timeout)) {
        clock_.advanceTo(next);
      } else {
        clock_.advance(elapsed);
      }
    }
  }
  reap();
}

}  // namespace pcv
