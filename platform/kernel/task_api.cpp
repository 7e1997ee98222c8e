// KERNEL task, clock and system-fact entries.
#include "platform/kernel/kernel.h"
#include "platform/kernel/tasks.h"
#include "platform/pc/pc.h"
#include "platform/system/system.h"

namespace pcv::kernel {

void SetYieldHook(YieldHook hook) {
  Pc::current().scheduler().setYieldHook(hook);
}

void RunYieldHook() {
  Pc::current().scheduler().runYieldHook();
}

}  // namespace pcv::kernel

namespace win16 {

using namespace pcv;

HTASK GetCurrentTask() {
  Task* t = Pc::current().currentTask();
  return t ? t->handle : 0;
}

BOOL IsTask(HTASK h) { return h && Pc::current().scheduler().find(h) ? TRUE : FALSE; }

UINT GetCurrentPDB() {
  Task* t = Pc::current().currentTask();
  return t ? t->pdb : 0;
}

HANDLE LockCurrentTask(BOOL lock) {
  auto& s = Pc::current().scheduler();
  s.lockCurrent(lock != 0);
  return s.currentLocked() ? GetCurrentTask() : 0;
}

HTASK IsTaskLocked() {
  // Only the running task can be locked: a locked task never switches away.
  return Pc::current().scheduler().currentLocked() ? GetCurrentTask() : 0;
}

BOOL Yield() {
  // Sends that reached the task while it was away are run on its return
  // (a send can only be queued while its target is switched out).
  Scheduler& s = Pc::current().scheduler();
  s.yield(true);
  s.runYieldWork();
  return TRUE;
}

BOOL DirectedYield(HTASK h) {
  auto& s = Pc::current().scheduler();
  return s.directedYield(s.find(h)) ? TRUE : FALSE;
}

DWORD GetTickCount() {
  const DWORD now = Pc::current().clock().tickCount();
  // SYSTEM's counter shows every tick count handed out.
  pcv::system::MirrorTicks(now);
  return now;
}

DWORD GetCurrentTime() { return GetTickCount(); }

void ExitTask(int code) { Pc::current().scheduler().exitCurrent(code); }

DWORD GetVersion() { return Pc::current().config().version; }

DWORD GetWinFlags() { return Pc::current().config().winFlags; }

}  // namespace win16
