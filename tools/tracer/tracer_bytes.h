// Byte-order readers and the bounded message view that every decoder reads
// through: a field past the message's end reads as absent, never past it.
#pragma once

#include <cstdint>
#include <string_view>

namespace pcv::tracer {

inline uint16_t Read16(const uint8_t* p, bool lsb) {
  return lsb ? static_cast<uint16_t>(p[0] | (p[1] << 8))
             : static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t Read32(const uint8_t* p, bool lsb) {
  return lsb ? (uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                (uint32_t{p[3]} << 24))
             : ((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) |
                uint32_t{p[3]});
}
inline void Write16(uint8_t* p, uint16_t v, bool lsb) {
  if (lsb) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
  } else {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
  }
}

struct MessageView {
  const uint8_t* p = nullptr;
  uint32_t n = 0;
  bool lsb = true;

  bool has(uint32_t off, uint32_t len) const { return off <= n && len <= n - off; }
  uint8_t u8(uint32_t off) const { return has(off, 1) ? p[off] : 0; }
  uint16_t u16(uint32_t off) const { return has(off, 2) ? Read16(p + off, lsb) : 0; }
  uint32_t u32(uint32_t off) const { return has(off, 4) ? Read32(p + off, lsb) : 0; }
  // Bytes [off, off+len) clamped to the message.
  std::string_view bytes(uint32_t off, uint64_t len) const {
    if (off >= n) return {};
    uint64_t avail = n - off;
    return {reinterpret_cast<const char*>(p + off), static_cast<size_t>(len < avail ? len : avail)};
  }
};

}  // namespace pcv::tracer
