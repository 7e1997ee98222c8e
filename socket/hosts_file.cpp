// The hosts file: "address name alias..." per line, '#' comments.
#include <cctype>
#include <cstring>
#include <string>

#include "platform/kernel/file.h"
#include "socket/hostnames.h"

namespace pcv::vostsock {

namespace {

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The next field of the line, NUL-terminated in place; nullptr at the end
// of the line or at a comment.
char* NextField(char*& p) {
  while (Space(*p)) ++p;
  if (!*p || *p == '#') return nullptr;
  char* start = p;
  while (*p && !Space(*p)) ++p;
  if (*p) *p++ = 0;
  return start;
}

}  // namespace

bool ParseHostsLine(const char* text, HostsLine& out) {
  out = HostsLine{};
  // Longer lines are cut: the copy never runs past the line buffer.
  std::strncpy(out.line, text, kHostsLineMax);
  out.line[kHostsLineMax] = 0;
  char* p = out.line;
  char* address = NextField(p);
  if (!address) return false;
  DWORD a = VKINET_ADDR(address);
  // A mistyped address is no mapping: it must not send the names to the
  // broadcast address that the parser's all-ones failure spells.
  if (a == 0xFFFFFFFFu && std::strcmp(address, "255.255.255.255") != 0) return false;
  out.address = a;
  out.name = NextField(p);
  if (!out.name) return false;
  for (int n = 0; n < kHostsAliasMax; ++n) {
    char* alias = NextField(p);
    if (!alias) break;
    out.aliases[n] = alias;
  }
  return true;
}

bool ScanHostsFile(HostsLine& line, bool (*match)(const HostsLine&, const void*), const void* key) {
  win16::OFSTRUCT of{};
  win16::HFILE f = win16::OpenFile("hosts", &of, win16::OF_READ);
  if (f == win16::HFILE_ERROR) return false;
  std::string text;
  char buf[512];
  for (;;) {
    win16::UINT n = win16::_lread(f, buf, sizeof buf);
    if (n == 0 || n == static_cast<win16::UINT>(-1)) break;
    text.append(buf, n);
  }
  win16::_lclose(f);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string one = text.substr(pos, end - pos);
    pos = end + 1;
    if (ParseHostsLine(one.c_str(), line) && match(line, key)) return true;
  }
  return false;
}

}  // namespace pcv::vostsock
