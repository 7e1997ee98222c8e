#include "platform/toolhelp/toolhelp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/tasks.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;

// A DLL whose data segment serves as an object heap, as GDI's does: its
// LibMain puts one typed moveable object there.
HLOCAL g_object = 0;
int ObjLibMain(HINSTANCE, WORD ds, WORD, LPSTR) {
  pcv::kernel::DataSegmentScope scope(ds);
  LocalAlloc(LMEM_FIXED, 24);  // something before it
  g_object = LocalAlloc(LMEM_MOVEABLE, 40);
  pcv::kernel::LocalHeap heap(ds);
  heap.setHeapType(pcv::kernel::kGdiHeap);
  heap.setType(g_object, 5);
  return g_object != 0;
}
const pcv::ModuleDef kObjDll{.name = "OBJHEAP",
                             .fileName = "OBJHEAP.DLL",
                             .kind = pcv::ModuleKind::Library,
                             .libMain = ObjLibMain,
                             .heapSize = 4096};
pcv::ModuleRegistration regObj(kObjDll);

int WalkProgMain(HINSTANCE, HINSTANCE, LPSTR cmd, int) {
  // WinExec returns at the first yield; the program lives a turn longer.
  Yield();
  Yield();
  return atoi(cmd);
}
const pcv::ModuleDef kWalkProg{.name = "WALKPROG",
                               .fileName = "WALKPROG.EXE",
                               .kind = pcv::ModuleKind::Program,
                               .winMain = WalkProgMain};
pcv::ModuleRegistration regProg(kWalkProg);

class ToolhelpTest : public PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(kObjDll);
    installModule(kWalkProg);
  }
};

// The walk as a program makes it: TOOLHELP loaded from the system directory
// and its entries bound by name.
std::vector<GLOBALENTRY> WalkGlobal(WORD flags) {
  HINSTANCE th = LoadLibrary("TOOLHELP.DLL");
  EXPECT_GE(th, 32);
  auto first = reinterpret_cast<BOOL (*)(GLOBALENTRY*, WORD)>(GetProcAddress(th, "GLOBALFIRST"));
  auto next = reinterpret_cast<BOOL (*)(GLOBALENTRY*, WORD)>(GetProcAddress(th, "GLOBALNEXT"));
  EXPECT_TRUE(first && next);
  std::vector<GLOBALENTRY> out;
  GLOBALENTRY ge{};
  ge.dwSize = sizeof ge;
  for (BOOL ok = first(&ge, flags); ok && out.size() < 16001; ok = next(&ge, flags))
    out.push_back(ge);
  FreeLibrary(th);
  return out;
}

const GLOBALENTRY* ByHandle(const std::vector<GLOBALENTRY>& all, HGLOBAL h) {
  for (auto& e : all) {
    if (e.hBlock == h && e.wType != GT_FREE) return &e;
  }
  return nullptr;
}

