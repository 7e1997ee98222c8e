#include "platform/kernel/descriptors.h"

#include <cstdio>

#include "platform/kernel/fault.h"

namespace pcv {

DescriptorTable::DescriptorTable(LinearMemory& mem) : mem_(mem), table_(kEntries) {}

void DescriptorTable::take(int at, int count, uint32_t base, uint32_t limit, uint16_t access) {
  for (int j = 0; j < count; ++j) {
    Descriptor& d = table_[at + j];
    d = Descriptor{};
    d.allocated = true;
    d.base = base + static_cast<uint32_t>(j) * 0x10000;
    d.limit = limit;
    d.access = access;
  }
}

uint16_t DescriptorTable::allocate(int count, uint32_t base, uint32_t limit, uint16_t access) {
  if (count <= 0) return 0;
  auto tryFrom = [&](int from, int to) -> int {
    for (int i = from; i + count <= to; ++i) {
      int j = 0;
      while (j < count && !table_[i + j].allocated) ++j;
      if (j == count) return i;
      i += j;
    }
    return -1;
  };
  int at = tryFrom(searchFrom_, kEntries);
  if (at < 0) at = tryFrom(kFirstFree, kEntries);
  if (at < 0) return 0;
  take(at, count, base, limit, access);
  searchFrom_ = at + count;
  return selectorOf(at);
}

bool DescriptorTable::claim(uint16_t sel, int count, uint32_t base, uint32_t limit, uint16_t access) {
  if ((sel & 4) == 0 || count <= 0) return false;
  const int at = indexOf(sel);
  if (at < kFirstFree || at + count > kEntries) return false;
  for (int j = 0; j < count; ++j) {
    if (table_[at + j].allocated) return false;
  }
  take(at, count, base, limit, access);
  return true;
}

bool DescriptorTable::defineSystem(uint16_t sel, uint32_t base, uint32_t limit, uint16_t access) {
  Descriptor d;
  d.base = base;
  d.limit = limit;
  d.access = access;
  d.allocated = true;
  d.present = (access & 0x80) != 0;
  d.system = true;
  if ((sel & 4) == 0) {
    for (auto& [s, e] : gdt_) {
      if (s == (sel & ~3)) return false;
    }
    gdt_.emplace_back(static_cast<uint16_t>(sel & ~3), d);
    return true;
  }
  int i = indexOf(sel);
  if (i >= kFirstFree || table_[i].allocated) return false;
  table_[i] = d;
  return true;
}

bool DescriptorTable::free(uint16_t sel) {
  Descriptor* d = get(sel);
  if (!d || d->system) return false;
  *d = Descriptor{};
  return true;
}

bool DescriptorTable::valid(uint16_t sel) const { return get(sel) != nullptr; }

const Descriptor* DescriptorTable::get(uint16_t sel) const {
  if ((sel & 4) == 0) {
    // The requested privilege level (bits 0-1) does not change which entry.
    for (auto& [s, d] : gdt_) {
      if (s == (sel & ~3)) return &d;
    }
    return nullptr;
  }
  int i = indexOf(sel);
  if (i >= kEntries || !table_[i].allocated) return nullptr;
  if (i < kFirstFree && !table_[i].system) return nullptr;
  return &table_[i];
}

Descriptor* DescriptorTable::get(uint16_t sel) {
  return const_cast<Descriptor*>(static_cast<const DescriptorTable*>(this)->get(sel));
}

bool DescriptorTable::setBase(uint16_t sel, uint32_t base) {
  Descriptor* d = get(sel);
  if (!d || d->system) return false;
  d->base = base;
  return true;
}

bool DescriptorTable::setLimit(uint16_t sel, uint32_t limit) {
  Descriptor* d = get(sel);
  if (!d || d->system) return false;
  d->limit = limit;
  return true;
}

bool DescriptorTable::setAccess(uint16_t sel, uint16_t access) {
  Descriptor* d = get(sel);
  if (!d || d->system) return false;
  d->access = access;
  d->present = (access & 0x80) != 0;
  return true;
}

std::optional<uint32_t> DescriptorTable::linear(uint16_t sel, uint32_t off, uint32_t len) const {
  const Descriptor* d = get(sel);
  if (!d || !d->present) return std::nullopt;
  if (len == 0) len = 1;
  if (off > d->limit || len - 1 > d->limit - off) return std::nullopt;
  uint64_t lin = uint64_t(d->base) + off;
  if (lin + len > mem_.size()) return std::nullopt;
  return static_cast<uint32_t>(lin);
}

void* DescriptorTable::host(win16::FARPTR p, uint32_t len) const {
  auto lin = linear(p, len);
  return lin ? mem_.host(*lin, len) : nullptr;
}

void* DescriptorTable::mustHost(win16::FARPTR p, uint32_t len) const {
  void* h = host(p, len);
  if (!h) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "General protection fault: %04X:%04X (+%u bytes)",
                  win16::SELECTOROF(p), win16::OFFSETOF(p), len);
    RaiseGpFault(buf);
  }
  return h;
}

win16::FARPTR DescriptorTable::farOf(const void* p) const {
  auto lin = mem_.linearOf(p);
  if (!lin) return 0;
  // Prefer the selector whose base is nearest below the address.
  int best = -1;
  uint32_t bestOff = 0x10000;
  for (int i = kFirstFree; i < kEntries; ++i) {
    const Descriptor& d = table_[i];
    if (!d.allocated || !d.present || d.base > *lin) continue;
    uint32_t off = *lin - d.base;
    if (off <= d.limit && off < bestOff) {
      best = i;
      bestOff = off;
      if (off == 0) break;
    }
  }
  if (best < 0) return 0;
  return win16::MAKELP(selectorOf(best), static_cast<uint16_t>(bestOff));
}

uint16_t DescriptorTable::aliasFor(uint32_t linear, uint32_t len) {
  uint32_t limit = len ? len - 1 : 0;
  for (int i = kFirstFree; i < kEntries; ++i) {
    const Descriptor& d = table_[i];
    if (d.allocated && d.base == linear && d.limit >= limit && d.access == kAccessData) {
      return selectorOf(i);
    }
  }
  return allocate(1, linear, limit < 0xFFFF ? 0xFFFF : limit, kAccessData);
}

int DescriptorTable::freeCount() const {
  int n = 0;
  for (int i = kFirstFree; i < kEntries; ++i) n += table_[i].allocated ? 0 : 1;
  return n;
}

}  // namespace pcv
