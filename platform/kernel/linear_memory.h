// The PC's 32-bit linear address space: one contiguous host mapping.
//
// Linear 0 is the real-mode interrupt vector table; 0-640 KB is conventional
// memory, 640 KB-1 MB the upper area, and the Windows global heap lies above
// 1 MB.  Every access from a linear address is bounds-checked here, so that a
// bad address is a clear error and never a wild host access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/kernel/types.h"

namespace pcv {

class LinearMemory {
 public:
  static constexpr uint32_t kConventionalTop = 640 * 1024;
  static constexpr uint32_t kRealModeTop = 1024 * 1024;
  // The high-memory area (FFFF:0010-FFFF:FFFF) is reachable in real mode.
  static constexpr uint32_t kRealModeReach = kRealModeTop + 0x10000 - 0x10;

  explicit LinearMemory(uint32_t size);
  ~LinearMemory();
  LinearMemory(const LinearMemory&) = delete;
  LinearMemory& operator=(const LinearMemory&) = delete;

  uint32_t size() const { return size_; }
  uint8_t* base() const { return base_; }

  // Host pointer of [linear, linear+len); nullptr when any byte lies outside.
  uint8_t* host(uint32_t linear, uint32_t len = 1) const {
    if (len == 0) len = 1;
    if (linear >= size_ || len > size_ - linear) return nullptr;
    return base_ + linear;
  }
  // Linear address of a host pointer inside the mapping.
  std::optional<uint32_t> linearOf(const void* p) const {
    auto* b = static_cast<const uint8_t*>(p);
    if (b < base_ || b >= base_ + size_) return std::nullopt;
    return static_cast<uint32_t>(b - base_);
  }
  bool contains(const void* p) const { return linearOf(p).has_value(); }

  // Little-endian accessors; out-of-range reads give 0 and writes are dropped
  // (callers that must know check with host() first).
  uint8_t read8(uint32_t a) const { auto* p = host(a, 1); return p ? *p : 0; }
  uint16_t read16(uint32_t a) const {
    auto* p = host(a, 2);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
  }
  uint32_t read32(uint32_t a) const {
    auto* p = host(a, 4);
    return p ? static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24)) : 0;
  }
  void write8(uint32_t a, uint8_t v) { if (auto* p = host(a, 1)) *p = v; }
  void write16(uint32_t a, uint16_t v) {
    if (auto* p = host(a, 2)) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
  }
  void write32(uint32_t a, uint32_t v) {
    if (auto* p = host(a, 4)) {
      p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
    }
  }
  bool copyIn(uint32_t a, const void* src, uint32_t len) {
    auto* p = host(a, len);
    if (!p) return false;
    std::memcpy(p, src, len);
    return true;
  }
  bool copyOut(void* dst, uint32_t a, uint32_t len) const {
    auto* p = host(a, len);
    if (!p) return false;
    std::memcpy(dst, p, len);
    return true;
  }

 private:
  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
};

}  // namespace pcv
