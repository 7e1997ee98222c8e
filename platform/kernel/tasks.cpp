#include "platform/kernel/tasks.h"

#include <cstring>
#include <map>

#include "platform/dos/mcb.h"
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

// Writes the parts of a PSP that programs and tools look at.
void FillPsp(uint16_t seg, const std::string& tail) {
  auto& mem = Pc::current().memory();
  uint32_t a = uint32_t(seg) << 4;
  mem.write8(a + 0, 0xCD);  // INT 20h
  mem.write8(a + 1, 0x20);
  mem.write16(a + 2, dos::McbChain::kTop);  // segment past the end of memory
  std::string t = tail.substr(0, 126);
  mem.write8(a + 0x80, static_cast<uint8_t>(t.size()));
  mem.copyIn(a + 0x81, t.data(), static_cast<uint32_t>(t.size()));
  mem.write8(a + 0x81 + static_cast<uint32_t>(t.size()), 0x0D);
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
  FillPsp(info.pdbSegment, commandTail);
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

TaskInfo* CurrentInfo() {
  Task* t = Pc::current().currentTask();
  return t ? InfoOf(t->handle) : nullptr;
}

HANDLE CurrentOwner() {
  TaskInfo* i = CurrentInfo();
  return i ? i->pdbSelector : 0;
}

}  // namespace pcv::kernel
