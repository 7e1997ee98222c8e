// DPMI 0000h-000Bh: LDT descriptors.
#include <map>

#include "platform/dos/bios.h"
#include "platform/dpmi/dpmi_private.h"
#include "platform/kernel/global_heap.h"
#include "platform/pc/pc.h"

namespace pcv::dpmi::detail {

namespace {

DescriptorTable& Ldt() { return Pc::current().ldt(); }

// Selectors made by 0002h: one per segment, never freed (as DPMI says).
struct SegmentSelectors {
  std::map<uint16_t, uint16_t> bySegment;
};

// A selector the program may change: allocated and not the system's.
bool Changeable(uint16_t sel) {
  const Descriptor* d = Ldt().get(sel);
  return d && !d->system;
}

}  // namespace

void AllocateDescriptors(Regs& r) {
  if (r.cx == 0) return Fail(r, kInvalidValue);
  uint16_t sel = Ldt().allocate(r.cx, 0, 0, kAccessData);
  if (!sel) return Fail(r, kDescriptorUnavailable);
  r.ax = sel;
  Succeed(r);
}

void FreeDescriptor(Regs& r) {
  if (!Changeable(r.bx)) return Fail(r, kInvalidSelector);
  // Any selector of a global block, tiles included, belongs to the heap.
  for (auto& [first, b] : kernel::Heap().blocks()) {
    uint16_t offset = static_cast<uint16_t>(r.bx - first);
    if (r.bx >= first && offset % DescriptorTable::kIncrement == 0 &&
        offset / DescriptorTable::kIncrement < b.selectorCount) {
      return Fail(r, kInvalidSelector);
    }
  }
  for (auto& [seg, sel] : Pc::current().state<SegmentSelectors>().bySegment) {
    if (sel == r.bx) return Fail(r, kInvalidSelector);
  }
  Ldt().free(r.bx);
  Succeed(r);
}

void SegmentToDescriptor(Regs& r) {
  if (r.bx == 0x0040) {
    r.ax = win16::__0040H;
    return Succeed(r);
  }
  auto& map = Pc::current().state<SegmentSelectors>().bySegment;
  auto it = map.find(r.bx);
  if (it == map.end()) {
    uint16_t sel = Ldt().allocate(1, win16::RealToLinear(r.bx, 0), 0xFFFF, kAccessData);
    if (!sel) return Fail(r, kDescriptorUnavailable);
    it = map.emplace(r.bx, sel).first;
  }
  r.ax = it->second;
  Succeed(r);
}

void GetSelectorIncrement(Regs& r) {
  r.ax = DescriptorTable::kIncrement;
  Succeed(r);
}

void GetSegmentBase(Regs& r) {
  const Descriptor* d = Ldt().get(r.bx);
  if (!d) return Fail(r, kInvalidSelector);
  SetPair(r.cx, r.dx, d->base);
  Succeed(r);
}

void SetSegmentBase(Regs& r) {
  if (!Changeable(r.bx)) return Fail(r, kInvalidSelector);
  uint32_t base = Pair(r.cx, r.dx);
  if (base >= Pc::current().memory().size()) return Fail(r, kInvalidLinearAddress);
  Ldt().setBase(r.bx, base);
  Succeed(r);
}

void SetSegmentLimit(Regs& r) {
  if (!Changeable(r.bx)) return Fail(r, kInvalidSelector);
  uint32_t limit = Pair(r.cx, r.dx);
  // Past 1 MB a descriptor counts in pages, so the low 12 bits must be set.
  if (limit > 0xFFFFF && (limit & 0xFFF) != 0xFFF) return Fail(r, kInvalidValue);
  uint64_t end = uint64_t(Ldt().get(r.bx)->base) + limit;
  if (end >= Pc::current().memory().size()) return Fail(r, kInvalidLinearAddress);
  Ldt().setLimit(r.bx, limit);
  Succeed(r);
}

void SetAccessRights(Regs& r) {
  if (!Changeable(r.bx)) return Fail(r, kInvalidSelector);
  // CL: bit 4 must be 1 (code or data), DPL (bits 5-6) must be 3.  CH: the
  // 386 byte, whose bit 5 must be 0.
  if ((r.cl() & 0x10) == 0 || (r.cl() & 0x60) != 0x60 || (r.ch() & 0x20) != 0) {
    return Fail(r, kInvalidValue);
  }
  Ldt().setAccess(r.bx, r.cx);
  Succeed(r);
}

void CreateAlias(Regs& r) {
  const Descriptor* d = Ldt().get(r.bx);
  if (!d) return Fail(r, kInvalidSelector);
  uint16_t sel = Ldt().allocate(1, d->base, d->limit, kAccessData);
  if (!sel) return Fail(r, kDescriptorUnavailable);
  r.ax = sel;
  Succeed(r);
}

void GetDescriptor(Regs& r) {
  const Descriptor* d = Ldt().get(r.bx);
  if (!d) return Fail(r, kInvalidSelector);
  uint8_t* out = BufferAt(r.es, r.di, 8);
  if (!out) return Fail(r, kInvalidValue);
  bool pages = d->limit > 0xFFFFF;
  uint32_t limit = pages ? d->limit >> 12 : d->limit;
  uint8_t access = static_cast<uint8_t>(d->access);
  access = static_cast<uint8_t>(d->present ? (access | 0x80) : (access & ~0x80));
  out[0] = static_cast<uint8_t>(limit);
  out[1] = static_cast<uint8_t>(limit >> 8);
  out[2] = static_cast<uint8_t>(d->base);
  out[3] = static_cast<uint8_t>(d->base >> 8);
  out[4] = static_cast<uint8_t>(d->base >> 16);
  out[5] = access;
  out[6] = static_cast<uint8_t>(((limit >> 16) & 0x0F) | ((d->access >> 8) & 0x70) | (pages ? 0x80 : 0));
  out[7] = static_cast<uint8_t>(d->base >> 24);
  Succeed(r);
}

}  // namespace pcv::dpmi::detail
