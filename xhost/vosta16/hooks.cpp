// VOSTA16's message hooks: they tell the server about other applications'
// windows, keep grabbed input away from other windows and put "&Lower" on
// every system menu.
#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/user/user.h"
#include "xhost/vosta16/state.h"

namespace pcv::vosta16 {

namespace {

constexpr UINT kQueryNewPalette = 0x030F;
constexpr UINT kLowerCommand = 0xF820;
// Marks the hook's own re-send of WM_SETREDRAW to a top-level window.
constexpr LPARAM kOwnRedraw = static_cast<LPARAM>(0xF0ADF0AD);

bool win16IsTopLevelWindow(HWND h) {
  const HWND desktop = GetDesktopWindow();
  if (h == desktop) return true;
  for (HWND c = GetWindow(desktop, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (c == h) return true;
  }
  return false;
}

// A locked task is unlocked while the server takes the message, and
// locked again after.
void Forward(MessageHook& hook, WPARAM wParam, LPARAM record) {
  const bool locked = IsTaskLocked() != 0;
  if (locked) LockCurrentTask(FALSE);
  hook.forwarding = true;
  SendMessage(hook.target, hook.message, wParam, record);
  hook.forwarding = false;
  if (locked) LockCurrentTask(TRUE);
}

void win16AddLowerMenuItem(HMENU menu) {
  const int count = GetMenuItemCount(menu);
  int separator = -1, maximize = -1, close = -1;
  for (int i = 0; i < count; ++i) {
    const UINT id = GetMenuItemID(menu, i);
    if (id == kLowerCommand) return;
    if (separator < 0 && (GetMenuState(menu, i, MF_BYPOSITION) & MF_SEPARATOR)) separator = i;
    if (id == SC_MAXIMIZE) maximize = i;
    if (id == SC_CLOSE) close = i;
  }
  int at = -1;  // append
  if (maximize >= 0) {
    at = maximize + 1 < count ? maximize + 1 : -1;
  } else if (separator >= 0) {
    at = separator;
  } else if (close >= 0) {
    at = close;
  }
  InsertMenu(menu, at < 0 ? static_cast<UINT>(count) : static_cast<UINT>(at), MF_BYPOSITION,
             kLowerCommand, "&Lower");
}

// CWPSTRUCT and MSG are packed: their fields are set, never bound.
template <class Record>
void ToNull(Record* r) {
  r->message = WM_NULL;
  r->wParam = 0;
  r->lParam = 0;
}

bool GrabbedAway(HWND grab, HWND window) {
  return grab && window != grab;
}

// The hook of one kind is installed while it has a target window.
WORD SetHook(MessageHook& hook, int type, HOOKPROC proc, HWND target, UINT message) {
  hook.target = target;
  hook.message = message;
  if (target && !hook.handle) {
    hook.handle =
        SetWindowsHookEx(type, proc, static_cast<HINSTANCE>(GetModuleHandle("VOSTA16")), 0);
  } else if (!target && hook.handle) {
    UnhookWindowsHookEx(hook.handle);
    hook.handle = 0;
  }
  return 1;
}

}  // namespace

// VOSTA16.10
WORD WIN16SETCALLWNDPROCHOOK(HWND target, UINT message) {
  return SetHook(State().callWndProc, WH_CALLWNDPROC, CALLWNDPROCHOOK, target, message);
}

// VOSTA16.11
WORD WIN16SETGETMSGHOOK(HWND target, UINT message) {
  State().keyboardGrab = 0;
  return SetHook(State().getMsg, WH_GETMESSAGE, GETMSGHOOK, target, message);
}

// VOSTA16.12
WORD WIN16SETSYSMSGHOOK(HWND target, UINT message) {
  return SetHook(State().sysMsg, WH_SYSMSGFILTER, SYSMSGHOOK, target, message);
}

// VOSTA16.17
LRESULT CALLWNDPROCHOOK(int code, WPARAM wParam, LPARAM lParam) {
  auto& s = State();
  MessageHook& hook = s.callWndProc;
  auto* cwp = static_cast<CWPSTRUCT*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(CWPSTRUCT)));
  if (code >= 0 && hook.target && cwp) {
    switch (cwp->message) {
      case WM_ACTIVATE: case WM_SETFOCUS: case WM_CLOSE: case WM_SYSCOLORCHANGE:
      case WM_SETCURSOR: case WM_NCACTIVATE: case WM_SYSCOMMAND: case kQueryNewPalette:
        Forward(hook, wParam, lParam);
        break;
      case WM_CREATE: case WM_DESTROY: case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED:
        if (win16IsTopLevelWindow(cwp->hwnd)) Forward(hook, wParam, lParam);
        break;
      case WM_ERASEBKGND:
        if (cwp->hwnd == GetDesktopWindow()) Forward(hook, wParam, lParam);
        break;
      case WM_SETREDRAW:
        if (cwp->lParam == kOwnRedraw) {
          cwp->lParam = 0;
        } else if (win16IsTopLevelWindow(cwp->hwnd)) {
          // The window takes the change first, then the server hears of it once.
          SendMessage(cwp->hwnd, WM_SETREDRAW, cwp->wParam, kOwnRedraw);
          Forward(hook, wParam, lParam);
          ToNull(cwp);
        }
        break;
      case WM_NCHITTEST:
        if (GrabbedAway(s.pointerGrab, cwp->hwnd)) ToNull(cwp);
        break;
      case WM_INITMENUPOPUP:
        if (HIWORD(static_cast<DWORD>(cwp->lParam)) && !s.lowerMenu &&
            !(LOWORD(static_cast<DWORD>(GetWindowLong(cwp->hwnd, GWL_STYLE))) & 0x0002)) {
          s.lowerMenu = static_cast<HMENU>(cwp->wParam);
          win16AddLowerMenuItem(s.lowerMenu);
        }
        break;
      case WM_MENUSELECT:
        if (LOWORD(static_cast<DWORD>(cwp->lParam)) == 0xFFFF &&
            HIWORD(static_cast<DWORD>(cwp->lParam)) == 0 && s.lowerMenu) {
          DeleteMenu(s.lowerMenu, kLowerCommand, MF_BYCOMMAND);
          s.lowerMenu = 0;
        }
        break;
      default:
        break;
    }
  }
  return CallNextHookEx(hook.handle, code, wParam, lParam);
}