TEST_F(ToolhelpTest, GlobalFirst_WalkShowsOwnersTypesAndLinearAddresses) {
  spawn("app", [&] {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 5000);
    ASSERT_NE(GlobalLock(g), nullptr);
    DWORD dos = GlobalDosAlloc(4096);
    ASSERT_NE(dos, 0u);
    HINSTANCE dll = LoadLibrary("OBJHEAP.DLL");
    ASSERT_GE(dll, 32);
    HMODULE mod = GetModuleHandle("OBJHEAP");
    // Kept loaded, so that the walks below see the same blocks.
    HINSTANCE th = LoadLibrary("TOOLHELP.DLL");

    auto all = WalkGlobal(GLOBAL_ALL);
    ASSERT_GT(all.size(), 5u);
    // In address order, no two entries overlap.
    for (size_t i = 1; i < all.size(); ++i) {
      EXPECT_LE(all[i - 1].dwAddress + all[i - 1].dwBlockSize, all[i].dwAddress) << i;
    }
    const GLOBALENTRY* e = ByHandle(all, g);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->dwAddress, GetSelectorBase(g | 1));
    EXPECT_GE(e->dwAddress, 0x110000u);
    EXPECT_GE(e->dwBlockSize, 5000u);
    EXPECT_EQ(e->wcLock, 1);
    EXPECT_EQ(e->wcPageLock, 0);
    EXPECT_EQ(e->hOwner, GetCurrentPDB());
    EXPECT_TRUE(e->wFlags & GF_PDB_OWNER);

    // The DOS block lies in conventional memory at its segment, page-locked.
    e = ByHandle(all, LOWORD(dos));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->dwAddress, DWORD(HIWORD(dos)) << 4);
    EXPECT_LT(e->dwAddress, 0xA0000u);
    EXPECT_EQ(e->wcPageLock, 1);

    // The DLL's data segment and its module database are the module's.
    e = ByHandle(all, dll);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->hOwner, mod);
    EXPECT_FALSE(e->wFlags & GF_PDB_OWNER);
    EXPECT_EQ(e->wType, GT_DGROUP);
    EXPECT_TRUE(e->wHeapPresent);
    e = ByHandle(all, mod);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->wType, GT_MODULE);

    // Free space is there, below 640 KB and above 1 MB; GLOBAL_FREE gives
    // exactly those entries.
    size_t lowFree = 0, highFree = 0, freeCount = 0;
    for (auto& x : all) {
      if (x.wType != GT_FREE) continue;
      ++freeCount;
      lowFree += x.dwAddress < 0xA0000;
      highFree += x.dwAddress >= 0x110000;
    }
    EXPECT_GT(lowFree, 0u);
    EXPECT_GT(highFree, 0u);
    auto frees = WalkGlobal(GLOBAL_FREE);
    EXPECT_EQ(frees.size(), freeCount);
    for (auto& x : frees) EXPECT_EQ(x.wType, GT_FREE);

    GLOBALENTRY one{};
    one.dwSize = sizeof one;
    ASSERT_TRUE(GlobalEntryHandle(&one, g));
    EXPECT_EQ(one.dwAddress, GetSelectorBase(g | 1));
    GLOBALINFO info{};
    info.dwSize = sizeof info;
    ASSERT_TRUE(GlobalInfo(&info));
    EXPECT_EQ(info.wcItems, all.size());
    EXPECT_EQ(info.wcItemsFree, freeCount);
    FreeLibrary(th);
    FreeLibrary(dll);
  });
  run();
}

TEST_F(ToolhelpTest, GlobalNext_GoesOnPastABlockFreedDuringTheWalk) {
  spawn("app", [&] {
    HGLOBAL a = GlobalAlloc(GMEM_FIXED, 100);
    HGLOBAL b = GlobalAlloc(GMEM_FIXED, 100);
    HGLOBAL c = GlobalAlloc(GMEM_FIXED, 100);
    GLOBALENTRY ge{};
    ge.dwSize = sizeof ge;
    ASSERT_TRUE(GlobalFirst(&ge, GLOBAL_ALL));
    while (ge.hBlock != a) ASSERT_TRUE(GlobalNext(&ge, GLOBAL_ALL));
    GlobalFree(b);
    ASSERT_TRUE(GlobalNext(&ge, GLOBAL_ALL));
    // b's space is free now; the walk shows it as such, then c.
    EXPECT_EQ(ge.wType, GT_FREE);
    ASSERT_TRUE(GlobalNext(&ge, GLOBAL_ALL));
    EXPECT_EQ(ge.hBlock, c);
  });
  run();
}

// Every free paragraph of conventional memory, taken in blocks of halving
// sizes; the selectors to give back.
std::vector<UINT> HoldConventionalMemory() {
  std::vector<UINT> held;
  for (DWORD size = 0x40000; size >= 16;) {
    if (DWORD b = GlobalDosAlloc(size)) held.push_back(LOWORD(b));
    else size /= 2;
  }
  return held;
}

// The free entries of a walk made without loading TOOLHELP, which would
// itself take conventional memory.
std::vector<GLOBALENTRY> FreeEntries() {
  std::vector<GLOBALENTRY> out;
  GLOBALENTRY ge{};
  ge.dwSize = sizeof ge;
  for (BOOL ok = GlobalFirst(&ge, GLOBAL_FREE); ok; ok = GlobalNext(&ge, GLOBAL_FREE))
    out.push_back(ge);
  return out;
}

