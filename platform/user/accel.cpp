// Accelerator tables and the routing hooks of the dialog manager.
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/user/internal.h"

namespace pcv::user {

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0 || count > 0x3000) return 0;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(count) * sizeof(ACCEL));
  auto* p = static_cast<ACCEL*>(GlobalLock(h));
  if (!p) return 0;
  std::memcpy(p, entries, static_cast<size_t>(count) * sizeof(ACCEL));
  for (int i = 0; i < count; ++i) p[i].fVirt &= static_cast<BYTE>(~FLASTENTRY);
  p[count - 1].fVirt |= FLASTENTRY;
  GlobalUnlock(h);
  return h;
}

void SetDialogMessageHandler(DialogMessageHandler handler) {
  State().dialogHandler = handler;
}

void SetPaintSource(PaintSource source) {
  State().paintSource = source;
}

}  // namespace pcv::user

namespace win16 {

using namespace pcv::user;

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
  if (!msg || !IsWindow(hwnd) || !table) return 0;
  UINT m = msg->message;
  bool virtKey = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  bool charKey = m == WM_CHAR || m == WM_SYSCHAR;
  if (!virtKey && !charKey) return 0;
  DWORD size = GlobalSize(table);
  auto* p = static_cast<const ACCEL*>(GlobalLock(table));
  if (!p) return 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool alt = GetKeyState(VK_MENU) < 0;
  int found = -1;
  for (DWORD i = 0; (i + 1) * sizeof(ACCEL) <= size; ++i) {
    const ACCEL& a = p[i];
    if (a.fVirt & FVIRTKEY) {
      if (virtKey && a.key == msg->wParam && ((a.fVirt & FSHIFT) != 0) == shift &&
          ((a.fVirt & FCONTROL) != 0) == ctrl && ((a.fVirt & FALT) != 0) == alt) {
        found = a.cmd;
      }
    } else if (charKey && a.key == msg->wParam &&
               ((a.fVirt & FALT) ? m == WM_SYSCHAR : m == WM_CHAR)) {
      found = a.cmd;
    }
    if (found >= 0 || (a.fVirt & FLASTENTRY)) break;
  }
  GlobalUnlock(table);
  if (found < 0) return 0;
  // HIWORD(lParam) 1 tells an accelerator from a menu or a control.
  SendMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(found), MAKELONG(0, 1));
  return 1;
}

BOOL TranslateMDISysAccel(HWND mdiClient, const MSG* msg) {
  if (!msg || !IsWindow(mdiClient)) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return FALSE;
  UINT command = 0;
  if (msg->wParam == VK_F4) command = SC_CLOSE;
  if (msg->wParam == VK_F6) command = GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
  if (!command) return FALSE;
  HWND child = static_cast<HWND>(SendMessage(mdiClient, WM_MDIGETACTIVE, 0, 0));
  if (!IsWindow(child)) return FALSE;
  SendMessage(child, WM_SYSCOMMAND, command, 0);
  return TRUE;
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  auto handler = State().dialogHandler;
  if (!handler || !msg || !IsWindow(dialog)) return FALSE;
  return handler(dialog, msg) ? TRUE : FALSE;
}

}  // namespace win16
