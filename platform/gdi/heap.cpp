// GDI's heap: a local heap in GDI's data segment.  Every object is a
// moveable block kept locked (so it never moves): its handle is the
// handle-table entry, whose first word is the record's offset R, as in
// Windows 3.1 ([heap:h] = R).  The physical pen and brush of a DC are fixed
// blocks, known by their offsets.  TOOLHELP walks it as a GDI heap.
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"

namespace pcv::gdi {

using namespace win16;

namespace {

void Init(GdiState& g) {
  kernel::LoadedModule* m = kernel::FindLoadedByName("GDI");
  const HANDLE owner = m ? m->hModule : 0;
  g.heapSel = m && m->dgroup ? m->dgroup : kernel::Heap().alloc(GMEM_FIXED | GMEM_ZEROINIT, 0xFF00, owner);
  if (auto* b = kernel::Heap().find(g.heapSel)) b->type = 1;  // GT_DGROUP
  kernel::LocalHeap heap(g.heapSel);
  if (!heap.valid()) {
    const DWORD size = GlobalSize(g.heapSel);
    heap.init(0, static_cast<WORD>((size > 0x10000 ? 0x10000 : size) - 1));
  }
  heap.setHeapType(kernel::kGdiHeap);

  // The device record and the system palette block it leads to.
  g.deviceRecord = AllocRecord(kDeviceRecordSize);
  g.systemPaletteBlock = kernel::Heap().alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 6 + 256 * 4, owner);
  std::memcpy(Heap(static_cast<WORD>(g.deviceRecord + kDevicePaletteBlock), 2), &g.systemPaletteBlock, 2);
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
  kernel::LocalHeap heap(State().heapSel);
  const HLOCAL h = heap.alloc(LMEM_FIXED | LMEM_ZEROINIT, size);
  return h;  // a fixed block's handle is its data offset
}

void FreeRecord(WORD offset) {
  if (offset) kernel::LocalHeap(State().heapSel).free(offset);
}

HANDLE NewHandle(WORD recordSize, ObjectType type) {
  GdiState& g = State();
  kernel::LocalHeap heap(g.heapSel);
  const HLOCAL h = heap.alloc(LMEM_MOVEABLE | LMEM_ZEROINIT, recordSize);
  if (!h) return 0;
  const WORD rec = heap.lock(h);  // held locked: the record never moves
  if (!rec) {
    heap.free(h);
    return 0;
  }
  // TOOLHELP's LT_GDI_ types run pen 1 .. DC 7, as ObjectType does.
  if (type <= kTypeDc) heap.setType(h, static_cast<BYTE>(type));
  const WORD t = type;
  std::memcpy(Heap(static_cast<WORD>(rec + kDcType), 2), &t, 2);
  return h;
}

void FreeHandle(HANDLE h) {
  kernel::LocalHeap heap(State().heapSel);
  heap.unlock(h);
  heap.free(h);
}

WORD RecordOf(HANDLE h) {
  GdiState& g = State();
  if (!g.objects.count(h)) return 0;
  WORD rec;
  std::memcpy(&rec, Heap(h, 2), 2);
  return rec;
}

}  // namespace pcv::gdi
