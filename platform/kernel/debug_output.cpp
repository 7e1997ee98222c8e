// OutputDebugString: the PC's debug terminal is the host's standard error.
#include <cstdio>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace win16 {

void OutputDebugString(LPCSTR text) {
  if (!text) return;
  const auto on = pcv::Pc::current().config().numberSetting("debug-output");
  if (!on || *on == 0) return;
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p != '\r') out.push_back(*p);
  }
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace win16
