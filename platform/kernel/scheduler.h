// Tasks as fibers on the PC's one host thread.
//
// One task runs at a time.  A task gives up the processor only where a Win16
// program would: Yield, DirectedYield, a wait for a message, a cross-task
// SendMessage, or its exit.  A Yield passes the processor straight to the
// next ready task within one round of the scheduler; every other switch
// passes through the scheduler's own context, which also runs due timers
// and, when no task can run, waits in poll() on the host descriptors that
// stand-ins watch, up to the next timer.
#pragma once

#include <poll.h>

#include <atomic>
#include <boost/context/fiber.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/state_id.h"
#include "platform/kernel/types.h"

// Switches between stacks are announced to AddressSanitizer.
#if defined(PCV_ASAN)
#include <sanitizer/common_interface_defs.h>
#define PCV_START_SWITCH(save, bottom, size) __sanitizer_start_switch_fiber(save, bottom, size)
#define PCV_FINISH_SWITCH(save, bottom, size) __sanitizer_finish_switch_fiber(save, bottom, size)
#else
#define PCV_START_SWITCH(save, bottom, size) ((void)0)
#define PCV_FINISH_SWITCH(save, bottom, size) ((void)0)
#endif

namespace pcv {

class Scheduler;

enum class TaskState { Ready, Waiting, Dead };

class Task {
 public:
  win16::HTASK handle = 0;
  std::string name;
  TaskState state = TaskState::Ready;
  int exitCode = 0;
  // Set by the kernel: the program instance and module the task runs.
  win16::HINSTANCE instance = 0;
  win16::HMODULE module = 0;
  win16::WORD pdb = 0;
  // Set when work waits for the task's next Yield (a send from another
  // task): Yield runs the yield hook only then.
  bool yieldWork = false;
  // Per-task state of subsystems (message queue, errno of a library...).
  template <class T>
  T& state_of() {
    const size_t id = StateTypeId<T>();
    if (id < states_.size() && states_[id]) [[likely]]
      return *static_cast<T*>(states_[id].get());
    return make_state<T>(id);
  }
  template <class T>
  T* find_state() {
    const size_t id = StateTypeId<T>();
    return id < states_.size() ? static_cast<T*>(states_[id].get()) : nullptr;
  }

 private:
  friend class Scheduler;
  template <class T>
  [[gnu::noinline]] T& make_state(size_t id) {
    std::shared_ptr<void> made(new T(), [](void* p) { delete static_cast<T*>(p); });
    if (id >= states_.size()) states_.resize(id + 1);
    states_[id] = std::move(made);
    return *static_cast<T*>(states_[id].get());
  }
  std::function<int()> body_;
  boost::context::fiber fiber_;
  bool started_ = false;
  bool wakePending_ = false;
  int lockDepth_ = 0;
  std::vector<std::shared_ptr<void>> states_;  // by StateTypeId
  void* asanFakeStack_ = nullptr;
  const void* stackBottom_ = nullptr;
  size_t stackSize_ = 0;
  // The host descriptors the task last found quiet, and in which round;
  // the round in which it last began to wait.
  std::vector<pollfd> quietFds_;
  uint64_t quietRound_ = 0;
  uint64_t waitRound_ = 0;
};

class Scheduler {
 public:
  using FdCallback = std::function<void(short revents)>;

  explicit Scheduler(Clock& clock);
  ~Scheduler();

  // Creates a ready task; it first runs when the caller yields (or when the
  // scheduler loop runs, from the host).
  Task* spawn(win16::HTASK handle, std::string name, std::function<int()> body);
  Task* current() const { return current_; }
  Task* find(win16::HTASK h) const;
  const std::vector<std::unique_ptr<Task>>& tasks() const { return tasks_; }
  int liveCount() const;

