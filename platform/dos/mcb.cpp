#include "platform/dos/mcb.h"

#include "platform/pc/pc.h"

namespace pcv::dos {

namespace {
constexpr uint32_t lin(uint16_t seg) { return uint32_t(seg) << 4; }
}  // namespace

McbChain::McbChain() : McbChain(Pc::current().memory()) {}

McbChain::McbChain(LinearMemory& mem) : mem_(mem) {
  uint32_t a = lin(kFirstMcb);
  mem_.write8(a, 'Z');
  mem_.write16(a + 1, 0);
  mem_.write16(a + 3, static_cast<uint16_t>(kTop - kFirstMcb - 1));
}

void McbChain::coalesce() {
  uint16_t seg = kFirstMcb;
  for (;;) {
    uint32_t a = lin(seg);
    uint8_t sig = mem_.read8(a);
    if (sig != 'M') return;
    uint16_t size = mem_.read16(a + 3);
    uint16_t next = static_cast<uint16_t>(seg + size + 1);
    uint32_t b = lin(next);
    if (mem_.read16(a + 1) == 0 && mem_.read16(b + 1) == 0) {
      mem_.write8(a, mem_.read8(b));
      mem_.write16(a + 3, static_cast<uint16_t>(size + 1 + mem_.read16(b + 3)));
      continue;
    }
    seg = next;
  }
}

void McbChain::split(uint16_t seg, uint16_t paragraphs) {
  uint32_t a = lin(seg);
  uint16_t size = mem_.read16(a + 3);
  if (size <= paragraphs) return;
  // A new free header after the block takes the rest, and the last-block
  // mark with it.
  uint32_t r = lin(static_cast<uint16_t>(seg + paragraphs + 1));
  mem_.write8(r, mem_.read8(a));
  mem_.write16(r + 1, 0);
  mem_.write16(r + 3, static_cast<uint16_t>(size - paragraphs - 1));
  for (int i = 0; i < 8; ++i) mem_.write8(r + 8 + i, 0);
  mem_.write8(a, 'M');
  mem_.write16(a + 3, paragraphs);
}

uint16_t McbChain::allocate(uint16_t paragraphs, uint16_t owner, uint16_t* largest) {
  if (largest) *largest = 0;
  if (destroyed()) return 0;
  coalesce();
  uint16_t seg = kFirstMcb;
  uint16_t best = 0;
  for (;;) {
    uint32_t a = lin(seg);
    uint8_t sig = mem_.read8(a);
    uint16_t size = mem_.read16(a + 3);
    if (mem_.read16(a + 1) == 0) {
      if (size >= paragraphs) {
        split(seg, paragraphs);
        mem_.write16(a + 1, owner);
        for (int i = 0; i < 8; ++i) mem_.write8(a + 8 + i, 0);
        return static_cast<uint16_t>(seg + 1);
      }
      if (size > best) best = size;
    }
    if (sig != 'M') break;
    seg = static_cast<uint16_t>(seg + size + 1);
  }
  if (largest) *largest = best;
  return 0;
}

bool McbChain::free(uint16_t segment) {
  if (destroyed()) return false;
  uint32_t a = lin(static_cast<uint16_t>(segment - 1));
  uint8_t sig = mem_.read8(a);
  if (sig != 'M' && sig != 'Z') return false;
  // Only a header that the chain really reaches is freed.
  for (auto& b : walk()) {
    if (b.mcbSegment == segment - 1) {
      mem_.write16(a + 1, 0);
      return true;
    }
  }
  return false;
}

bool McbChain::resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest) {
  if (largest) *largest = 0;
  if (destroyed()) return false;
  coalesce();
  uint16_t seg = static_cast<uint16_t>(segment - 1);
  bool found = false;
  for (auto& b : walk()) found |= b.mcbSegment == seg;
  if (!found) return false;
  uint32_t a = lin(seg);
  uint8_t sig = mem_.read8(a);
  uint16_t size = mem_.read16(a + 3);
  uint16_t avail = size;
  if (sig == 'M') {
    uint32_t b = lin(static_cast<uint16_t>(seg + size + 1));
    if (mem_.read16(b + 1) == 0) avail = static_cast<uint16_t>(size + 1 + mem_.read16(b + 3));
  }
  if (paragraphs > avail) {
    if (largest) *largest = avail;
    return false;
  }
  // Take the free neighbour in, then split off what is not needed.
  if (avail != size) {
    uint32_t b = lin(static_cast<uint16_t>(seg + size + 1));
    mem_.write8(a, mem_.read8(b));
    mem_.write16(a + 3, avail);
    sig = mem_.read8(a);
    size = avail;
  }
  split(seg, paragraphs);
  return true;
}

void McbChain::setName(uint16_t segment, const std::string& name) {
  uint32_t a = lin(static_cast<uint16_t>(segment - 1));
  for (int i = 0; i < 8; ++i) {
    mem_.write8(a + 8 + i, i < int(name.size()) ? uint8_t(name[i]) : 0);
  }
}

void McbChain::freeOwnedBy(uint16_t owner) {
  if (owner == 0 || destroyed()) return;
  for (auto& b : walk()) {
    if (b.owner == owner) mem_.write16(lin(b.mcbSegment) + 1, 0);
  }
}

uint16_t McbChain::largestFree() {
  if (destroyed()) return 0;
  coalesce();
  uint16_t best = 0;
  for (auto& b : walk()) {
    if (b.owner == 0 && b.paragraphs > best) best = b.paragraphs;
  }
  return best;
}

std::vector<McbInfo> McbChain::walk(bool* destroyed) const {
  std::vector<McbInfo> out;
  bool broken = false;
  // 32-bit steps: a size that would wrap the segment round only moves past
  // the top, so the walk always ends.
  uint32_t seg = kFirstMcb;
  for (;;) {
    if (seg >= kTop) {
      broken = true;
      break;
    }
    uint32_t a = lin(static_cast<uint16_t>(seg));
    uint8_t sig = mem_.read8(a);
    if (sig != 'M' && sig != 'Z') {
      broken = true;
      break;
    }
    McbInfo info{static_cast<uint16_t>(seg), mem_.read16(a + 1), mem_.read16(a + 3), sig == 'Z', {}};
    for (int i = 0; i < 8; ++i) {
      char c = static_cast<char>(mem_.read8(a + 8 + i));
      if (!c) break;
      info.name.push_back(c);
    }
    if (seg + info.paragraphs + 1u > kTop) {
      broken = true;
      break;
    }
    out.push_back(info);
    if (sig == 'Z') break;
    seg += info.paragraphs + 1u;
  }
  if (destroyed) *destroyed = broken;
  return out;
}

bool McbChain::destroyed() const {
  bool broken = false;
  walk(&broken);
  return broken;
}

bool McbChain::valid() const {
  auto blocks = walk();
  if (blocks.empty() || !blocks.back().last) return false;
  auto& l = blocks.back();
  return uint32_t(l.mcbSegment) + l.paragraphs + 1 == kTop;
}

}  // namespace pcv::dos