// VOSTA16.18
LRESULT GETMSGHOOK(int code, WPARAM wParam, LPARAM lParam) {
  auto& s = State();
  MessageHook& hook = s.getMsg;
  auto* m = static_cast<MSG*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(MSG)));
  if (code >= 0 && hook.target && m && !hook.forwarding) {
    const UINT msg = m->message;
    if (msg == WM_CLOSE || msg == WM_SYSCOLORCHANGE || msg == WM_SYSCOMMAND) {
      Forward(hook, wParam, lParam);
    } else if (msg == WM_SETREDRAW) {
      if (win16IsTopLevelWindow(m->hwnd)) Forward(hook, wParam, lParam);
    } else if (msg == WM_NCHITTEST || (msg >= 0xA0 && msg <= 0xA9) ||
               (msg >= 0x200 && msg <= 0x209)) {
      if (GrabbedAway(s.pointerGrab, m->hwnd)) ToNull(m);
    } else if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_SYSKEYDOWN ||
               msg == WM_SYSKEYUP) {
      if (GrabbedAway(s.keyboardGrab, m->hwnd)) ToNull(m);
    }
  }
  return CallNextHookEx(hook.handle, code, wParam, lParam);
}

// VOSTA16.19
LRESULT SYSMSGHOOK(int code, WPARAM wParam, LPARAM lParam) {
  MessageHook& hook = State().sysMsg;
  if (code >= 0 && hook.target && !hook.forwarding) Forward(hook, wParam, lParam);
  return CallNextHookEx(hook.handle, code, wParam, lParam);
}

// VOSTA16.16
DWORD WIN16SETWINDOWSHOOKEX(ServerHookProc callback) {
  auto& s = State();
  if (callback) {
    const bool first = !s.serverCallback;
    s.serverCallback = callback;
    if (first) {
      s.serverHook = SetWindowsHookEx(WH_CALLWNDPROC, WIN16CALLWNDPROC,
                                      static_cast<HINSTANCE>(GetModuleHandle("VOSTA16")), 0);
      if (!s.serverHook) {
        s.serverCallback = nullptr;
        return 0;
      }
    }
    return 1;
  }
  if (s.serverCallback && s.serverHook) UnhookWindowsHookEx(s.serverHook);
  s.serverHook = 0;
  s.serverCallback = nullptr;
  return 1;
}

// VOSTA16.20
LRESULT WIN16CALLWNDPROC(int code, WPARAM wParam, LPARAM lParam) {
  auto& s = State();
  const LRESULT r = s.serverCallback ? s.serverCallback(code, wParam, lParam) : 0;
  CallNextHookEx(s.serverHook, code, wParam, lParam);
  return r;
}

}  // namespace pcv::vosta16
