#include "platform/kernel/global_heap.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/mcb.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::kernel {

using namespace win16;

namespace {
constexpr uint32_t roundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }
constexpr uint32_t kLargestBlock = 16u * 1024 * 1024;
constexpr uint16_t TilesFor(uint32_t size) { return static_cast<uint16_t>(size == 0 ? 1 : (size + 0xFFFF) / 0x10000); }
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
  uint16_t n = TilesFor(size);
  uint16_t sel = Pc::current().ldt().allocate(n, linear, size ? size - 1 : 0);
  if (!sel) return 0;
  GlobalBlock b;
  b.selector = sel;
  b.selectorCount = n;
  b.linear = linear;
  b.size = size;
  retile(b);
  *count = n;
  return sel;
}

void GlobalHeap::retile(const GlobalBlock& b) {
  auto& ldt = Pc::current().ldt();
  // Tiled selectors: each later one starts 64 KB on and reaches the end.
  for (uint16_t i = 0; i < b.selectorCount; ++i) {
    uint16_t s = static_cast<uint16_t>(b.selector + i * DescriptorTable::kIncrement);
    ldt.setBase(s, b.linear + i * 0x10000u);
    ldt.setLimit(s, b.size - i * 0x10000u - 1);
  }
  if (b.handleSel) {
    ldt.setBase(b.handleSel, b.linear);
    ldt.setLimit(b.handleSel, b.size - 1);
  }
}

void GlobalHeap::dropSelectors(GlobalBlock& b) {
  auto& ldt = Pc::current().ldt();
  for (uint16_t i = 0; i < b.selectorCount; ++i) {
    ldt.free(static_cast<uint16_t>(b.selector + i * DescriptorTable::kIncrement));
  }
  if (b.handleSel) {
    ldt.free(b.handleSel);
    byHandle_.erase(b.handleSel);
  }
}

HGLOBAL GlobalHeap::alloc(uint16_t flags, uint32_t size, HANDLE owner) {
  if (size > kLargestBlock) return 0;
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
  return add(sel, count, *at, rounded, flags, owner).handle;
}

HGLOBAL GlobalHeap::allocLow(uint16_t flags, uint32_t size, HANDLE owner) {
  if (size < 0xA0000) {
    if (GlobalBlock* b = lowBlock(roundUp(size ? size : 1, 32), flags, owner)) {
      std::memset(Pc::current().memory().host(b->linear, b->size), 0, b->size);
      return b->handle;
    }
  }
  return alloc(flags, size, owner);
}

GlobalBlock* GlobalHeap::lowBlock(uint32_t bytes, uint16_t flags, HANDLE owner) {
  auto& mcb = Pc::current().state<dos::McbChain>();
  const uint32_t paras = bytes / 16;
  if (paras == 0 || paras > 0xFFFF) return nullptr;
  const uint16_t seg = mcb.allocate(static_cast<uint16_t>(paras), dos::McbChain::kOwnerDos);
  if (!seg) return nullptr;
  const uint32_t linear = uint32_t(seg) << 4;
  uint16_t count = 0;
  const uint16_t sel = makeSelectors(linear, bytes, &count);
  if (!sel) {
    mcb.free(seg);
    return nullptr;
  }
  GlobalBlock& b = add(sel, count, linear, bytes, flags, owner);
  b.low = true;
  return &b;
}

GlobalBlock& GlobalHeap::add(uint16_t sel, uint16_t count, uint32_t linear, uint32_t size,
                             uint16_t flags, HANDLE owner) {
  GlobalBlock b;
  b.selector = sel;
  b.selectorCount = count;
  b.linear = linear;
  b.size = size;
  b.flags = flags;
  b.owner = owner;
  b.handle = (flags & GMEM_MOVEABLE) ? static_cast<HGLOBAL>(sel & ~1) : sel;
  byAddress_[linear] = sel;
  return blocks_[sel] = b;
}

GlobalBlock* GlobalHeap::find(HANDLE h) {
  if (!h) return nullptr;
  auto it = blocks_.find(static_cast<WORD>(h | 1));
  if (it != blocks_.end()) {
    // A moveable handle is the selector with bit 0 cleared; a fixed one the
    // selector itself.  Both forms find the block, as GlobalHandle does.
    return &it->second;
  }
  auto moved = byHandle_.find(static_cast<WORD>(h | 1));
  if (moved != byHandle_.end()) return &blocks_.at(moved->second);
  return nullptr;
}

GlobalBlock* GlobalHeap::byLinear(uint32_t linear) {
  auto it = byAddress_.upper_bound(linear);
  if (it == byAddress_.begin()) return nullptr;
  GlobalBlock& b = blocks_.at(std::prev(it)->second);
  return linear < b.linear + b.size ? &b : nullptr;
}

const GlobalBlock* GlobalHeap::firstFrom(uint32_t linear) const {
  auto it = byAddress_.lower_bound(linear);
  return it == byAddress_.end() ? nullptr : &blocks_.at(it->second);
}

