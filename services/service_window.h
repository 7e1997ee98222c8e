// What the PC's minimised service programs (the file transfer and the print
// services) share: their icon, their one pop-up window that stays an icon,
// its system-menu additions and the messages every one of them answers
// alike, and the catch point that the socket library's interrupt hook
// throws back to.
#pragma once

#include <functional>

#include "platform/kernel/types.h"
#include "platform/resource/rc.h"
#include "platform/user/user.h"

namespace pcv::services {

using namespace win16;

// The 4.3BSD internet address the socket library takes.
#pragma pack(push, 1)
struct InetAddress {
  WORD family = 2;
  WORD port = 0;   // network order
  DWORD host = 0;  // network order
  BYTE zero[8] = {};
};
#pragma pack(pop)
static_assert(sizeof(InetAddress) == 16);

// An icon file of our own for a service's resource script: a tile in
// `colour` (a VGA colour index) with a mark of `mark` strokes.
resource::ResourceFile ServiceIcon(const char* fileName, uint8_t colour, int mark);

// Registers the class (the icon of that name, the arrow cursor, a white
// background) and creates the window, a pop-up shown minimised.  0 when
// either fails.
HWND CreateServiceWindow(HINSTANCE inst, const char* className, const char* iconName,
                         const char* title, WNDPROC proc);

// The system-menu command that shows the service's help.
constexpr UINT kHelpCommand = 0;

// What every service window answers the same way: WM_QUERYOPEN is refused
// (the window stays an icon), SC_MAXIMIZE and SC_RESTORE are ignored, and
// the help command opens pcvosta.hlp at `helpContext`.  True when handled,
// with the result in *result.
bool ServiceWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, DWORD helpContext, LRESULT* result);

// The message boxes of a service's start, each titled `title` with `style`.
struct ServiceSocketTexts {
  const char* title;
  UINT style;
  const char* noStart;
  const char* noSocket;
  const char* noBind;
  const char* noListen;  // stream sockets only
};

// Starts the socket library with the PC's network type ([NVRAM]
// net-network-software-type of vosta.ini) and opens the service's socket
// of `type` bound to `port` on any address; a stream socket listens with a
// backlog of 1.  The socket, or -1 after a box that says what failed.
int OpenServiceSocket(int type, int port, const ServiceSocketTexts& texts);

// Until `closing` says so: waits for `s` to be readable, then `serve`s it.
void ServeUntilClosing(int s, const std::function<bool()>& closing, const std::function<void()>& serve);

// Runs `loop` under a catch point: the socket library's interrupt hook of
// this task throws back to it, and RunInterruptible returns true then
// (false when the loop returned by itself).
bool RunInterruptible(const std::function<void()>& loop);

}  // namespace pcv::services
