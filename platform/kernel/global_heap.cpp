#include "platform/kernel/global_heap.h"

#include <cstring>

#include "platform/dos/mcb.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::kernel {

using namespace win16;

namespace {
constexpr uint32_t roundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }
}  // namespace

GlobalHeap& Heap() { return Pc::current().state<GlobalHeap>(); }

GlobalHeap::GlobalHeap() {
  uint32_t top = Pc::current().memory().size();
  free_[kHeapStart] = top - kHeapStart;
}

std::optional<uint32_t> GlobalHeap::takeSpace(uint32_t size) {
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second >= size) {
      uint32_t at = it->first;
      uint32_t left = it->second - size;
      free_.erase(it);
      if (left) free_[at + size] = left;
      return at;
    }
  }
  return std::nullopt;
}

void GlobalHeap::giveSpace(uint32_t linear, uint32_t size) {
  auto [it, ok] = free_.emplace(linear, size);
  (void)ok;
  auto next = std::next(it);
  if (next != free_.end() && it->first + it->second == next->first) {
    it->second += next->second;
    free_.erase(next);
  }
  if (it != free_.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second == it->first) {
      prev->second += it->second;
      free_.erase(it);
    }
  }
}

uint16_t GlobalHeap::makeSelectors(uint32_t linear, uint32_t size, uint16_t* count) {
  uint16_t n = static_cast<uint16_t>(size == 0 ? 1 : (size + 0xFFFF) / 0x10000);
  auto& ldt = Pc::current().ldt();
  uint16_t sel = ldt.allocate(n, linear, size ? size - 1 : 0);
  if (!sel) return 0;
  // Tiled selectors: each later one starts 64 KB on and reaches the end.
  for (uint16_t i = 1; i < n; ++i) {
    uint16_t s = static_cast<uint16_t>(sel + i * DescriptorTable::kIncrement);
    ldt.setLimit(s, size - i * 0x10000u - 1);
  }
  *count = n;
  return sel;
}

void GlobalHeap::dropSelectors(GlobalBlock& b) {
  auto& ldt = Pc::current().ldt();
  for (uint16_t i = 0; i < b.selectorCount; ++i) {
    ldt.free(static_cast<uint16_t>(b.selector + i * DescriptorTable::kIncrement));
  }
}

HGLOBAL GlobalHeap::alloc(uint16_t flags, uint32_t size, HANDLE owner) {
  if (size > 16u * 1024 * 1024) return 0;
  uint32_t rounded = roundUp(size ? size : 1, 32);
  auto at = takeSpace(rounded);
  if (!at) return 0;
  uint16_t count = 0;
  uint16_t sel = makeSelectors(*at, rounded, &count);
  if (!sel) {
    giveSpace(*at, rounded);
    return 0;
  }
  auto& mem = Pc::current().memory();
  // Fresh blocks are always zero here; GMEM_ZEROINIT is honoured on reuse.
  std::memset(mem.host(*at, rounded), 0, rounded);
  GlobalBlock b;
  b.selector = sel;
  b.selectorCount = count;
  b.linear = *at;
  b.size = rounded;
  b.flags = flags;
  b.owner = owner;
  b.handle = (flags & GMEM_MOVEABLE) ? static_cast<HGLOBAL>(sel & ~1) : sel;
  blocks_[sel] = b;
  return b.handle;
}

GlobalBlock* GlobalHeap::find(HANDLE h) {
  if (!h) return nullptr;
  auto it = blocks_.find(static_cast<WORD>(h | 1));
  if (it != blocks_.end()) {
    // A moveable handle is the selector with bit 0 cleared; a fixed one the
    // selector itself.  Both forms find the block, as GlobalHandle does.
    return &it->second;
  }
  return nullptr;
}

GlobalBlock* GlobalHeap::byLinear(uint32_t linear) {
  for (auto& [sel, b] : blocks_) {
    if (linear >= b.linear && linear < b.linear + b.size) return &b;
  }
  return nullptr;
}

