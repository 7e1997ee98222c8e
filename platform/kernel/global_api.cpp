// KERNEL global-heap and selector entries.
#include "platform/kernel/far_string.h"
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

DWORD GetSelectorBase(UINT sel) {
  const Descriptor* d = Pc::current().ldt().get(static_cast<uint16_t>(sel));
  return d ? d->base : 0;
}

DWORD GetSelectorLimit(UINT sel) {
  const Descriptor* d = Pc::current().ldt().get(static_cast<uint16_t>(sel));
  return d ? d->limit : 0;
}

UINT AllocSelector(UINT sel) {
  auto& ldt = Pc::current().ldt();
  if (!sel) return ldt.allocate(1, 0, 0, kAccessData);
  const Descriptor* d = ldt.get(static_cast<uint16_t>(sel));
  if (!d) return 0;
  const Descriptor copy = *d;
  return ldt.allocate(1, copy.base, copy.limit, copy.access);
}

UINT FreeSelector(UINT sel) {
  // A block's own selectors go with GlobalFree only: freeing one here would
  // let the next allocation reuse it while the block still names it.
  for (auto& [first, b] : Heap().blocks()) {
    const uint32_t off = static_cast<uint32_t>(static_cast<uint16_t>(sel | 7) - first);
    if (sel == b.handleSel || (static_cast<uint16_t>(sel | 7) >= first &&
                               off < uint32_t(b.selectorCount) * DescriptorTable::kIncrement)) {
      return sel;
    }
  }
  return Pc::current().ldt().free(static_cast<uint16_t>(sel)) ? 0 : sel;
}

UINT SetSelectorBase(UINT sel, DWORD base) {
  return Pc::current().ldt().setBase(static_cast<uint16_t>(sel), base) ? sel : 0;
}

UINT SetSelectorLimit(UINT sel, DWORD limit) {
  Pc::current().ldt().setLimit(static_cast<uint16_t>(sel), limit);
  return 0;
}

UINT PrestoChangoSelector(UINT src, UINT dst) {
  auto& ldt = Pc::current().ldt();
  const Descriptor* s = ldt.get(static_cast<uint16_t>(src));
  if (!s || !ldt.get(static_cast<uint16_t>(dst))) return 0;
  const Descriptor from = *s;
  // Bit 3 of the access byte tells code from data; a code alias is
  // execute/read, a data alias read/write.
  const bool code = (from.access & 0x08) != 0;
  const uint16_t access = static_cast<uint16_t>((from.access & ~0x0E) | (code ? 0x02 : 0x0A));
  if (!ldt.setBase(static_cast<uint16_t>(dst), from.base) || !ldt.setLimit(static_cast<uint16_t>(dst), from.limit) ||
      !ldt.setAccess(static_cast<uint16_t>(dst), access)) {
    return 0;
  }
  return dst;
}

namespace {
enum class Use { Read, Write, Execute };

// True when [off, off+count) of `p`'s selector can be used that way.
bool Usable(FARPTR p, DWORD count, Use use) {
  const Descriptor* d = Pc::current().ldt().get(SELECTOROF(p));
  if (!d || !d->present) return false;
  const bool code = (d->access & 0x08) != 0;
  const bool rw = (d->access & 0x02) != 0;  // data: writable; code: readable
  if (use == Use::Write && (code || !rw)) return false;
  if (use == Use::Read && code && !rw) return false;
  if (use == Use::Execute && !code) return false;
  if (count == 0) return true;
  return Pc::current().ldt().linear(p, count).has_value();
}
}  // namespace

BOOL IsBadReadPtr(FARPTR p, UINT count) { return count && !Usable(p, count, Use::Read) ? TRUE : FALSE; }
BOOL IsBadWritePtr(FARPTR p, UINT count) { return count && !Usable(p, count, Use::Write) ? TRUE : FALSE; }
BOOL IsBadHugeReadPtr(FARPTR p, DWORD count) { return count && !Usable(p, count, Use::Read) ? TRUE : FALSE; }
BOOL IsBadHugeWritePtr(FARPTR p, DWORD count) { return count && !Usable(p, count, Use::Write) ? TRUE : FALSE; }
BOOL IsBadCodePtr(FARPTR p) { return Usable(p, 1, Use::Execute) ? FALSE : TRUE; }

BOOL IsBadStringPtr(FARPTR p, UINT max) {
  if (!max) return FALSE;
  if (!Usable(p, 0, Use::Read)) return TRUE;
  std::string s;
  // Bad unless the NUL, or `max` bytes, lie within the limit.
  return ReadFarString(p, &s, max) || s.size() >= max ? FALSE : TRUE;
}

void GlobalFix(HGLOBAL h) {
  kernel::GlobalBlock* b = Heap().find(h);
  if (b && b->lockCount < 0xFF) ++b->lockCount;
}

BOOL GlobalUnfix(HGLOBAL h) {
  kernel::GlobalBlock* b = Heap().find(h);
  if (!b) return FALSE;
  if (b->lockCount > 0) --b->lockCount;
  return b->lockCount > 0 ? TRUE : FALSE;
}

DWORD GlobalCompact(DWORD) { return Heap().largestFree(); }

HGLOBAL LockSegment(UINT segment) {
  if (segment == static_cast<UINT>(-1)) {
    kernel::Instance* i = kernel::CurrentInstance();
    if (!i) return 0;
    segment = i->handle;
  }
  kernel::GlobalBlock* b = Heap().find(static_cast<HANDLE>(segment));
  if (!b) return 0;
  // As GlobalLock: only a moveable segment counts locks.
  if ((b->flags & GMEM_MOVEABLE) && b->lockCount < 0xFF) ++b->lockCount;
  return b->handle;
}

void UnlockSegment(UINT segment) {
  if (segment == static_cast<UINT>(-1)) {
    kernel::Instance* i = kernel::CurrentInstance();
    if (!i) return;
    segment = i->handle;
  }
  if (kernel::GlobalBlock* b = Heap().find(static_cast<HANDLE>(segment)); b && b->lockCount > 0) --b->lockCount;
}

}  // namespace win16
