// TOOLHELP's walks of the global heap and of local heaps.
#include <algorithm>
#include <cstring>
#include <optional>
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
// dwNext is where the walk goes on: the entry's end.
GLOBALENTRY Entry(DWORD address, DWORD size) {
  GLOBALENTRY e{};
  e.dwSize = sizeof(GLOBALENTRY);
  e.dwAddress = address;
  e.dwBlockSize = size;
  e.dwNext = address + size;
  return e;
}

struct WalkStats {
  uint64_t looks = 0;
};

// What the walks cost: every block, DOS arena header and free extent they
// look at.
uint64_t& Looks() { return Pc::current().state<WalkStats>().looks; }

// The heap's entries one at a time, in address order: each call looks only
// near the place asked for, so a whole walk costs about as much as the heap
// has entries.
class HeapView {
 public:
  explicit HeapView(WORD flags) : flags_(flags), heap_(kernel::Heap()) {}

  // The first entry at or after `from` that the flags select.
  std::optional<GLOBALENTRY> from(DWORD from) {
    std::optional<GLOBALENTRY> best;
    auto keep = [&](const GLOBALENTRY& e) {
      if (!best || e.dwAddress < best->dwAddress) best = e;
    };
    if (flags_ != GLOBAL_FREE) {
      for (const kernel::GlobalBlock* b = heap_.firstFrom(from); b;
           b = heap_.firstFrom(b->linear + b->size)) {
        ++Looks();
        if (flags_ == GLOBAL_LRU && !(b->flags & GMEM_DISCARDABLE)) continue;
        keep(OfBlock(*b));
        break;
      }
    }
    if (flags_ == GLOBAL_LRU) return best;
    // Free conventional memory: the free blocks of the DOS chain, free
    // neighbours (which DOS joins when it next searches) as one.
    if (from < (DWORD(dos::McbChain::kTop) << 4)) {
      std::optional<GLOBALENTRY> run;
      for (auto& m : Pc::current().state<dos::McbChain>().walk()) {
        ++Looks();
        const DWORD at = (DWORD(m.mcbSegment) + 1) << 4, end = at + (DWORD(m.paragraphs) << 4);
        if (m.owner != 0 || at < from) {
          if (run) break;
          continue;
        }
        if (run) {
          run->dwBlockSize = end - run->dwAddress;
          run->dwNext = end;
        } else if (end > at) {
          run = Entry(at, end - at);
          run->wType = GT_FREE;
        }
      }
      if (run) keep(*run);
    }
    // Free space above 1 MB.
    auto& extents = heap_.freeExtents();
    if (auto it = extents.lower_bound(from); it != extents.end()) {
      ++Looks();
      GLOBALENTRY e = Entry(it->first, it->second);
      e.wType = GT_FREE;
      keep(e);
    }
    return best;
  }

  GLOBALENTRY OfBlock(const kernel::GlobalBlock& b) {
    GLOBALENTRY e = Entry(b.linear, b.size);
    e.hBlock = b.handle;
    e.wcLock = b.lockCount;
    // Blocks in conventional memory (DOS blocks, a library's fixed data)
    // stay put for real-mode code: Windows page-locks them.
    e.wcPageLock = b.low ? 1 : 0;
    e.hOwner = b.owner ? b.owner : systemOwner();
    if (kernel::IsPdb(b.owner)) e.wFlags |= GF_PDB_OWNER;
    e.wType = b.type;
    // Looking into a block for a local heap costs more than the rest: only
    // the entry handed out gets it.
    e.wHeapPresent = b.handle && kernel::LocalHeap(b.handle).valid() ? TRUE : FALSE;
    return e;
  }

 private:
  // Blocks without an owner belong to the system.
  HANDLE systemOwner() {
    if (!systemOwner_) {
      kernel::LoadedModule* system = kernel::FindLoadedByName("KERNEL");
      systemOwner_ = system ? system->hModule : 0;
    }
    return *systemOwner_;
  }

  WORD flags_;
  kernel::GlobalHeap& heap_;
  std::optional<HANDLE> systemOwner_;
};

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
  auto e = HeapView(flags).from(0);
  if (!e) return FALSE;
  *entry = *e;
  return TRUE;
}

BOOL GlobalNext(GLOBALENTRY* entry, WORD flags) {
  if (!entry || entry->dwSize != sizeof(GLOBALENTRY) || entry->dwNext == 0) return FALSE;
  // The walk goes on from the address it was at, so a block freed or made
  // between two calls neither stops it nor makes it loop.
  auto e = HeapView(flags).from(entry->dwNext);
  if (!e) return FALSE;
  *entry = *e;
  return TRUE;
}

BOOL GlobalEntryHandle(GLOBALENTRY* entry, HGLOBAL item) {
  if (!entry || entry->dwSize != sizeof(GLOBALENTRY)) return FALSE;
  kernel::GlobalBlock* b = kernel::Heap().find(item);
  if (!b) return FALSE;
  *entry = HeapView(GLOBAL_ALL).OfBlock(*b);
  return TRUE;
}

BOOL GlobalInfo(GLOBALINFO* info) {
  if (!info || info->dwSize != sizeof(GLOBALINFO)) return FALSE;
  auto count = [](WORD flags) {
    HeapView view(flags);
    size_t n = 0;
    for (auto e = view.from(0); e && n < 0xFFFF; e = view.from(e->dwNext)) ++n;
    return static_cast<WORD>(n);
  };
  info->wcItems = count(GLOBAL_ALL);
  info->wcItemsFree = count(GLOBAL_FREE);
  info->wcItemsLRU = count(GLOBAL_LRU);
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

namespace pcv::toolhelp {
uint64_t HeapWalkLooks() { return win16::Looks(); }
}  // namespace pcv::toolhelp