  // --- Called from a task ---
  // Lets every other ready task run once; returns at once when none is ready.
  // `idle` says the caller has nothing to do (an empty PeekMessage, a Yield
  // in a polling loop): a round of idle yields lets virtual time pass.
  // Inline, down to the jump: a context switch leaves the processor's
  // return predictions behind, so every call level between a task's code
  // and the jump costs a mispredicted return on the way back.
  void yield(bool idle = true) {
    Task* self = current_;
    if (!self || self->lockDepth_ > 0) return;
    if (!idle) ++activity_;
    readyQueue_.push_back(self);
    if (directBudget_ > 0 && switchDirect(self)) return;
    switchToScheduler();
  }
  // Runs `target` next if it is ready, then returns to the caller.
  bool directedYield(Task* target);
  // Blocks the running task until wake() is called for it.  A wake that came
  // while the task ran is kept, so wait() then returns at once.
  void wait();
  // Ends the running task with an exit code; does not return.
  [[noreturn]] void exitCurrent(int code);

  // Work run for a task each time it returns from Yield (see
  // kernel::SetYieldHook).
  void setYieldHook(void (*hook)()) { yieldHook_ = hook; }
  void runYieldHook() {
    if (yieldHook_) yieldHook_();
  }
  // After a Yield: the hook, when work waits for the running task.
  void runYieldWork() {
    if (current_ && current_->yieldWork) runYieldHook();
  }

  // --- Called from anywhere on the PC's thread ---
  void wake(Task* t);
  // Observers of task exit, run while the exiting task is still current.
  void onTaskExit(std::function<void(Task&)> fn) { exitObservers_.push_back(std::move(fn)); }
  // Observers run after all others: the kernel frees the task's memory and
  // module uses last, once every subsystem has let go of them.
  void onTaskExitLast(std::function<void(Task&)> fn) { lateExitObservers_.push_back(std::move(fn)); }
  // LockCurrentTask: while locked, Yield and waits do not switch away.
  void lockCurrent(bool lock);
  bool currentLocked() const;

  // A task that polled these host descriptors, found them quiet and is
  // about to yield idly says so: when every ready task did, the PC waits
  // for them in poll() instead of running the polls again at once.  A task
  // that goes on to wait (for a message, or the end of a polling step)
  // has the hook called once when one of them becomes ready.
  void noteQuietPoll(const std::vector<pollfd>& fds);
  void setQuietReadyHook(void (*hook)(Task&)) { quietReadyHook_ = hook; }

  // Host descriptors: the callback runs in the scheduler's context.
  int watchFd(int fd, short events, FdCallback cb);
  void unwatchFd(int id);
  size_t watchedFds() const { return fds_.size(); }

  // Work handed in from helper threads (name look-ups); runs on the PC's
  // thread in the scheduler's context.
  void postFromThread(std::function<void()> fn);
  // Host work in flight on helper threads: while any is, an idle PC waits
  // for it in real time instead of declaring itself stuck.
  void beginThreadWork() { ++pendingThreadWork_; }
  void endThreadWork() { --pendingThreadWork_; }

  // --- Called from the host (not from a task) ---
  // Runs tasks until every task has ended or stop() was called, or until
  // `until` returns true (checked between switches).
  void run(const std::function<bool()>& until = nullptr);
  void stop() { stopRequested_ = true; }
  // Ends every task without running it again (the PC is going away).
  void shutdown();
  bool stopRequested() const { return stopRequested_; }

  uint64_t switches() const { return switches_; }

  // Virtual time: how long the watched host descriptors must stay quiet,
  // in real milliseconds, before time jumps to the next deadline.
  void setHostGraceMs(uint64_t ms) { hostGraceMs_ = ms; }
  uint64_t hostGraceMs() const { return hostGraceMs_; }

