// The vendor-socket back ends' test of a host name for a dotted address.
// What it takes is four decimal parts of at most 255 and nothing else, and
// its bytes written out again read back to themselves.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "netback/vsock/vsock_backend.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::Text(data, size));
  uint8_t a[4];
  if (!net::vsock::DottedAddress(text, a)) return 0;
  if (std::count(text.begin(), text.end(), '.') != 3 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) {
    fuzz::Finding("taken as an address: " + text);
  }
  const std::string again = std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
                            std::to_string(a[3]);
  uint8_t b[4];
  if (!net::vsock::DottedAddress(again, b) || std::memcmp(a, b, 4) != 0) {
    fuzz::Finding(text + " reads back otherwise as " + again);
  }
  return 0;
}
