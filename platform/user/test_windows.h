// Shared by USER's tests: a window class whose procedure writes a trace.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace pcv::user::testing {

inline std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

inline std::string Name(win16::UINT msg) {
  using namespace win16;
  switch (msg) {
    case WM_NCCREATE: return "NCCREATE";
    case WM_CREATE: return "CREATE";
    case WM_NCCALCSIZE: return "NCCALCSIZE";
    case WM_SIZE: return "SIZE";
    case WM_MOVE: return "MOVE";
    case WM_DESTROY: return "DESTROY";
    case WM_NCDESTROY: return "NCDESTROY";
    case WM_SETFOCUS: return "SETFOCUS";
    case WM_KILLFOCUS: return "KILLFOCUS";
    case WM_ACTIVATE: return "ACTIVATE";
    case WM_SETCURSOR: return "SETCURSOR";
    case WM_SHOWWINDOW: return "SHOWWINDOW";
    case WM_PARENTNOTIFY: return "PARENTNOTIFY";
    default: return "0x" + std::to_string(msg);
  }
}

// The procedure of class "TRACE": records "<window text>:<message>" for the
// messages in `Recorded()` (all when empty) and defers to DefWindowProc.
inline std::vector<win16::UINT>& Recorded() {
  static std::vector<win16::UINT> r;
  return r;
}

inline win16::LRESULT TraceProc(win16::HWND h, win16::UINT m, win16::WPARAM w, win16::LPARAM l) {
  if (m == win16::WM_GETTEXT || m == win16::WM_GETTEXTLENGTH) return win16::DefWindowProc(h, m, w, l);
  auto& rec = Recorded();
  bool want = rec.empty();
  for (auto x : rec) want = want || x == m;
  if (want) {
    char text[64] = "";
    if (m != win16::WM_NCCREATE) win16::GetWindowText(h, text, sizeof text);
    Trace().push_back(std::string(text) + ":" + Name(m));
  }
  return win16::DefWindowProc(h, m, w, l);
}

inline void RegisterTraceClass(win16::HINSTANCE inst = 0, const char* name = "TRACE",
                               win16::UINT style = 0) {
  win16::WNDCLASS wc{};
  wc.style = style;
  wc.lpfnWndProc = TraceProc;
  wc.cbWndExtra = 8;
  wc.hInstance = inst;
  wc.lpszClassName = name;
  win16::RegisterClass(&wc);
}

}  // namespace pcv::user::testing