 private:
  void switchToTask(Task* t);
  void switchToScheduler() {
    Task* self = current_;
    // While the PC goes away a task only unwinds; a destructor that waits
    // during that unwind returns at once.
    if (shuttingDown_) [[unlikely]] {
      unwindInsteadOfSwitch();
      return;
    }
    PCV_START_SWITCH(&self->asanFakeStack_, schedStackBottom_, schedStackSize_);
    resumed(self, std::move(schedFiber_).resume());
    if (shuttingDown_) [[unlikely]] unwindAfterSwitch();
  }
  // From one task straight to the next ready one, while the scheduler's
  // round allows (see directBudget_): one jump instead of two.  False when
  // the next one cannot be entered that way.
  bool switchDirect(Task* self) {
    Task* next = readyQueue_.front();
    if (next == self || next->state != TaskState::Ready || !next->started_ || stopRequested_)
      return false;
    --directBudget_;
    readyQueue_.pop_front();
    current_ = next;
    ++switches_;
    handoff_ = self;
    PCV_START_SWITCH(&self->asanFakeStack_, next->stackBottom_, next->stackSize_);
    resumed(self, std::move(next->fiber_).resume());
    if (shuttingDown_) [[unlikely]] unwindAfterSwitch();
    return true;
  }
  // Back in `self`, entered by the scheduler or by a task that passed the
  // processor on directly: `from` is where that one stopped.
  void resumed(Task* self, boost::context::fiber&& from) {
    [[maybe_unused]] const void* bottom = nullptr;
    [[maybe_unused]] size_t size = 0;
    PCV_FINISH_SWITCH(self->asanFakeStack_, &bottom, &size);
    if (Task* previous = handoff_) {
      handoff_ = nullptr;
      previous->fiber_ = std::move(from);
    } else {
      schedFiber_ = std::move(from);
#if defined(PCV_ASAN)
      schedStackBottom_ = bottom;
      schedStackSize_ = size;
#endif
    }
  }
  // Throws the task's unwind unless it is unwinding already.
  void unwindInsteadOfSwitch();
  void unwindAfterSwitch();
  void reap();
  bool pollHost(int timeoutMs, const std::vector<pollfd>& quiet = {},
                const std::vector<Task*>& quietOwners = {});
  void waitWhileQuiet(uint64_t now);
  void drainPosted();
  void waitForHostOrJump(uint64_t next);

  Clock& clock_;
  std::vector<std::unique_ptr<Task>> tasks_;
  std::deque<Task*> readyQueue_;
  Task* current_ = nullptr;
  boost::context::fiber schedFiber_;
  std::vector<std::function<void(Task&)>> exitObservers_;
  std::vector<std::function<void(Task&)>> lateExitObservers_;
  struct Watch {
    int id;
    int fd;
    short events;
    FdCallback cb;
  };
  std::vector<Watch> fds_;
  int nextWatchId_ = 1;
  int wakeFd_ = -1;  // eventfd for postFromThread
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
  bool stopRequested_ = false;
  bool shuttingDown_ = false;
  uint64_t switches_ = 0;
  // Switches a task may still make straight to the next ready task before
  // the scheduler must run (timers, the host, the round's accounting).
  size_t directBudget_ = 0;
  Task* handoff_ = nullptr;  // the task that just passed the processor on
  uint64_t activity_ = 0;  // bumped by wake() and busy yields
  uint64_t round_ = 0;     // rounds of the ready tasks, counted
  uint64_t lastRealPollMs_ = 0;
  int pendingThreadWork_ = 0;
  void (*yieldHook_)() = nullptr;
  void (*quietReadyHook_)(Task&) = nullptr;
  int live_ = 0;              // tasks not yet dead
  bool reapPending_ = false;  // a task died since the last reap
  std::atomic<bool> postedPending_{false};
  uint64_t hostGraceMs_ = 250;
  uint64_t quietSinceMs_ = 0;  // real ms when the PC last fell idle, or 0
  void* schedFakeStack_ = nullptr;
  const void* schedStackBottom_ = nullptr;
  size_t schedStackSize_ = 0;
};

}  // namespace pcv