DWORD FreeBelow640K() {
  DWORD total = 0;
  for (auto& e : FreeEntries()) total += e.dwAddress < 0xA0000 ? e.dwBlockSize : 0;
  return total;
}

TEST_F(ToolhelpTest, GlobalNext_ShowsNeighbouringFreeDosBlocksAsOne) {
  spawn("app", [&] {
    const DWORD a = GlobalDosAlloc(0x400), b = GlobalDosAlloc(0x400), c = GlobalDosAlloc(0x400);
    ASSERT_TRUE(a && b && c);
    GlobalDosFree(LOWORD(a));
    GlobalDosFree(LOWORD(b));
    const DWORD from = DWORD(HIWORD(a)) << 4, to = (DWORD(HIWORD(c)) << 4) - 16;
    const GLOBALENTRY* run = nullptr;
    auto frees = FreeEntries();
    for (auto& e : frees) {
      if (e.dwAddress == from) run = &e;
      EXPECT_FALSE(e.dwAddress > from && e.dwAddress < to) << "a second entry inside the run";
    }
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->dwAddress + run->dwBlockSize, to);
    GlobalDosFree(LOWORD(c));
  });
  run();
}

TEST_F(ToolhelpTest, LibraryData_LiesInConventionalMemoryWhileThereIsRoom) {
  spawn("app", [&] {
    const DWORD freeBefore = FreeBelow640K();
    HINSTANCE dll = LoadLibrary("OBJHEAP.DLL");
    ASSERT_GE(dll, 32);
    GLOBALENTRY e{};
    e.dwSize = sizeof e;
    ASSERT_TRUE(GlobalEntryHandle(&e, dll));
    EXPECT_LT(e.dwAddress, 0xA0000u);
    EXPECT_EQ(e.wcPageLock, 1);
    EXPECT_EQ(e.hOwner, GetModuleHandle("OBJHEAP"));
    EXPECT_TRUE(e.wHeapPresent);
    {
      pcv::kernel::DataSegmentScope scope(dll);
      std::memcpy(LocalLock(g_object), "kept", 5);
    }

    // With no room left below 640 KB, its heap grows by moving the segment
    // above 1 MB; what it held goes with it, and its DOS block is let go.
    auto held = HoldConventionalMemory();
    {
      pcv::kernel::DataSegmentScope scope(dll);
      ASSERT_NE(LocalAlloc(LMEM_FIXED, 20000), 0);
      EXPECT_STREQ(static_cast<const char*>(LocalLock(g_object)), "kept");
    }
    ASSERT_TRUE(GlobalEntryHandle(&e, dll));
    EXPECT_GE(e.dwAddress, 0x110000u);
    EXPECT_EQ(e.wcPageLock, 0);
    for (UINT sel : held) GlobalDosFree(sel);
    EXPECT_EQ(FreeBelow640K(), freeBefore);
    FreeLibrary(dll);

    // Loaded while conventional memory is held, it goes above 1 MB at once;
    // unloaded, it leaves conventional memory as it found it.
    held = HoldConventionalMemory();
    dll = LoadLibrary("OBJHEAP.DLL");
    for (UINT sel : held) GlobalDosFree(sel);
    ASSERT_TRUE(GlobalEntryHandle(&e, dll));
    EXPECT_GE(e.dwAddress, 0x110000u);
    FreeLibrary(dll);
    dll = LoadLibrary("OBJHEAP.DLL");
    ASSERT_TRUE(GlobalEntryHandle(&e, dll));
    EXPECT_LT(e.dwAddress, 0xA0000u);
    FreeLibrary(dll);
    EXPECT_EQ(FreeBelow640K(), freeBefore);
  });
  run();
}

