#include "tools/tracer/tracer_helpers.h"

namespace pcv::tracer {

uint32_t VKDecimal32(std::string_view text) {
  uint32_t v = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') break;
    v = v * 10 + static_cast<uint32_t>(ch - '0');
  }
  return v;
}

std::string VKHexByte(uint8_t b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[b >> 4], kHex[b & 15], ' '};
}

std::string VKUpperCase(std::string_view text) {
  std::string out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

bool VKLineSearch(std::string_view line, std::string_view needle) {
  return line.substr(0, line.find('\t')).find(needle) != std::string_view::npos;
}

}  // namespace pcv::tracer
