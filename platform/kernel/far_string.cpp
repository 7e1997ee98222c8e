#include "platform/kernel/far_string.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/pc.h"

namespace pcv {

uint32_t FarRoom(win16::FARPTR p) {
  auto& pc = Pc::current();
  const Descriptor* d = pc.ldt().get(win16::SELECTOROF(p));
  const uint32_t off = win16::OFFSETOF(p);
  if (!d || !d->present || off > d->limit) return 0;
  // A 16:16 pointer's offset cannot pass FFFFh, even on a huge block's first
  // selector whose limit reaches further.
  uint64_t room = std::min<uint64_t>(uint64_t(d->limit) - off + 1, 0x10000u - off);
  const uint64_t lin = uint64_t(d->base) + off;
  if (lin >= pc.memory().size()) return 0;
  room = std::min<uint64_t>(room, pc.memory().size() - lin);
  return static_cast<uint32_t>(room);
}

bool ReadFarString(win16::FARPTR p, std::string* out, size_t max) {
  out->clear();
  if (!p) return false;
  const uint32_t room = static_cast<uint32_t>(std::min<size_t>(FarRoom(p), max));
  if (!room) return false;
  const auto* s = static_cast<const char*>(Pc::current().ldt().host(p, room));
  if (!s) return false;
  const void* nul = std::memchr(s, 0, room);
  const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : room;
  out->assign(s, n);
  return nul != nullptr;
}

std::string FarStringOr(win16::FARPTR p, const std::string& fallback) {
  std::string s;
  return ReadFarString(p, &s) ? s : fallback;
}

}  // namespace pcv
