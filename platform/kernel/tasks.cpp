#include "platform/kernel/tasks.h"

#include <cstring>
#include <map>

#include "platform/dos/environment.h"
#include "platform/dos/mcb.h"
#include "platform/dos/psp.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::kernel {

using namespace win16;

namespace {

struct TaskTable {
  std::map<HTASK, TaskInfo> tasks;
  bool observing = false;
};

TaskTable& Tasks() { return Pc::current().state<TaskTable>(); }

// The PDB's environment: a copy of the creating task's, in conventional
// memory owned by the PDB (so it goes with the task).  0 when there is no
// room for it.
uint16_t CopyEnvironment(uint16_t pdbSegment) {
  const std::string block = dos::BuildEnvironmentBlock(dos::TaskEnvironment());
  const auto paras = static_cast<uint16_t>((block.size() + 15) / 16);
  const uint16_t seg = Pc::current().state<dos::McbChain>().allocate(paras, pdbSegment);
  if (seg) Pc::current().memory().copyIn(uint32_t(seg) << 4, block.data(), static_cast<uint32_t>(block.size()));
  return seg;
}

}  // namespace

void ReleaseTaskModule(Task& t);  // module.cpp

Task* CreateTask(const std::string& name, HINSTANCE instance, HMODULE module,
                 const std::string& commandTail, std::function<int()> body) {
  Pc& pc = Pc::current();
  auto& table = Tasks();
  if (!table.observing) {
    table.observing = true;
    pc.scheduler().onTaskExitLast([](Task& t) {
      auto& tt = Tasks();
      auto it = tt.tasks.find(t.handle);
      if (it == tt.tasks.end()) return;
      TaskInfo info = it->second;
      ReleaseTaskModule(t);
      auto& heap = Heap();
      heap.freeOwnedBy(info.pdbSelector);
      Pc::current().state<dos::McbChain>().freeOwnedBy(info.pdbSegment);
      heap.dosFree(info.pdbSelector);
      heap.free(info.hTask);
      tt.tasks.erase(t.handle);
    });
  }
  auto& heap = Heap();
  HTASK tdb = heap.alloc(GMEM_FIXED | GMEM_ZEROINIT, 0x200, 0);
  if (!tdb) return nullptr;
  uint32_t psp = heap.dosAlloc(0x100, 0);
  if (!psp) {
    heap.free(tdb);
    return nullptr;
  }
  TaskInfo info;
  info.hTask = tdb;
  info.pdbSelector = LOWORD(psp);
  info.pdbSegment = HIWORD(psp);
  info.instance = instance;
  info.module = module;
  info.commandTail = commandTail;
  if (Task* cur = pc.currentTask()) info.parent = cur->handle;
  heap.setOwner(tdb, tdb);
  heap.setType(tdb, kGtTask);
  heap.setOwner(info.pdbSelector, tdb);
  // The PDB's MCB is owned by the PDB itself, as DOS marks a program's PSP.
  auto& mcb = pc.state<dos::McbChain>();
  uint32_t mcbLin = (uint32_t(info.pdbSegment - 1) << 4);
  pc.memory().write16(mcbLin + 1, info.pdbSegment);
  mcb.setName(info.pdbSegment, name.substr(0, 8));
  TaskInfo* parentInfo = info.parent ? InfoOf(info.parent) : nullptr;
  dos::BuildPsp({info.pdbSegment, static_cast<uint16_t>(info.pdbSegment + 0x10),
                 parentInfo ? parentInfo->pdbSegment : uint16_t(0), CopyEnvironment(info.pdbSegment), commandTail});
  // TDB signature where tools look for it.
  auto* tdbMem = static_cast<uint8_t*>(GlobalLock(tdb));
  tdbMem[0xFA] = 'T';
  tdbMem[0xFB] = 'D';
  std::memcpy(tdbMem + 0xF2, name.c_str(), std::min<size_t>(8, name.size()));
  GlobalUnlock(tdb);
  table.tasks[tdb] = info;
  Task* t = pc.scheduler().spawn(tdb, name, std::move(body));
  t->instance = instance;
  t->module = module;
  t->pdb = info.pdbSelector;
  return t;
}

TaskInfo* InfoOf(HTASK h) {
  auto& tt = Tasks();
  auto it = tt.tasks.find(h);
  return it == tt.tasks.end() ? nullptr : &it->second;
}

TaskInfo* InfoByPdb(HANDLE pdbSelector) {
  if (!pdbSelector) return nullptr;
  for (auto& [h, info] : Tasks().tasks) {
    if (info.pdbSelector == pdbSelector) return &info;
  }
  return nullptr;
}

TaskInfo* CurrentInfo() {
  Task* t = Pc::current().currentTask();
  return t ? InfoOf(t->handle) : nullptr;
}

HANDLE CurrentOwner() {
  TaskInfo* i = CurrentInfo();
  return i ? i->pdbSelector : 0;
}

}  // namespace pcv::kernel
