#include <cstdio>

#include "platform/kernel/debug_output.h"

namespace win16 {

void OutputDebugString(LPCSTR text) {
  if (!text) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace win16