TEST_F(ToolhelpTest, ToolhelpRecords_WrongSizeIsRefused) {
  spawn("app", [&] {
    GLOBALENTRY ge{};
    ge.dwSize = sizeof ge - 1;
    EXPECT_FALSE(GlobalFirst(&ge, GLOBAL_ALL));
    LOCALENTRY le{};
    le.dwSize = sizeof le + 2;
    EXPECT_FALSE(LocalFirst(&le, pc().currentTask()->instance));
    TASKENTRY te{};
    te.dwSize = 39;
    EXPECT_FALSE(TaskFirst(&te));
    MODULEENTRY me{};
    me.dwSize = sizeof me - 2;
    EXPECT_FALSE(ModuleFirst(&me));
    MEMMANINFO mi{};
    mi.dwSize = 44;
    EXPECT_FALSE(MemManInfo(&mi));
    mi.dwSize = sizeof mi;
    ASSERT_TRUE(MemManInfo(&mi));
    EXPECT_EQ(mi.wPageSize, 4096);
    EXPECT_EQ(mi.dwTotalLinearSpace, pc().memory().size() / 4096);
    EXPECT_LE(mi.dwLargestFreeBlock, mi.dwFreeLinearSpace * 4096 + 4095);
  });
  run();
}

// The object-heap search: the module's blocks, each walked as a local heap
// through its selector with RPL 1, for the entry whose handle is the object.
TEST_F(ToolhelpTest, LocalFirst_FindsAModuleObjectThroughItsHeapWalk) {
  spawn("app", [&] {
    HINSTANCE dll = LoadLibrary("OBJHEAP.DLL");
    ASSERT_GE(dll, 32);
    HMODULE mod = GetModuleHandle("OBJHEAP");
    WORD found = 0;
    LOCALENTRY hit{};
    int walked = 0;
    for (auto& g : WalkGlobal(GLOBAL_ALL)) {
      if (g.hOwner != mod || g.wType == GT_FREE) continue;
      LOCALENTRY le{};
      le.dwSize = sizeof le;
      WORD rpl1 = static_cast<WORD>((g.hBlock & ~3) | 1);
      for (BOOL ok = LocalFirst(&le, rpl1); ok; ok = LocalNext(&le)) {
        ++walked;
        if (le.hHandle == g_object) {
          found = static_cast<WORD>((g.hBlock & ~3) | 3);
          hit = le;
        }
      }
    }
    EXPECT_EQ(found, dll);
    EXPECT_EQ(hit.wType, 5);
    EXPECT_EQ(hit.wFlags, LF_MOVEABLE);
    EXPECT_EQ(hit.wHeapType, GDI_HEAP);
    EXPECT_EQ(hit.wSize, 40);
    {
      pcv::kernel::DataSegmentScope ds(dll);
      EXPECT_EQ(FarPtrOf(LocalLock(g_object)), MAKELP(dll, hit.wAddress));
      LocalUnlock(g_object);
    }
    LOCALINFO li{};
    li.dwSize = sizeof li;
    ASSERT_TRUE(LocalInfo(&li, dll));
    EXPECT_EQ(li.wcItems, walked);
    // A block without a local heap has nothing to walk.
    LOCALENTRY le{};
    le.dwSize = sizeof le;
    EXPECT_FALSE(LocalFirst(&le, mod));
    FreeLibrary(dll);
  });
  run();
}

TEST_F(ToolhelpTest, TaskFirst_ListsANewProgramBeforeItRuns) {
  spawn("starter", [&] {
    HINSTANCE inst = WinExec("WALKPROG.EXE 3", 1);
    ASSERT_GE(inst, 32);
    TASKENTRY te{};
    te.dwSize = sizeof te;
    bool sawSelf = false, sawNew = false;
    for (BOOL ok = TaskFirst(&te); ok; ok = TaskNext(&te)) {
      if (te.hTask == GetCurrentTask()) {
        sawSelf = true;
        EXPECT_EQ(te.hInst, pc().currentTask()->instance);
        EXPECT_STREQ(te.szModule, "STARTER");
      }
      if (te.hInst == inst) {
        sawNew = true;
        EXPECT_EQ(te.hModule, GetModuleHandle("WALKPROG"));
        EXPECT_EQ(te.hTaskParent, GetCurrentTask());
        EXPECT_STREQ(te.szModule, "WALKPROG");
        TASKENTRY again{};
        again.dwSize = sizeof again;
        EXPECT_EQ(TaskFindHandle(&again, te.hTask), te.hTask);
        EXPECT_EQ(again.hInst, inst);
      }
    }
    EXPECT_TRUE(sawSelf);
    EXPECT_TRUE(sawNew);
  });
  run();
}

