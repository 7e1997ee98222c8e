// KERNEL's string entries on native pointers (the Windows character set's
// order is byte order here).
#include <cstring>

#include "platform/kernel/kernel.h"

namespace win16 {

int lstrcmp(LPCSTR a, LPCSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return std::strcmp(a, b);
}

LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
  if (!dst) return nullptr;
  std::strcpy(dst, src ? src : "");
  return dst;
}

LPSTR lstrcpyn(LPSTR dst, LPCSTR src, int size) {
  if (!dst || size <= 0) return dst;
  const size_t n = src ? strnlen(src, static_cast<size_t>(size - 1)) : 0;
  std::memcpy(dst, src, n);
  dst[n] = 0;
  return dst;
}

LPSTR lstrcat(LPSTR dst, LPCSTR src) {
  if (!dst) return nullptr;
  std::strcat(dst, src ? src : "");
  return dst;
}

int lstrlen(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

}  // namespace win16
