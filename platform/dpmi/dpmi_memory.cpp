// DPMI 0100h-0102h (DOS memory), 0500h-0502h (extended memory), 0604h.
#include <cstring>
#include <map>

#include "platform/dos/mcb.h"
#include "platform/dos/realmode.h"
#include "platform/dpmi/dpmi_private.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/tasks.h"
#include "platform/pc/pc.h"

namespace pcv::dpmi::detail {

namespace {

dos::McbChain& Mcb() { return Pc::current().state<dos::McbChain>(); }

// The DOS block whose first selector is `sel`.
kernel::GlobalBlock* DosBlock(uint16_t sel) {
  kernel::GlobalBlock* b = kernel::Heap().find(sel);
  return b && b->dos && b->selector == sel ? b : nullptr;
}

// Blocks of 0501h by their DPMI handle.
struct MemoryBlocks {
  uint32_t nextHandle = 1;
  struct Block {
    win16::HGLOBAL global;
    uint32_t linear;
  };
  std::map<uint32_t, Block> byHandle;
};

}  // namespace

void AllocateDosMemory(Regs& r) {
  uint32_t packed = r.bx ? kernel::Heap().dosAlloc(uint32_t(r.bx) * 16, kernel::CurrentOwner()) : 0;
  if (!packed) {
    r.bx = Mcb().largestFree();
    return Fail(r, kDosInsufficientMemory);
  }
  r.ax = win16::HIWORD(packed);
  r.dx = win16::LOWORD(packed);
  Succeed(r);
}

void FreeDosMemory(Regs& r) {
  kernel::GlobalBlock* b = DosBlock(r.dx);
  if (!b) return Fail(r, kDosInvalidBlock);
  uint32_t linear = b->linear, size = b->size;
  if (kernel::Heap().dosFree(r.dx) != 0) return Fail(r, kDosInvalidBlock);
  // Native real-mode code placed in the block goes with it.
  dos::DropRealModeEntriesIn(linear, size);
  Succeed(r);
}

void ResizeDosMemory(Regs& r) {
  kernel::GlobalBlock* b = DosBlock(r.dx);
  if (!b) return Fail(r, kDosInvalidBlock);
  if (r.bx == 0) return Fail(r, kInvalidValue);
  uint32_t bytes = uint32_t(r.bx) * 16;
  uint16_t tiles = static_cast<uint16_t>((bytes + 0xFFFF) / 0x10000);
  // The block's selectors are consecutive; growing past them would need
  // the next descriptors, which may belong to someone else.
  if (tiles > b->selectorCount) return Fail(r, kDescriptorUnavailable);
  uint16_t seg = static_cast<uint16_t>(b->linear >> 4);
  uint16_t largest = 0;
  if (!Mcb().resize(seg, r.bx, &largest)) {
    r.bx = largest;
    return Fail(r, kDosInsufficientMemory);
  }
  auto& ldt = Pc::current().ldt();
  for (uint16_t i = tiles; i < b->selectorCount; ++i) {
    ldt.free(static_cast<uint16_t>(b->selector + i * DescriptorTable::kIncrement));
  }
  b->selectorCount = tiles;
  b->size = bytes;
  ldt.setLimit(b->selector, bytes - 1);
  for (uint16_t i = 1; i < tiles; ++i) {
    ldt.setLimit(static_cast<uint16_t>(b->selector + i * DescriptorTable::kIncrement),
                 bytes - i * 0x10000u - 1);
  }
  Succeed(r);
}

void GetFreeMemoryInfo(Regs& r) {
  uint8_t* out = BufferAt(r.es, r.di, 48);
  if (!out) return Fail(r, kInvalidValue);
  Pc& pc = Pc::current();
  auto& heap = kernel::Heap();
  uint32_t linearPages = pc.memory().size() / kPageSize;
  uint32_t freeLinear = heap.freeBytes() / kPageSize;
  uint32_t physical = pc.config().physicalPages;
  uint32_t used = linearPages - freeLinear;
  uint32_t freePhysical = physical > used ? physical - used : 0;
  uint32_t largest = heap.largestFree();
  uint32_t fields[12] = {
      largest,                                  // 00h largest free block, bytes
      largest / kPageSize,                      // 04h largest unlocked allocation, pages
      std::min(largest / kPageSize, freePhysical),  // 08h largest locked allocation
      linearPages,                              // 0Ch linear space, pages
      physical,                                 // 10h unlocked pages in all
      freePhysical,                             // 14h free pages
      physical,                                 // 18h physical pages in all
      freeLinear,                               // 1Ch free linear space, pages
      linearPages > physical ? linearPages - physical : 0,  // 20h paging file, pages
      0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,    // 24h-2Fh reserved
  };
  for (int i = 0; i < 12; ++i) {
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(fields[i] >> (8 * b));
  }
  Succeed(r);
}

void AllocateMemory(Regs& r) {
  uint32_t size = Pair(r.bx, r.cx);
  if (size == 0) return Fail(r, kInvalidValue);
  uint64_t rounded = (uint64_t(size) + kPageSize - 1) / kPageSize * kPageSize;
  if (rounded > 0xFFFFFFFFull) return Fail(r, kLinearMemoryUnavailable);
  auto& heap = kernel::Heap();
  win16::HGLOBAL h = heap.alloc(win16::GMEM_FIXED, static_cast<uint32_t>(rounded), kernel::CurrentOwner());
  if (!h) return Fail(r, kLinearMemoryUnavailable);
  auto& blocks = Pc::current().state<MemoryBlocks>();
  uint32_t handle = blocks.nextHandle++;
  uint32_t linear = heap.find(h)->linear;
  blocks.byHandle[handle] = {h, linear};
  SetPair(r.bx, r.cx, linear);
  SetPair(r.si, r.di, handle);
  Succeed(r);
}

void FreeMemory(Regs& r) {
  auto& blocks = Pc::current().state<MemoryBlocks>();
  auto it = blocks.byHandle.find(Pair(r.si, r.di));
  if (it == blocks.byHandle.end()) return Fail(r, kInvalidHandle);
  auto& heap = kernel::Heap();
  // The owner's exit may have freed it already, and the handle been reused.
  kernel::GlobalBlock* b = heap.find(it->second.global);
  if (b && b->linear == it->second.linear) heap.free(it->second.global);
  blocks.byHandle.erase(it);
  Succeed(r);
}

void GetPageSize(Regs& r) {
  SetPair(r.bx, r.cx, kPageSize);
  Succeed(r);
}

}  // namespace pcv::dpmi::detail
