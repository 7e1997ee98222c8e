#include "platform/user/ansi.h"

#include <cctype>

namespace win16 {

namespace {
int Up(char c) { return std::toupper(static_cast<unsigned char>(c)); }
}  // namespace

int lstrcmpi(LPCSTR a, LPCSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (; *a && Up(*a) == Up(*b); ++a, ++b) {
  }
  return Up(*a) - Up(*b);
}

LPSTR AnsiUpper(LPSTR s) {
  for (char* p = s; p && *p; ++p) *p = static_cast<char>(Up(*p));
  return s;
}

LPSTR AnsiLower(LPSTR s) {
  for (char* p = s; p && *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return s;
}

LPSTR AnsiNext(LPCSTR p) { return const_cast<LPSTR>(p && *p ? p + 1 : p); }

LPSTR AnsiPrev(LPCSTR start, LPCSTR p) { return const_cast<LPSTR>(p && start && p > start ? p - 1 : start); }

}  // namespace win16
