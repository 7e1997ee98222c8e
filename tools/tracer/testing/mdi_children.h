// ZEBTRACE's MDI children of one window class, for tests and the benchmark.
#pragma once

#include <string>
#include <vector>

#include "platform/user/user.h"

namespace pcv::tracer::testing {

inline std::vector<win16::HWND> MdiChildren(win16::HWND frame, const char* cls) {
  using namespace win16;
  std::vector<HWND> out;
  for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[32] = "";
    GetClassName(c, name, sizeof name);
    if (std::string(name) != "MDICLIENT") continue;
    for (HWND w = GetWindow(c, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      GetClassName(w, name, sizeof name);
      if (std::string(name) == cls) out.push_back(w);
    }
  }
  return out;
}

}  // namespace pcv::tracer::testing
