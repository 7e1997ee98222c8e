// KERNEL's side of tasks: the task database (TDB), the program segment
// prefix (PDB) and the clean-up when a task ends.
#pragma once

#include <functional>
#include <string>

#include "platform/kernel/scheduler.h"
#include "platform/kernel/types.h"

namespace pcv::kernel {

struct TaskInfo {
  win16::HTASK hTask = 0;      // selector of the TDB
  win16::WORD pdbSelector = 0;
  win16::WORD pdbSegment = 0;  // real-mode segment of the PDB
  win16::HINSTANCE instance = 0;
  win16::HMODULE module = 0;
  win16::HTASK parent = 0;
  std::string commandTail;
};

// Creates a task with its TDB and PDB; `instance` and `module` may be 0.
// The body's result is the task's exit code.
Task* CreateTask(const std::string& name, win16::HINSTANCE instance, win16::HMODULE module,
                 const std::string& commandTail, std::function<int()> body);
TaskInfo* InfoOf(win16::HTASK h);
// The live task whose PDB has this selector, or nullptr.
TaskInfo* InfoByPdb(win16::HANDLE pdbSelector);
inline bool IsPdb(win16::HANDLE h) { return InfoByPdb(h) != nullptr; }
TaskInfo* CurrentInfo();
// Owner to give a block allocated now: the running task's PDB, or 0 (system).
win16::HANDLE CurrentOwner();

// Work done for the running task each time it yields, once it runs again:
// USER runs the messages other tasks sent it while it was away, as Windows'
// Yield does.  One hook per PC; nullptr removes it.
using YieldHook = void (*)();
void SetYieldHook(YieldHook hook);
void RunYieldHook();

}  // namespace pcv::kernel

namespace pcv::kernel {
// The running task's SetErrorMode flags (0 with no task).
win16::UINT CurrentErrorMode();

}  // namespace pcv::kernel