HGLOBAL GlobalHeap::realloc(HGLOBAL h, uint32_t size, uint16_t flags) {
  GlobalBlock* b = find(h);
  if (!b || b->dos) return 0;
  if (flags & GMEM_MODIFY) {
    // Only the flags change (moveable/discardable).
    b->flags = static_cast<uint16_t>((b->flags & ~(GMEM_DISCARDABLE)) | (flags & GMEM_DISCARDABLE));
    return b->handle;
  }
  uint32_t rounded = roundUp(size ? size : 1, 32);
  auto& mem = Pc::current().memory();
  if (rounded <= b->size) {
    giveSpace(b->linear + rounded, b->size - rounded);
    b->size = rounded;
  } else {
    // A fixed block or a locked one may move only with GMEM_MOVEABLE.
    bool mayMove = (b->flags & GMEM_MOVEABLE) ? (b->lockCount == 0 || (flags & GMEM_MOVEABLE))
                                               : (flags & GMEM_MOVEABLE) != 0;
    auto grown = free_.find(b->linear + b->size);
    if (grown != free_.end() && grown->second >= rounded - b->size) {
      uint32_t need = rounded - b->size;
      uint32_t start = grown->first, left = grown->second - need;
      free_.erase(grown);
      if (left) free_[start + need] = left;
    } else {
      if (!mayMove) return 0;
      auto at = takeSpace(rounded);
      if (!at) return 0;
      std::memcpy(mem.host(*at, rounded), mem.host(b->linear, b->size), b->size);
      giveSpace(b->linear, b->size);
      b->linear = *at;
    }
    // The grown part reads as zero, with or without GMEM_ZEROINIT.
    std::memset(mem.host(b->linear + b->size, rounded - b->size), 0, rounded - b->size);
    b->size = rounded;
  }
  // Re-make the selectors over the new extent, keeping the first one.
  auto& ldt = Pc::current().ldt();
  uint16_t need = static_cast<uint16_t>((b->size + 0xFFFF) / 0x10000);
  if (need != b->selectorCount) {
    GlobalBlock copy = *b;
    dropSelectors(copy);
    uint16_t count = 0;
    uint16_t sel = makeSelectors(b->linear, b->size, &count);
    if (!sel) return 0;
    GlobalBlock moved = copy;
    moved.selector = sel;
    moved.selectorCount = count;
    moved.handle = (moved.flags & GMEM_MOVEABLE) ? static_cast<HGLOBAL>(sel & ~1) : sel;
    blocks_.erase(copy.selector);
    blocks_[sel] = moved;
    return moved.handle;
  }
  for (uint16_t i = 0; i < b->selectorCount; ++i) {
    uint16_t s = static_cast<uint16_t>(b->selector + i * DescriptorTable::kIncrement);
    ldt.setBase(s, b->linear + i * 0x10000u);
    ldt.setLimit(s, b->size - i * 0x10000u - 1);
  }
  return b->handle;
}

HGLOBAL GlobalHeap::free(HGLOBAL h) {
  GlobalBlock* b = find(h);
  if (!b || b->dos) return h;
  GlobalBlock copy = *b;
  dropSelectors(copy);
  giveSpace(copy.linear, copy.size);
  blocks_.erase(copy.selector);
  return 0;
}

uint32_t GlobalHeap::dosAlloc(uint32_t size, HANDLE owner) {
  auto& pc = Pc::current();
  auto& mcb = pc.state<dos::McbChain>();
  uint32_t paras = (size + 15) / 16;
  if (paras == 0 || paras > 0xFFFF) return 0;
  uint16_t seg = mcb.allocate(static_cast<uint16_t>(paras), dos::McbChain::kOwnerDos);
  if (!seg) return 0;
  uint32_t linear = uint32_t(seg) << 4;
  uint32_t bytes = paras * 16;
  uint16_t count = 0;
  uint16_t sel = makeSelectors(linear, bytes, &count);
  if (!sel) {
    mcb.free(seg);
    return 0;
  }
  GlobalBlock b;
  b.selector = sel;
  b.selectorCount = count;
  b.linear = linear;
  b.size = bytes;
  b.flags = GMEM_FIXED;
  b.owner = owner;
  b.dos = true;
  b.handle = sel;
  blocks_[sel] = b;
  return (uint32_t(seg) << 16) | sel;
}

WORD GlobalHeap::dosFree(WORD sel) {
  GlobalBlock* b = find(sel);
  if (!b || !b->dos) return sel;
  GlobalBlock copy = *b;
  dropSelectors(copy);
  Pc::current().state<dos::McbChain>().free(static_cast<uint16_t>((copy.linear >> 4) & 0xFFFF));
  blocks_.erase(copy.selector);
  return 0;
}

void GlobalHeap::freeOwnedBy(HANDLE owner) {
  if (!owner) return;
  std::vector<GlobalBlock> doomed;
  for (auto& [sel, b] : blocks_) {
    if (b.owner == owner) doomed.push_back(b);
  }
  for (auto& b : doomed) {
    if (b.dos) dosFree(b.selector);
    else free(b.handle);
  }
}

void GlobalHeap::setOwner(HGLOBAL h, HANDLE owner) {
  if (GlobalBlock* b = find(h)) b->owner = owner;
}

uint32_t GlobalHeap::freeBytes() const {
  uint32_t n = 0;
  for (auto& [a, s] : free_) n += s;
  return n;
}

uint32_t GlobalHeap::largestFree() const {
  uint32_t n = 0;
  for (auto& [a, s] : free_) n = s > n ? s : n;
  return n;
}

}  // namespace pcv::kernel