bool GlobalHeap::resizeSpace(GlobalBlock& b, uint32_t rounded, uint16_t flags) {
  auto& mem = Pc::current().memory();
  // A fixed block or a locked one may move only with GMEM_MOVEABLE.
  bool mayMove = (b.flags & GMEM_MOVEABLE) ? (b.lockCount == 0 || (flags & GMEM_MOVEABLE))
                                            : (flags & GMEM_MOVEABLE) != 0;
  if (b.low) {
    // In its DOS block while that can take it, else moved above 1 MB.
    auto& mcb = Pc::current().state<dos::McbChain>();
    const auto seg = static_cast<uint16_t>(b.linear >> 4);
    if (rounded / 16 <= 0xFFFF && mcb.resize(seg, static_cast<uint16_t>(rounded / 16))) {
      if (rounded > b.size) std::memset(mem.host(b.linear + b.size, rounded - b.size), 0, rounded - b.size);
      b.size = rounded;
      return true;
    }
    if (!mayMove) return false;
    auto at = takeSpace(rounded);
    if (!at) return false;
    std::memcpy(mem.host(*at, rounded), mem.host(b.linear, b.size), std::min(b.size, rounded));
    if (rounded > b.size) std::memset(mem.host(*at + b.size, rounded - b.size), 0, rounded - b.size);
    mcb.free(seg);
    b.linear = *at;
    b.low = false;
    b.size = rounded;
    return true;
  }
  if (rounded <= b.size) {
    if (rounded < b.size) giveSpace(b.linear + rounded, b.size - rounded);
    b.size = rounded;
    return true;
  }
  auto grown = free_.find(b.linear + b.size);
  if (grown != free_.end() && grown->second >= rounded - b.size) {
    uint32_t need = rounded - b.size;
    uint32_t start = grown->first, left = grown->second - need;
    free_.erase(grown);
    if (left) free_[start + need] = left;
  } else {
    if (!mayMove) return false;
    auto at = takeSpace(rounded);
    if (!at) return false;
    std::memcpy(mem.host(*at, rounded), mem.host(b.linear, b.size), b.size);
    giveSpace(b.linear, b.size);
    b.linear = *at;
  }
  // The grown part reads as zero, with or without GMEM_ZEROINIT.
  std::memset(mem.host(b.linear + b.size, rounded - b.size), 0, rounded - b.size);
  b.size = rounded;
  return true;
}

HGLOBAL GlobalHeap::realloc(HGLOBAL h, uint32_t size, uint16_t flags) {
  GlobalBlock* b = find(h);
  if (!b || b->dos) return 0;
  if (flags & GMEM_MODIFY) {
    // Only the flags change (moveable/discardable).
    b->flags = static_cast<uint16_t>((b->flags & ~(GMEM_DISCARDABLE)) | (flags & GMEM_DISCARDABLE));
    return b->handle;
  }
  if (size > kLargestBlock) return 0;
  const uint32_t rounded = roundUp(size ? size : 1, 32);
  const uint16_t need = TilesFor(rounded);
  const uint16_t have = b->selectorCount;
  const uint32_t oldLinear = b->linear;
  auto& ldt = Pc::current().ldt();
  auto tile = [](uint16_t first, uint16_t i) { return static_cast<uint16_t>(first + i * DescriptorTable::kIncrement); };
  // Selectors first: more tiles come from the entries right after the
  // block's, or else from a new run.  Until both the selectors and the space
  // are there, nothing of the block changes.
  bool grewInPlace = false;
  uint16_t newRun = 0;
  if (need > have) {
    grewInPlace = ldt.claim(tile(b->selector, have), need - have, b->linear, 0);
    if (!grewInPlace && !(newRun = ldt.allocate(need, b->linear, 0))) return 0;
  }
  if (!resizeSpace(*b, rounded, flags)) {
    for (uint16_t i = have; grewInPlace && i < need; ++i) ldt.free(tile(b->selector, i));
    for (uint16_t i = 0; newRun && i < need; ++i) ldt.free(tile(newRun, i));
    return 0;
  }
  if (newRun) {
    // The handle keeps its own entry: the old first tile, or the one it
    // already had.
    GlobalBlock moved = *b;
    const uint16_t keep = moved.handleSel ? moved.handleSel : moved.selector;
    for (uint16_t i = 0; i < have; ++i) {
      if (tile(moved.selector, i) != keep) ldt.free(tile(moved.selector, i));
    }
    blocks_.erase(moved.selector);
    moved.handleSel = keep;
    moved.selector = newRun;
    byHandle_[keep] = newRun;
    b = &(blocks_[newRun] = moved);
  } else {
    for (uint16_t i = need; i < have; ++i) ldt.free(tile(b->selector, i));
  }
  b->selectorCount = need;
  retile(*b);
  byAddress_.erase(oldLinear);
  byAddress_[b->linear] = b->selector;
  return b->handle;
}

HGLOBAL GlobalHeap::free(HGLOBAL h) {
  GlobalBlock* b = find(h);
  if (!b || b->dos) return h;
  GlobalBlock copy = *b;
  dropSelectors(copy);
  if (copy.low) Pc::current().state<dos::McbChain>().free(static_cast<uint16_t>(copy.linear >> 4));
  else giveSpace(copy.linear, copy.size);
  blocks_.erase(copy.selector);
  byAddress_.erase(copy.linear);
  return 0;
}

uint32_t GlobalHeap::dosAlloc(uint32_t size, HANDLE owner) {
  if (size == 0 || size > 0xFFFF0) return 0;
  GlobalBlock* b = lowBlock(roundUp(size, 16), GMEM_FIXED, owner);
  if (!b) return 0;
  b->dos = true;
  return (uint32_t(b->linear >> 4) << 16) | b->selector;
}

WORD GlobalHeap::dosFree(WORD sel) {
  GlobalBlock* b = find(sel);
  if (!b || !b->dos) return sel;
  GlobalBlock copy = *b;
  dropSelectors(copy);
  Pc::current().state<dos::McbChain>().free(static_cast<uint16_t>((copy.linear >> 4) & 0xFFFF));
  blocks_.erase(copy.selector);
  byAddress_.erase(copy.linear);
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
