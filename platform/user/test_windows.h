// Shared by USER's tests: a window class whose procedure writes a trace.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"

namespace pcv::user::testing {

inline std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

inline std::string Name(win16::UINT msg) {
  using namespace win16;
  switch (msg) {
    case WM_NCCREATE:
      return "NCCREATE";
    case WM_CREATE:
      return "CREATE";
    case WM_NCCALCSIZE:
      return "NCCALCSIZE";
    case WM_SIZE:
      return "SIZE";
    case WM_MOVE:
      return "MOVE";
    case WM_DESTROY:
      return "DESTROY";
    case WM_NCDESTROY:
      return "NCDESTROY";
    case WM_SETFOCUS:
      return "SETFOCUS";
    case WM_KILLFOCUS:
      return "KILLFOCUS";
    case WM_ACTIVATE:
      return "ACTIVATE";
    case WM_SETCURSOR:
      return "SETCURSOR";
    case WM_SHOWWINDOW:
      return "SHOWWINDOW";
    case WM_PARENTNOTIFY:
      return "PARENTNOTIFY";
    default:
      return "0x" + std::to_string(msg);
  }
}

// The procedure of class "TRACE": records "<window text>:<message>" for the
// messages in `Recorded()` (all when empty) and defers to DefWindowProc.
inline std::vector<win16::UINT>& Recorded() {
  static std::vector<win16::UINT> r;
  return r;
}

inline win16::LRESULT TraceProc(win16::HWND h, win16::UINT m, win16::WPARAM w, win16::LPARAM l) {
  if (m == win16::WM_GETTEXT || m == win16::WM_GETTEXTLENGTH)
    return win16::DefWindowProc(h, m, w, l);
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

// Registers a class of no module; a second registration of the same name
// (from another task) leaves the first in place.
inline win16::ATOM RegisterProc(const char* name, win16::WNDPROC proc, win16::UINT style = 0,
                                win16::HINSTANCE inst = 0, int wndExtra = 0) {
  win16::WNDCLASS wc{};
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = wndExtra;
  wc.hInstance = inst;
  wc.lpszClassName = name;
  return win16::RegisterClass(&wc);
}

inline void RegisterTraceClass(win16::HINSTANCE inst = 0, const char* name = "TRACE",
                               win16::UINT style = 0) {
  RegisterProc(name, TraceProc, style, inst, 8);
}

// A PC with the traces cleared.
class UserTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    Trace().clear();
    Recorded().clear();
  }
};

}  // namespace pcv::user::testing
