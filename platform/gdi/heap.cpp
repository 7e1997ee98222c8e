// GDI's heap: its data segment, with a handle table at 0x0100 and records
// from 0x2000.  A handle is the offset of its 4-byte table entry, whose
// first word is the record's offset and second its size.
//
// FIXME: this is GDI's own layout; it moves onto KERNEL's LocalInit and
// LocalAlloc (moveable blocks) once those exist, keeping [heap:h] = R.
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"

namespace pcv::gdi {

using namespace win16;

namespace {

constexpr WORD kHandleTable = 0x0100;
constexpr WORD kHandleEnd = 0x2000;
constexpr WORD kRecords = 0x2000;
constexpr WORD kHeapEnd = 0xFF00;

void Init(GdiState& g) {
  kernel::LoadedModule* m = kernel::FindLoadedByName("GDI");
  if (m && m->dgroup) {
    g.heapSel = m->dgroup;
  } else {
    g.heapSel = kernel::Heap().alloc(GMEM_FIXED | GMEM_ZEROINIT, kHeapEnd, m ? m->hModule : 0);
  }
  if (auto* b = kernel::Heap().find(g.heapSel)) b->type = 1;  // GT_DGROUP
  for (WORD h = static_cast<WORD>(kHandleEnd - 4); h >= kHandleTable; h = static_cast<WORD>(h - 4))
    g.freeHandles.push_back(h);
  const DWORD size = GlobalSize(g.heapSel);
  const WORD end = static_cast<WORD>(size > kHeapEnd ? kHeapEnd : size);
  g.freeSpace[kRecords] = static_cast<WORD>(end - kRecords);

  // The device record and the system palette block it leads to.
  g.deviceRecord = AllocRecord(kDeviceRecordSize);
  g.systemPaletteBlock =
      kernel::Heap().alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 6 + 256 * 4, m ? m->hModule : 0);
  std::memcpy(Heap(static_cast<WORD>(g.deviceRecord + kDevicePaletteBlock), 2),
              &g.systemPaletteBlock, 2);
  MakeStockObjects(g);
  display::TheScreen().onPaletteChange = [] { MirrorSystemPalette(); };
  MirrorSystemPalette();
}

}  // namespace

GdiState& State() {
  GdiState& g = Pc::current().state<GdiState>();
  if (!g.ready) {
    g.ready = true;
    Init(g);
  }
  return g;
}

uint8_t* Heap(WORD offset, WORD len) {
  GdiState& g = Pc::current().state<GdiState>();
  return static_cast<uint8_t*>(HostPtrOf(MAKELP(g.heapSel, offset), len));
}

WORD HeapSelector() { return State().heapSel; }
void* HeapPtr(WORD offset, WORD len) { return Heap(offset, len); }

WORD AllocRecord(WORD size) {
  GdiState& g = Pc::current().state<GdiState>();
  size = static_cast<WORD>((size + 3) & ~3);
  for (auto it = g.freeSpace.begin(); it != g.freeSpace.end(); ++it) {
    if (it->second < size) continue;
    const WORD at = it->first;
    const WORD left = static_cast<WORD>(it->second - size);
    g.freeSpace.erase(it);
    if (left) g.freeSpace[static_cast<WORD>(at + size)] = left;
    g.recordSizes[at] = size;
    std::memset(Heap(at, size), 0, size);
    return at;
  }
  return 0;
}

void FreeRecord(WORD offset) {
  GdiState& g = State();
  auto it = g.recordSizes.find(offset);
  if (it == g.recordSizes.end()) return;
  WORD at = offset, size = it->second;
  g.recordSizes.erase(it);
  auto next = g.freeSpace.find(static_cast<WORD>(at + size));
  if (next != g.freeSpace.end()) {
    size = static_cast<WORD>(size + next->second);
    g.freeSpace.erase(next);
  }
  auto prev = g.freeSpace.lower_bound(at);
  if (prev != g.freeSpace.begin()) {
    --prev;
    if (prev->first + prev->second == at) {
      at = prev->first;
      size = static_cast<WORD>(size + prev->second);
      g.freeSpace.erase(prev);
    }
  }
  g.freeSpace[at] = size;
}

HANDLE NewHandle(WORD recordSize, ObjectType type) {
  GdiState& g = State();
  if (g.freeHandles.empty()) return 0;
  const WORD rec = AllocRecord(recordSize);
  if (!rec) return 0;
  const HANDLE h = g.freeHandles.back();
  g.freeHandles.pop_back();
  const WORD entry[2] = {rec, recordSize};
  std::memcpy(Heap(h, 4), entry, 4);
  const WORD t = type;
  std::memcpy(Heap(static_cast<WORD>(rec + kDcType), 2), &t, 2);
  return h;
}

void FreeHandle(HANDLE h) {
  GdiState& g = State();
  WORD rec = RecordOf(h);
  if (!rec) return;
  FreeRecord(rec);
  std::memset(Heap(h, 4), 0, 4);
  g.freeHandles.push_back(h);
}

WORD RecordOf(HANDLE h) {
  if (h < kHandleTable || h >= kHandleEnd || (h & 3)) return 0;
  WORD rec;
  std::memcpy(&rec, Heap(h, 2), 2);
  return rec;
}

}  // namespace pcv::gdi
