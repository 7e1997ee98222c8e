#include "tools/tracer/win16_tracer_host.h"

#include <string>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tools/tracer/direct_link.h"

namespace pcv::tracer {

int Win16TracerHost::MessageBox(std::string_view text, std::string_view title, unsigned style) {
  std::string t(text), c(title);
  return win16::MessageBox(owner_, t.c_str(), c.c_str(), static_cast<win16::UINT>(style));
}

namespace {
constexpr char kServerWindowClass[] = "KTR-ZEB-Server";
constexpr win16::UINT kWaitTimer = 113;
}  // namespace

TracerHost::PostResult Win16TracerHost::PostServerCommand(uint16_t code, uint16_t argument) {
  win16::HWND server = win16::FindWindow(kServerWindowClass, nullptr);
  if (!server) return PostResult::kNoServer;
  const bool posted = win16::PostMessage(server, win16::WM_COMMAND, kServerCommandId,
                                         static_cast<win16::LPARAM>(win16::MAKELONG(code, argument)));
  win16::Yield();
  return posted ? PostResult::kPosted : PostResult::kFailed;
}

bool Win16TracerHost::WaitForServer() {
  win16::SetTimer(owner_, kWaitTimer, 500, nullptr);
  bool found = false;
  for (int ticks = 0; ticks < 10 && !found;) {
    win16::MSG m;
    if (win16::PeekMessage(&m, owner_, win16::WM_TIMER, win16::WM_TIMER, win16::PM_REMOVE)) {
      if (m.wParam != kWaitTimer) continue;
      ++ticks;
      found = win16::FindWindow(kServerWindowClass, nullptr) != 0;
    } else {
      win16::WaitMessage();  // other tasks run meanwhile
    }
  }
  win16::KillTimer(owner_, kWaitTimer);
  return found;
}

void Win16TracerHost::YieldToTasks(int times) {
  for (int i = 0; i < times; ++i) win16::Yield();
}

}  // namespace pcv::tracer
