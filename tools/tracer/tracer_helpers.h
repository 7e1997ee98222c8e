// Small text helpers the tracer shares: decimal and hex forms, case, and the
// listing search's match before the first tab.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pcv::tracer {

// Value of the leading decimal digits; stops at the first non-digit.  The
// 16-bit form wraps as a 16-bit value would.
uint32_t VKDecimal32(std::string_view text);
inline uint16_t VKDecimal16(std::string_view text) {
  return static_cast<uint16_t>(VKDecimal32(text));
}
// Two upper-case hex digits and a blank.
std::string VKHexByte(uint8_t b);
// A copy with a-z changed to A-Z (no other letters change).
std::string VKUpperCase(std::string_view text);
// True when `needle` occurs in `line` before the line's first tab.
bool VKLineSearch(std::string_view line, std::string_view needle);

}  // namespace pcv::tracer