TEST_F(ToolhelpTest, ModuleFirst_ListsSystemAndLoadedModules) {
  spawn("app", [&] {
    HINSTANCE th = LoadLibrary("TOOLHELP.DLL");
    ASSERT_GE(th, 32);
    MODULEENTRY me{};
    me.dwSize = sizeof me;
    std::vector<std::string> names;
    for (BOOL ok = ModuleFirst(&me); ok; ok = ModuleNext(&me)) names.push_back(me.szModule);
    EXPECT_NE(std::find(names.begin(), names.end(), "KERNEL"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "TOOLHELP"), names.end());
    HMODULE h = ModuleFindName(&me, "toolhelp");
    EXPECT_EQ(h, GetModuleHandle("TOOLHELP"));
    EXPECT_STREQ(me.szExePath, "C:\\WINDOWS\\SYSTEM\\TOOLHELP.DLL");
    EXPECT_EQ(me.wcUsage, 1);
    MODULEENTRY byHandle{};
    byHandle.dwSize = sizeof byHandle;
    EXPECT_EQ(ModuleFindHandle(&byHandle, GetModuleHandle("KERNEL")), GetModuleHandle("KERNEL"));
    EXPECT_STREQ(byHandle.szModule, "KERNEL");
    EXPECT_EQ(ModuleFindHandle(&byHandle, 0x1234), 0);
    FreeLibrary(th);
  });
  run();
}

TEST_F(ToolhelpTest, ModuleFindHandle_NamesTheModuleBehindTheOwnersAWalkReports) {
  spawn("starter", [&] {
    HINSTANCE inst = WinExec("WALKPROG.EXE 0", 1);
    ASSERT_GE(inst, 32);
    HTASK task = 0;
    TASKENTRY te{};
    te.dwSize = sizeof te;
    for (BOOL ok = TaskFirst(&te); ok; ok = TaskNext(&te)) {
      if (te.hInst == inst) task = te.hTask;
    }
    ASSERT_NE(task, 0);
    const HMODULE walkprog = GetModuleHandle("WALKPROG");
    const struct {
      const char* what;
      HANDLE handle;
      HMODULE module;  // 0: none
    } rows[] = {
        {"module", walkprog, walkprog},
        {"instance", inst, walkprog},
        {"task", task, walkprog},
        {"its PDB", pcv::kernel::InfoOf(task)->pdbSelector, walkprog},
        {"a task without a module", GetCurrentTask(), 0},
        {"its PDB", GetCurrentPDB(), 0},
        {"nothing", 0x1234, 0},
    };
    for (const auto& r : rows) {
      MODULEENTRY me{};
      me.dwSize = sizeof me;
      EXPECT_EQ(ModuleFindHandle(&me, r.handle), r.module) << r.what;
      if (r.module) {
        EXPECT_STREQ(me.szModule, "WALKPROG") << r.what;
      }
    }
  });
  run();
}

// A walk looks at each entry a few times at most, however many there are.
TEST_F(ToolhelpTest, GlobalNext_WalkCostsInProportionToTheHeap) {
  spawn("app", [&] {
    std::vector<HGLOBAL> blocks;
    for (int i = 0; i < 1500; ++i)
      blocks.push_back(GlobalAlloc(i % 3 ? GMEM_MOVEABLE : GMEM_MOVEABLE | GMEM_DISCARDABLE, 64));
    // Holes between blocks make free entries too.
    for (size_t i = 0; i < blocks.size(); i += 7) GlobalFree(blocks[i]);
    for (WORD flags : {GLOBAL_ALL, GLOBAL_FREE, GLOBAL_LRU}) {
      const uint64_t before = pcv::toolhelp::HeapWalkLooks();
      GLOBALENTRY ge{};
      ge.dwSize = sizeof ge;
      uint64_t entries = 0;
      for (BOOL ok = GlobalFirst(&ge, flags); ok; ok = GlobalNext(&ge, flags)) ++entries;
      EXPECT_GT(entries, 100u) << flags;
      const uint64_t looks = pcv::toolhelp::HeapWalkLooks() - before;
      EXPECT_LT(looks, 8 * 1500u) << flags << ": " << entries << " entries";
    }
  });
  run();
}

