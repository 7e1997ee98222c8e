// TOOLHELP's task and module lists and the task-exit notifications.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/kernel/tasks.h"
#include "platform/pc/pc.h"
#include "platform/toolhelp/toolhelp.h"

namespace win16 {

using namespace pcv;

namespace {

void CopyName(char* to, size_t size, const std::string& from) {
  size_t n = std::min(size - 1, from.size());
  std::memcpy(to, from.data(), n);
  std::memset(to + n, 0, size - n);
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Live tasks in the order they were made.
std::vector<Task*> LiveTasks() {
  std::vector<Task*> out;
  for (auto& t : Pc::current().scheduler().tasks()) {
    if (t->state != TaskState::Dead && kernel::InfoOf(t->handle)) out.push_back(t.get());
  }
  return out;
}

bool FillTask(TASKENTRY* e, HTASK h) {
  auto tasks = LiveTasks();
  auto it = std::find_if(tasks.begin(), tasks.end(), [h](Task* t) { return t->handle == h; });
  if (it == tasks.end()) return false;
  Task* t = *it;
  kernel::TaskInfo* info = kernel::InfoOf(h);
  DWORD size = e->dwSize;
  *e = TASKENTRY{};
  e->dwSize = size;
  e->hTask = h;
  e->hTaskParent = info->parent;
  e->hInst = info->instance;
  e->hModule = info->module;
  kernel::LoadedModule* m = info->module ? kernel::FindLoaded(info->module) : nullptr;
  CopyName(e->szModule, sizeof e->szModule, m ? std::string(m->def->name) : Upper(t->name));
  e->hNext = std::next(it) == tasks.end() ? 0 : (*std::next(it))->handle;
  return true;
}

bool FillModule(MODULEENTRY* e, kernel::LoadedModule* m) {
  if (!m) return false;
  auto all = kernel::LoadedModules();
  auto it = std::find(all.begin(), all.end(), m);
  if (it == all.end()) return false;
  DWORD size = e->dwSize;
  *e = MODULEENTRY{};
  e->dwSize = size;
  CopyName(e->szModule, sizeof e->szModule, m->def->name);
  e->hModule = m->hModule;
  e->wcUsage = static_cast<WORD>(m->usage);
  CopyName(e->szExePath, sizeof e->szExePath, m->path);
  e->wNext = std::next(it) == all.end() ? 0 : (*std::next(it))->hModule;
  return true;
}

struct Registration {
  HTASK task;
  LPFNNOTIFYCALLBACK callback;
  WORD flags;
};

struct Notifications {
  std::vector<Registration> list;
};

// TOOLHELP's data: one list for all tasks, gone when the DLL unloads.
Notifications& Registered() { return DllData<Notifications>(ToolhelpModule()); }

// Every PC tells the registered callbacks of each task's end while that
// task is still the current one, then drops the task's own registration.
PcInit exitNotices(200, [](Pc& pc) {
  pc.scheduler().onTaskExit([](Task& task) {
    auto* reg = FindDllData<Notifications>(ToolhelpModule());
    if (!reg) return;
    auto copy = reg->list;
    for (const Registration& r : copy) {
      // A callback may unregister others: call only those still there.
      auto& now = reg->list;
      bool still = std::any_of(now.begin(), now.end(), [&](const Registration& x) {
        return x.task == r.task && x.callback == r.callback;
      });
      if (!still) continue;
      // The task's own handlers are gone by now: a callback that faults
      // is reported and skipped, and the others still hear of the exit.
      try {
        r.callback(NFY_EXITTASK, static_cast<DWORD>(task.exitCode & 0xFF));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: exit notification: %s\n", task.name.c_str(), e.what());
      }
    }
    auto& now = reg->list;
    now.erase(std::remove_if(now.begin(), now.end(),
                             [&](const Registration& x) { return x.task == task.handle; }),
              now.end());
  });
});

}  // namespace

BOOL TaskFirst(TASKENTRY* entry) {
  if (!entry || entry->dwSize != sizeof(TASKENTRY)) return FALSE;
  auto tasks = LiveTasks();
  return !tasks.empty() && FillTask(entry, tasks.front()->handle) ? TRUE : FALSE;
}

BOOL TaskNext(TASKENTRY* entry) {
  if (!entry || entry->dwSize != sizeof(TASKENTRY) || !entry->hNext) return FALSE;
  return FillTask(entry, entry->hNext) ? TRUE : FALSE;
}

HTASK TaskFindHandle(TASKENTRY* entry, HTASK task) {
  if (!entry || entry->dwSize != sizeof(TASKENTRY)) return 0;
  return FillTask(entry, task) ? task : 0;
}

BOOL ModuleFirst(MODULEENTRY* entry) {
  if (!entry || entry->dwSize != sizeof(MODULEENTRY)) return FALSE;
  auto all = kernel::LoadedModules();
  return !all.empty() && FillModule(entry, all.front()) ? TRUE : FALSE;
}

BOOL ModuleNext(MODULEENTRY* entry) {
  if (!entry || entry->dwSize != sizeof(MODULEENTRY) || !entry->wNext) return FALSE;
  for (kernel::LoadedModule* m : kernel::LoadedModules()) {
    if (m->hModule == entry->wNext) return FillModule(entry, m) ? TRUE : FALSE;
  }
  return FALSE;
}

HMODULE ModuleFindName(MODULEENTRY* entry, LPCSTR name) {
  if (!entry || entry->dwSize != sizeof(MODULEENTRY) || !name) return 0;
  std::string n = Upper(name);
  for (kernel::LoadedModule* m : kernel::LoadedModules()) {
    if (Upper(m->def->name) == n) return FillModule(entry, m) ? m->hModule : 0;
  }
  return 0;
}

HMODULE ModuleFindHandle(MODULEENTRY* entry, HMODULE module) {
  if (!entry || entry->dwSize != sizeof(MODULEENTRY) || !module) return 0;
  // As the kernel resolves a handle to its module: the module's own handle,
  // its data segment or an instance of it, or a task (its TDB or its PDB,
  // which owns what the task allocates) that runs it.
  kernel::LoadedModule* m = kernel::FindLoaded(module);
  if (!m) {
    kernel::TaskInfo* task = kernel::InfoOf(module);
    if (!task) task = kernel::InfoByPdb(module);
    if (task && task->module) m = kernel::FindLoaded(task->module);
  }
  return m && FillModule(entry, m) ? m->hModule : 0;
}

BOOL NotifyRegister(HTASK task, LPFNNOTIFYCALLBACK callback, WORD flags) {
  if (!callback) return FALSE;
  if (!task) {
    Task* t = Pc::current().currentTask();
    if (!t) return FALSE;
    task = t->handle;
  }
  if (!Pc::current().scheduler().find(task)) return FALSE;
  auto& list = Registered().list;
  if (std::any_of(list.begin(), list.end(),
                  [task](const Registration& r) { return r.task == task; })) {
    return FALSE;
  }
  list.push_back(Registration{task, callback, flags});
  return TRUE;
}

BOOL NotifyUnRegister(HTASK task) {
  if (!task) {
    Task* t = Pc::current().currentTask();
    if (!t) return FALSE;
    task = t->handle;
  }
  auto& list = Registered().list;
  auto it = std::find_if(list.begin(), list.end(),
                         [task](const Registration& r) { return r.task == task; });
  if (it == list.end()) return FALSE;
  list.erase(it);
  return TRUE;
}

}  // namespace win16
