// The replay's progress window, "Filtering Progress": WM_COMMAND 111 gives
// it the total, 222 the count done; it shows both and a bar.
#pragma once

#include "platform/kernel/types.h"

namespace pcv::tracer {

inline constexpr const char kProgressClass[] = "vkstats";
constexpr win16::WPARAM kProgressTotal = 111, kProgressCount = 222;

// count × 100 / total, a total of 0 taken as 1.
long VKProgressPercent(long count, long total);
win16::LRESULT ProgressWndProc(win16::HWND h, win16::UINT m, win16::WPARAM w, win16::LPARAM l);

}  // namespace pcv::tracer