struct Notice {
  WORD id;
  DWORD data;
  HTASK current;
};
std::vector<Notice> g_notices;
BOOL RecordNotice(WORD id, DWORD data) {
  g_notices.push_back({id, data, GetCurrentTask()});
  return TRUE;
}

TEST_F(ToolhelpTest, NotifyRegister_ExitTaskComesWhileTheExitingTaskRuns) {
  g_notices.clear();
  ASSERT_GE(LoadLibrary("TOOLHELP.DLL"), 32);  // its list is the DLL's data
  HTASK prog = 0, quitter = 0;
  bool stillRegistered = true;
  bool registered = false;
  quitter = spawn("quitter", [&] {
    while (!registered) Yield();
    ExitTask(300);  // only the low byte reaches the notification
  });
  spawn("waiter", [&] {
    HINSTANCE inst = WinExec("WALKPROG.EXE 42", 1);
    ASSERT_GE(inst, 32);
    TASKENTRY te{};
    te.dwSize = sizeof te;
    for (BOOL ok = TaskFirst(&te); ok; ok = TaskNext(&te)) {
      if (te.hInst == inst) prog = te.hTask;
    }
    ASSERT_NE(prog, 0);
    ASSERT_TRUE(NotifyRegister(prog, RecordNotice, NF_NORMAL));
    EXPECT_FALSE(NotifyRegister(prog, RecordNotice, NF_NORMAL));
    registered = true;
    while (IsTask(prog) || IsTask(quitter)) Yield();
    // The registration ended with the task it was made for.
    stillRegistered = NotifyUnRegister(prog);
  });
  run();
  EXPECT_FALSE(stillRegistered);
  ASSERT_EQ(g_notices.size(), 2u);
  // Every registered callback hears of every exit, the quitter's and the
  // program's (in whichever order they end), each told while that task is
  // still current.
  if (g_notices[0].current != quitter) std::swap(g_notices[0], g_notices[1]);
  EXPECT_EQ(g_notices[0].id, NFY_EXITTASK);
  EXPECT_EQ(g_notices[0].data, 300u & 0xFF);
  EXPECT_EQ(g_notices[0].current, quitter);
  EXPECT_EQ(g_notices[1].id, NFY_EXITTASK);
  EXPECT_EQ(g_notices[1].data, 42u);
  EXPECT_EQ(g_notices[1].current, prog);
}

}  // namespace

namespace {

int g_heard = 0;
BOOL FaultingNotice(WORD, DWORD) {
  win16::MustHostPtr(0x00010000, 4);  // a selector nobody has
  return TRUE;
}
BOOL CountingNotice(WORD id, DWORD) {
  g_heard += id == NFY_EXITTASK;
  return TRUE;
}

TEST_F(ToolhelpTest, NotifyRegister_AFaultingCallbackStopsNoOther) {
  g_heard = 0;
  ASSERT_GE(LoadLibrary("TOOLHELP.DLL"), 32);
  bool registered = false;
  spawn("faulty", [&] {
    ASSERT_TRUE(NotifyRegister(0, FaultingNotice, NF_NORMAL));
    registered = true;
    while (g_heard == 0) Yield();
  });
  spawn("counter", [&] {
    ASSERT_TRUE(NotifyRegister(0, CountingNotice, NF_NORMAL));
    while (!registered) Yield();
  });
  spawn("ender", [&] {});
  run();
  // The counter ends first: the faulty callback, registered before it, is
  // called first and faults; the counter's own callback still hears of it.
  // Later exits fault the faulty callback again, and the PC runs on.
  EXPECT_EQ(g_heard, 1);
}

}  // namespace
