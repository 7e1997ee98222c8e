// Keyboard navigation in dialogs: Tab and Shift+Tab over WS_TABSTOP
// controls, arrows inside WS_GROUP groups, Enter, Esc and '&' mnemonics,
// each honouring what the control asks for by WM_GETDLGCODE.
#include <cctype>
#include <vector>

#include "platform/controls/internal.h"
#include "platform/dialog/internal.h"
#include "platform/kernel/kernel.h"

namespace pcv::dialog {

using namespace win16;

namespace {

std::vector<HWND> Controls(HWND dlg) {
  std::vector<HWND> v;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) v.push_back(c);
  return v;
}

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool Usable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

LRESULT CodeOf(HWND h, MSG* msg) {
  if (!h) return 0;
  // lParam points at the message, in the PC's memory.
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof(MSG));
  auto* copy = static_cast<MSG*>(GlobalLock(mem));
  LPARAM lp = 0;
  if (copy && msg) {
    *copy = *msg;
    lp = static_cast<LPARAM>(FarPtrOf(copy));
  }
  const LRESULT code = SendMessage(h, WM_GETDLGCODE, msg ? msg->wParam : 0, lp);
  if (mem) {
    GlobalUnlock(mem);
    GlobalFree(mem);
  }
  return code;
}

// The control of the dialog that holds `h` (h itself or an ancestor).
HWND DirectChild(HWND dlg, HWND h) {
  while (h && GetParent(h) != dlg) h = GetParent(h);
  return h;
}

// The mnemonic of a text: the character after a single '&', upper-cased; 0
// when there is none.  Only '&' marks one, so a text whose '&'s were
// replaced by 0xFE has none.
int MnemonicOf(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return std::toupper(static_cast<unsigned char>(text[i + 1]));
  }
  return 0;
}

// The control whose mnemonic is `ch`, searched from after the focus.
HWND FindMnemonic(HWND dlg, HWND focus, int ch) {
  const std::vector<HWND> v = Controls(dlg);
  if (v.empty()) return 0;
  size_t start = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == focus) start = i + 1;
  }
  const int want = std::toupper(ch & 0xFF);
  for (size_t k = 0; k < v.size(); ++k) {
    HWND c = v[(start + k) % v.size()];
    if (!Usable(c)) continue;
    if ((StyleOf(c) & 0x80) && controls::SameClassName(c, "STATIC")) continue;  // SS_NOPREFIX
    if (MnemonicOf(controls::WindowText(c)) == want) return c;
  }
  return 0;
}

void ActivateMnemonic(HWND dlg, HWND c) {
  const LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_STATIC) {
    // A label hands the focus to the next control that takes it.
    const std::vector<HWND> v = Controls(dlg);
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] != c) continue;
      for (size_t k = i + 1; k < v.size(); ++k) {
        if (Usable(v[k]) && !(SendMessage(v[k], WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) {
          SetDialogFocus(dlg, v[k]);
          return;
        }
      }
    }
    return;
  }
  if (code & DLGC_BUTTON) {
    SetDialogFocus(dlg, c);
    controls::ClickButton(c);
    return;
  }
  SetDialogFocus(dlg, c);
}

void Command(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  if (c && !IsWindowEnabled(c)) {
    MessageBeep(0);
    return;
  }
  SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(c, BN_CLICKED));
}

}  // namespace

bool HandleDialogMessage(HWND dlg, MSG* msg) {
  if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd)) return false;
  HWND focus = GetFocus();
  if (focus && !IsChild(dlg, focus)) focus = 0;
  // Keys typed ahead were given the window that had the focus when USER
  // routed them; they belong to the control that has it now.
  if (focus && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) msg->hwnd = focus;
  const HWND target = focus ? focus : msg->hwnd;
  switch (msg->message) {
    case WM_KEYDOWN: {
      const LRESULT code = CodeOf(target, msg);
      if (code & DLGC_WANTMESSAGE) break;
      switch (msg->wParam) {
        case VK_TAB: {
          if (code & DLGC_WANTTAB) break;
          const bool back = GetKeyState(VK_SHIFT) < 0;
          HWND next = GetNextDlgTabItem(dlg, DirectChild(dlg, focus), back);
          if (next) SetDialogFocus(dlg, next);
          return true;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dlg, DirectChild(dlg, focus), back);
          if (next && next != focus) {
            SetDialogFocus(dlg, next);
            const LRESULT nc = SendMessage(next, WM_GETDLGCODE, 0, 0);
            // Arrows check the auto radio button they reach.
            if ((nc & DLGC_RADIOBUTTON) && (StyleOf(next) & 0x0F) == BS_AUTORADIOBUTTON) {
              controls::ClickButton(next);
            }
          }
          return true;
        }
        case VK_RETURN: {
          if (code & DLGC_WANTALLKEYS) break;
          if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            Command(dlg, GetDlgCtrlID(focus));
          } else {
            const LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
            Command(dlg, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
          }
          return true;
        }
        case VK_ESCAPE:
          if (code & DLGC_WANTALLKEYS) break;
          Command(dlg, IDCANCEL);
          return true;
        default: break;
      }
      break;
    }
    case WM_CHAR: {
      const LRESULT code = CodeOf(target, msg);
      const WPARAM ch = msg->wParam;
      // The characters of keys handled at WM_KEYDOWN go no further.
      if (ch == '\t' && !(code & (DLGC_WANTTAB | DLGC_WANTMESSAGE))) return true;
      if ((ch == '\r' || ch == 0x1B) && !(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) return true;
      if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
      if (HWND c = FindMnemonic(dlg, focus, static_cast<int>(ch))) {
        ActivateMnemonic(dlg, c);
        return true;
      }
      break;
    }
    case WM_SYSCHAR: {
      if (HWND c = FindMnemonic(dlg, focus, static_cast<int>(msg->wParam))) {
        ActivateMnemonic(dlg, c);
        return true;
      }
      break;
    }
    default: break;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return true;
}

}  // namespace pcv::dialog

namespace win16 {

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> v = pcv::dialog::Controls(dialog);
  const int n = static_cast<int>(v.size());
  if (!n) return 0;
  int at = -1;
  for (int i = 0; i < n; ++i) {
    if (v[static_cast<size_t>(i)] == control) at = i;
  }
  for (int k = 1; k <= n; ++k) {
    int i;
    if (at < 0) i = previous ? n - k : k - 1;
    else i = ((previous ? at - k : at + k) % n + n) % n;
    HWND c = v[static_cast<size_t>(i)];
    if ((pcv::dialog::StyleOf(c) & WS_TABSTOP) && pcv::dialog::Usable(c)) return c;
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  const std::vector<HWND> v = pcv::dialog::Controls(dialog);
  const int n = static_cast<int>(v.size());
  int at = -1;
  for (int i = 0; i < n; ++i) {
    if (v[static_cast<size_t>(i)] == control) at = i;
  }
  if (at < 0) return 0;
  // The group runs from the control with WS_GROUP at or before this one to
  // the one before the next WS_GROUP control.
  int start = at;
  while (start > 0 && !(pcv::dialog::StyleOf(v[static_cast<size_t>(start)]) & WS_GROUP)) --start;
  int end = at + 1;
  while (end < n && !(pcv::dialog::StyleOf(v[static_cast<size_t>(end)]) & WS_GROUP)) ++end;
  const int len = end - start;
  for (int k = 1; k < len; ++k) {
    const int off = ((at - start) + (previous ? -k : k)) % len;
    HWND c = v[static_cast<size_t>(start + (off + len) % len)];
    if (pcv::dialog::Usable(c)) return c;
  }
  return control;
}

}  // namespace win16
