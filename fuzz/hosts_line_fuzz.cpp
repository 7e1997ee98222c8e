// The hosts-file line parser: the bytes as one line.  A line that maps has a
// name and at most 32 aliases, all inside the line buffer.
#include <cstring>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "socket/hostnames.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(fuzz::Text(data, size));
  text = text.substr(0, text.find('\0'));
  vostsock::HostsLine l;
  if (!vostsock::ParseHostsLine(text.c_str(), l)) return 0;
  auto inside = [&l](const char* p) {
    return p >= l.line && p < l.line + sizeof l.line && std::strlen(p) < sizeof l.line;
  };
  if (!l.name || !inside(l.name) || !*l.name) fuzz::Finding("a mapping line without a name in its buffer");
  int n = 0;
  for (; n <= vostsock::kHostsAliasMax && l.aliases[n]; ++n) {
    if (!inside(l.aliases[n]) || !*l.aliases[n]) fuzz::Finding("an alias outside the line buffer");
  }
  if (n > vostsock::kHostsAliasMax) fuzz::Finding("more than 32 aliases");
  if (l.address == 0xFFFFFFFFu && text.find("255.255.255.255") == std::string::npos) {
    fuzz::Finding("a line whose address does not parse maps to all ones");
  }
  return 0;
}
