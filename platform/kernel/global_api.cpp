// KERNEL global-heap and selector entries.
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/kernel/tasks.h"
#include "platform/pc/pc.h"

namespace win16 {

using namespace pcv;
using pcv::kernel::Heap;

namespace {
// GMEM_DDESHARE blocks belong to the allocating module, others to the task.
HANDLE OwnerFor(UINT flags) {
  if (flags & GMEM_DDESHARE) {
    if (auto* i = kernel::CurrentInstance(); i && i->module) return i->module->hModule;
  }
  return kernel::CurrentOwner();
}
}  // namespace

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) { return Heap().alloc(flags, bytes, OwnerFor(flags)); }

HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags) { return Heap().realloc(h, bytes, flags); }

HGLOBAL GlobalFree(HGLOBAL h) { return Heap().free(h); }

void* GlobalLock(HGLOBAL h) {
  kernel::GlobalBlock* b = Heap().find(h);
  if (!b || b->discarded) return nullptr;
  if ((b->flags & GMEM_MOVEABLE) && b->lockCount < 0xFF) ++b->lockCount;
  return Pc::current().memory().host(b->linear, b->size);
}

FARPTR GlobalLockFar(HGLOBAL h) {
  kernel::GlobalBlock* b = Heap().find(h);
  if (!b || !GlobalLock(h)) return 0;
  return MAKELP(b->selector, 0);
}

BOOL GlobalUnlock(HGLOBAL h) {
  kernel::GlobalBlock* b = Heap().find(h);
  if (!b) return FALSE;
  if (b->lockCount > 0) --b->lockCount;
  return b->lockCount > 0 ? TRUE : FALSE;
}

DWORD GlobalSize(HGLOBAL h) {
  kernel::GlobalBlock* b = Heap().find(h);
  return b ? b->size : 0;
}

UINT GlobalFlags(HGLOBAL h) {
  kernel::GlobalBlock* b = Heap().find(h);
  if (!b) return 0;
  UINT f = b->lockCount;
  if (b->flags & GMEM_DISCARDABLE) f |= 0x0100;
  if (b->discarded) f |= GMEM_DISCARDED;
  if (b->flags & GMEM_DDESHARE) f |= GMEM_DDESHARE;
  return f;
}

DWORD GlobalHandle(UINT selector) {
  kernel::GlobalBlock* b = Heap().find(static_cast<HANDLE>(selector));
  if (!b) return 0;
  return (DWORD(b->selector) << 16) | b->handle;
}

DWORD GlobalDosAlloc(DWORD bytes) { return Heap().dosAlloc(bytes, kernel::CurrentOwner()); }

UINT GlobalDosFree(UINT selector) { return Heap().dosFree(static_cast<WORD>(selector)); }

DWORD GetFreeSpace(UINT flags) {
  // A "freespace" setting that is no number is ignored rather than ending
  // the asking task.
  if (auto v = Pc::current().config().numberSetting("freespace")) return *v;
  return Heap().freeBytes();
}

FARPTR FarPtrOf(const void* p) {
  auto& pc = Pc::current();
  auto lin = pc.memory().linearOf(p);
  if (!lin) return 0;
  if (kernel::GlobalBlock* b = Heap().byLinear(*lin)) {
    uint32_t off = *lin - b->linear;
    return MAKELP(static_cast<WORD>(b->selector + (off >> 16) * DescriptorTable::kIncrement),
                  static_cast<WORD>(off & 0xFFFF));
  }
  return pc.ldt().farOf(p);
}

void* HostPtrOf(FARPTR p, DWORD len) { return Pc::current().ldt().host(p, len); }

void* MustHostPtr(FARPTR p, DWORD len) { return Pc::current().ldt().mustHost(p, len); }

WORD GetSelectorBase(UINT sel) { return LOWORD(GetSelectorBaseLinear(sel)); }

DWORD GetSelectorBaseLinear(UINT sel) {
  const Descriptor* d = Pc::current().ldt().get(static_cast<uint16_t>(sel));
  return d ? d->base : 0;
}

DWORD GetSelectorLimit(UINT sel) {
  const Descriptor* d = Pc::current().ldt().get(static_cast<uint16_t>(sel));
  return d ? d->limit : 0;
}

}  // namespace win16
