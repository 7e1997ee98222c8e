// TOOLHELP's walks of the global heap and of local heaps.
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/dos/mcb.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/tasks.h"
#include "platform/pc/pc.h"
#include "platform/toolhelp/toolhelp.h"

namespace win16 {

using namespace pcv;

namespace {

// One global heap entry, blocks and free space alike, as the walk reports it.
GLOBALENTRY Entry(DWORD address, DWORD size) {
  GLOBALENTRY e{};
  e.dwSize = sizeof(GLOBALENTRY);
  e.dwAddress = address;
  e.dwBlockSize = size;
  return e;
}

bool Matches(const GLOBALENTRY& e, WORD flags, bool discardable) {
  if (flags == GLOBAL_FREE) return e.wType == GT_FREE;
  if (flags == GLOBAL_LRU) return discardable;
  return true;
}

// Every entry of the heap in address order, with the ones the flags select.
std::vector<GLOBALENTRY> Entries(WORD flags) {
  Pc& pc = Pc::current();
  auto& heap = kernel::Heap();
  std::set<WORD> pdbs;
  for (auto& t : pc.scheduler().tasks()) {
    if (kernel::TaskInfo* i = kernel::InfoOf(t->handle)) pdbs.insert(i->pdbSelector);
  }
  // Blocks without an owner belong to the system.
  kernel::LoadedModule* system = kernel::FindLoadedByName("KERNEL");
  HANDLE systemOwner = system ? system->hModule : 0;

  std::vector<GLOBALENTRY> out;
  for (auto& [sel, b] : heap.blocks()) {
    GLOBALENTRY e = Entry(b.linear, b.size);
    e.hBlock = b.handle;
    e.wcLock = b.lockCount;
    // DOS blocks stay put for real-mode code: Windows page-locks them.
    e.wcPageLock = b.dos ? 1 : 0;
    e.hOwner = b.owner ? b.owner : systemOwner;
    if (pdbs.count(b.owner)) e.wFlags |= GF_PDB_OWNER;
    e.wType = b.type;
    if (Matches(e, flags, (b.flags & GMEM_DISCARDABLE) != 0)) out.push_back(e);
  }
  // Free conventional memory: the free blocks of the DOS chain.
  for (auto& m : pc.state<dos::McbChain>().walk()) {
    if (m.owner != 0) continue;
    GLOBALENTRY e = Entry((uint32_t(m.mcbSegment) + 1) << 4, uint32_t(m.paragraphs) << 4);
    e.wType = GT_FREE;
    if (e.dwBlockSize && Matches(e, flags, false)) out.push_back(e);
  }
  for (auto& [at, size] : heap.freeExtents()) {
    GLOBALENTRY e = Entry(at, size);
    e.wType = GT_FREE;
    if (Matches(e, flags, false)) out.push_back(e);
  }
  std::sort(out.begin(), out.end(),
            [](const GLOBALENTRY& a, const GLOBALENTRY& b) { return a.dwAddress < b.dwAddress; });
  for (size_t i = 0; i < out.size(); ++i)
    out[i].dwNext = i + 1 < out.size() ? out[i + 1].dwAddress : 0;
  return out;
}

// Looking into a block for a local heap costs more than the rest: only the
// entry handed out gets it.
GLOBALENTRY Finished(const GLOBALENTRY& e) {
  GLOBALENTRY out = e;
  out.wHeapPresent = e.hBlock && kernel::LocalHeap(e.hBlock).valid() ? TRUE : FALSE;
  return out;
}

void FillLocal(LOCALENTRY* e, const kernel::LocalBlockInfo& b, WORD hHeap, WORD heapType) {
  e->hHandle = b.handle;
  e->wAddress = b.address;
  e->wSize = b.size;
  e->wFlags = b.free ? LF_FREE : b.moveable ? LF_MOVEABLE : LF_FIXED;
  e->wcLock = b.lockCount;
  e->wType = b.free ? LT_FREE : b.type;
  e->hHeap = hHeap;
  e->wHeapType = heapType;
  e->wNext = b.next;
}

}  // namespace

BOOL GlobalFirst(GLOBALENTRY* entry, WORD flags) {
  if (!entry || entry->dwSize != sizeof(GLOBALENTRY)) return FALSE;
  auto all = Entries(flags);
  if (all.empty()) return FALSE;
  *entry = Finished(all.front());
  return TRUE;
}

BOOL GlobalNext(GLOBALENTRY* entry, WORD flags) {
  if (!entry || entry->dwSize != sizeof(GLOBALENTRY) || entry->dwNext == 0) return FALSE;
  // The walk goes on from the address it was at, so a block freed or made
  // between two calls neither stops it nor makes it loop.
  DWORD from = entry->dwNext;
  for (auto& e : Entries(flags)) {
    if (e.dwAddress >= from) {
      *entry = Finished(e);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL GlobalEntryHandle(GLOBALENTRY* entry, HGLOBAL item) {
  if (!entry || entry->dwSize != sizeof(GLOBALENTRY)) return FALSE;
  kernel::GlobalBlock* b = kernel::Heap().find(item);
  if (!b) return FALSE;
  for (auto& e : Entries(GLOBAL_ALL)) {
    if (e.dwAddress == b->linear && e.wType != GT_FREE) {
      *entry = Finished(e);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL GlobalInfo(GLOBALINFO* info) {
  if (!info || info->dwSize != sizeof(GLOBALINFO)) return FALSE;
  auto clip = [](size_t n) { return static_cast<WORD>(std::min<size_t>(n, 0xFFFF)); };
  info->wcItems = clip(Entries(GLOBAL_ALL).size());
  info->wcItemsFree = clip(Entries(GLOBAL_FREE).size());
  info->wcItemsLRU = clip(Entries(GLOBAL_LRU).size());
  return TRUE;
}

BOOL LocalFirst(LOCALENTRY* entry, HGLOBAL hHeap) {
  if (!entry || entry->dwSize != sizeof(LOCALENTRY)) return FALSE;
  kernel::LocalHeap heap(hHeap);
  kernel::LocalBlockInfo b;
  if (!heap.first(&b)) return FALSE;
  FillLocal(entry, b, hHeap, heap.heapType());
  return TRUE;
}

BOOL LocalNext(LOCALENTRY* entry) {
  if (!entry || entry->dwSize != sizeof(LOCALENTRY) || entry->wNext == 0) return FALSE;
  kernel::LocalHeap heap(entry->hHeap);
  kernel::LocalBlockInfo b;
  if (!heap.blockAt(entry->wNext, &b)) return FALSE;
  FillLocal(entry, b, entry->hHeap, heap.heapType());
  return TRUE;
}

BOOL LocalInfo(LOCALINFO* info, HGLOBAL hHeap) {
  if (!info || info->dwSize != sizeof(LOCALINFO)) return FALSE;
  kernel::LocalHeap heap(hHeap);
  if (!heap.valid()) return FALSE;
  info->wcItems = static_cast<WORD>(heap.blocks().size());
  return TRUE;
}

BOOL MemManInfo(MEMMANINFO* info) {
  if (!info || info->dwSize != sizeof(MEMMANINFO)) return FALSE;
  Pc& pc = Pc::current();
  constexpr DWORD kPage = 4096;
  auto& heap = kernel::Heap();
  DWORD freePages = heap.freeBytes() / kPage;
  DWORD physical = pc.config().physicalPages;
  info->dwLargestFreeBlock = heap.largestFree();
  info->dwMaxPagesAvailable = freePages;
  info->dwMaxPagesLockable = std::min(freePages, physical);
  info->dwTotalLinearSpace = pc.memory().size() / kPage;
  info->dwTotalUnlockedPages = freePages;
  info->dwFreePages = std::min(freePages, physical);
  info->dwTotalPages = physical;
  info->dwFreeLinearSpace = freePages;
  info->dwSwapFilePages = 0;
  info->wPageSize = kPage;
  return TRUE;
}

}  // namespace win16
