// Dialog creation, DefDlgProc and the modal loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <map>

#include "platform/controls/internal.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/internal.h"
#include "platform/dialog/template_reader.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/resource/resource.h"

namespace pcv::dialog {

using namespace win16;

DialogInfo* InfoOf(HWND h) {
  auto& m = Pc::current().state<DialogState>().dialogs;
  auto it = m.find(h);
  return it == m.end() ? nullptr : &it->second;
}

namespace {

using namespace messages;

// The system dialog class "#32770".
void RegisterDialogClass() {
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS | CS_SAVEBITS;
  wc.lpfnWndProc = DefDlgProc;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.lpszClassName = "#32770";
  RegisterClass(&wc);
  user::SetDialogMessageHandler(HandleDialogMessage);
}
const user::StartRegistration kRegistration(RegisterDialogClass);

}  // namespace

// Base units of a font: average character width and height, from a DC on
// the screen.
void BaseUnitsOf(HFONT font, int* cx, int* cy) {
  HDC dc = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  HGDIOBJ old = font ? SelectObject(dc, font) : 0;
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  DeleteDC(dc);
  *cx = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
  *cy = tm.tmHeight > 0 ? tm.tmHeight : 16;
}

namespace {



HWND CreateFromTemplate(HINSTANCE inst, const DialogTemplate& t, HWND owner, DLGPROC proc,
                        LPARAM param, bool modal) {
  HFONT font = 0;
  if (t.style & DS_SETFONT) {
    // Windows 3.1 makes the dialog font bold.
    const int height = -(t.pointSize * 96 + 36) / 72;
    font = CreateFont(height, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, t.face.c_str());
  }
  int bx = 0, by = 0;
  BaseUnitsOf(font, &bx, &by);
  const int cx = t.cx * bx / 4, cy = t.cy * by / 8;
  int x = t.x * bx / 4, y = t.y * by / 8;
  DWORD style = t.style & ~(WS_VISIBLE | DS_SETFONT | DS_MODALFRAME | DS_ABSALIGN | DS_SYSMODAL |
                            DS_LOCALEDIT | DS_NOIDLEMSG);
  // A popup's position is relative to its owner's client area unless the
  // template says the screen.
  if (!(t.style & WS_CHILD) && owner && !(t.style & DS_ABSALIGN)) {
    POINT o{0, 0};
    ClientToScreen(owner, &o);
    x += o.x, y += o.y;
  }
  // Grow the client size by the frame the style gives.
  RECT probe{0, 0, 1000, 1000};
  const RECT client = user::DefaultClientArea(style, 0, probe, false);
  const int fx = (client.left - probe.left) + (probe.right - client.right);
  const int fy = (client.top - probe.top) + (probe.bottom - client.bottom);
  const DWORD exStyle = (t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0;
  const char* cls = t.className.empty() ? "#32770" : t.className.c_str();
  auto& info = Pc::current().state<DialogState>();
  info.pending = DialogInfo{};
  info.pending.font = font;
  info.pending.ownFont = font != 0;
  info.pending.baseX = bx;
  info.pending.baseY = by;
  info.pending.modal = modal;
  HWND dlg = CreateWindowEx(exStyle, cls, t.caption.c_str(), style, x, y, cx + fx, cy + fy, owner, 0,
                            inst, nullptr);
  if (!dlg) {
    if (font) DeleteObject(font);
    return 0;
  }
  info.dialogs[dlg] = info.pending;
  SetWindowLong(dlg, DWL_DLGPROC, static_cast<LONG>(ThunkOf(reinterpret_cast<FARPROC>(proc))));
  if (font) SendMessage(dlg, WM_SETFONT, font, 0);
  for (const ItemTemplate& it : t.items) {
    HGLOBAL extra = 0;
    void* extraPtr = nullptr;
    if (!it.extra.empty()) {
      extra = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(it.extra.size()));
      if (void* p = GlobalLock(extra)) {
        std::memcpy(p, it.extra.data(), it.extra.size());
        extraPtr = p;
      }
    }
    HWND c = CreateWindowEx(WS_EX_NOPARENTNOTIFY, it.className.c_str(), it.text.c_str(),
                            it.style | WS_CHILD, it.x * bx / 4, it.y * by / 8, it.cx * bx / 4,
                            it.cy * by / 8, dlg, it.id, inst, extraPtr);
    if (extra) GlobalFree(extra);
    if (!c) {
      // As Windows 3.1: a control that cannot be made fails the dialog.
      char line[120];
      std::snprintf(line, sizeof line, "dialog: control %u of class \"%s\" could not be made", it.id,
                    it.className.c_str());
      Pc::current().report(line);
      DestroyWindow(dlg);
      return 0;
    }
    // Tab order is template order: each control goes below the ones before
    // it (USER puts a new child on top of its siblings).
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (font) SendMessage(c, WM_SETFONT, font, 0);
    const DWORD kind = it.style & 0x0F;
    if (controls::SameClassName(c, "BUTTON") && kind == BS_DEFPUSHBUTTON && !InfoOf(dlg)->defId) InfoOf(dlg)->defId = it.id;
  }
  HWND first = GetNextDlgTabItem(dlg, 0, FALSE);
  if (SendMessage(dlg, WM_INITDIALOG, first, param) && IsWindow(dlg)) {
    HWND focus = GetNextDlgTabItem(dlg, 0, FALSE);
    if (focus) SetDialogFocus(dlg, focus);
  }
  if (IsWindow(dlg) && (t.style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOWNORMAL);
  return IsWindow(dlg) ? dlg : 0;
}

bool LoadTemplate(HINSTANCE inst, LPCSTR name, DialogTemplate* out) {
  const auto* raw = resource::RawResource(inst, name, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(resource::RT_DIALOG)));
  if (!raw) return false;
  return ParseTemplate(raw->data(), raw->size(), out);
}

int RunModal(HWND dlg, HWND owner) {
  if (!dlg) return -1;
  const bool ownerEnabled = owner && IsWindowEnabled(owner);
  if (ownerEnabled) EnableWindow(owner, FALSE);
  if (!IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);
  int result = -1;
  bool idleSent = false;
  for (;;) {
    DialogInfo* info = InfoOf(dlg);
    if (!info || info->ended) break;
    MSG msg{};
    if (!PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE)) {
      if (!idleSent && owner && !(GetWindowLong(dlg, GWL_STYLE) & DS_NOIDLEMSG)) {
        SendMessage(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, dlg);
        idleSent = true;
        continue;
      }
    }
    if (!GetMessage(&msg, 0, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    idleSent = false;
    if (CallMsgFilter(&msg, MSGF_DIALOGBOX)) continue;
    if (!IsWindow(dlg) || !IsDialogMessage(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  if (DialogInfo* info = InfoOf(dlg); info && info->ended) result = info->result;
  if (ownerEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (owner && IsWindow(owner)) SetActiveWindow(owner);
  return result;
}

}  // namespace


void SetDialogFocus(HWND dlg, HWND control) {
  if (!control) return;
  const LRESULT code = SendMessage(control, WM_GETDLGCODE, 0, 0);
  if (code & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
  SetFocus(control);
  if (DialogInfo* info = InfoOf(dlg)) info->focus = control;
  UpdateDefaultButton(dlg, control);
}

// The push button with the focus shows as the default; otherwise the
// dialog's default button does.
void UpdateDefaultButton(HWND dlg, HWND focus) {
  DialogInfo* info = InfoOf(dlg);
  if (!info) return;
  const LRESULT code = focus ? SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
  HWND want = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? focus : GetDlgItem(dlg, info->defId);
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const LRESULT cc = SendMessage(c, WM_GETDLGCODE, 0, 0);
    if (c != want && (cc & DLGC_DEFPUSHBUTTON)) SendMessage(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (c == want && (cc & DLGC_UNDEFPUSHBUTTON)) SendMessage(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  }
}

}  // namespace pcv::dialog

namespace win16 {

using pcv::dialog::DialogInfo;
using pcv::dialog::InfoOf;
using namespace pcv::dialog::messages;

HWND CreateDialog(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
  return CreateDialogParam(inst, name, owner, proc, 0);
}

HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  pcv::dialog::DialogTemplate t;
  if (!pcv::dialog::LoadTemplate(inst, name, &t)) return 0;
  return pcv::dialog::CreateFromTemplate(inst, t, owner, proc, param, false);
}

HWND CreateDialogIndirect(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc) {
  return CreateDialogIndirectParam(inst, tmpl, owner, proc, 0);
}

HWND CreateDialogIndirectParam(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  pcv::dialog::DialogTemplate t;
  if (!pcv::dialog::ParseTemplate(static_cast<const uint8_t*>(tmpl), pcv::dialog::TemplateRoom(tmpl), &t)) return 0;
  return pcv::dialog::CreateFromTemplate(inst, t, owner, proc, param, false);
}

int DialogBox(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc) {
  return DialogBoxParam(inst, name, owner, proc, 0);
}

int DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  pcv::dialog::DialogTemplate t;
  if (!pcv::dialog::LoadTemplate(inst, name, &t)) return -1;
  return pcv::dialog::RunModal(pcv::dialog::CreateFromTemplate(inst, t, owner, proc, param, true), owner);
}

int DialogBoxIndirect(HINSTANCE inst, HGLOBAL tmpl, HWND owner, DLGPROC proc) {
  return DialogBoxIndirectParam(inst, tmpl, owner, proc, 0);
}

int DialogBoxIndirectParam(HINSTANCE inst, HGLOBAL tmpl, HWND owner, DLGPROC proc, LPARAM param) {
  const void* p = GlobalLock(tmpl);
  if (!p) return -1;
  pcv::dialog::DialogTemplate t;
  const bool ok = pcv::dialog::ParseTemplate(static_cast<const uint8_t*>(p), GlobalSize(tmpl), &t);
  GlobalUnlock(tmpl);
  if (!ok) return -1;
  return pcv::dialog::RunModal(pcv::dialog::CreateFromTemplate(inst, t, owner, proc, param, true), owner);
}

void EndDialog(HWND dialog, int result) {
  DialogInfo* info = InfoOf(dialog);
  if (!info) return;
  info->ended = true;
  info->result = result;
  if (!info->modal) ShowWindow(dialog, SW_HIDE);
  // Wakes a modal loop blocked in GetMessage.
  PostMessage(dialog, WM_NULL, 0, 0);
}

LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The dialog procedure first; TRUE means it handled the message and the
  // answer is DWL_MSGRESULT, except for the messages that answer directly.
  PROCREF proc(GetWindowLong(dlg, DWL_DLGPROC));
  if (proc.proc) {
    SetWindowLong(dlg, DWL_MSGRESULT, 0);
    const BOOL handled = reinterpret_cast<DLGPROC>(proc.proc)(dlg, msg, wParam, lParam);
    if (!IsWindow(dlg)) return handled;
    switch (msg) {
      case WM_CTLCOLOR:
      case WM_INITDIALOG:
      case kWmQueryDragIcon:
      case kWmCompareItem:
      case kWmVKeyToItem:
      case kWmCharToItem:
        if (handled) return static_cast<LRESULT>(static_cast<WORD>(handled));
        if (msg == WM_INITDIALOG) return 0;
        break;
      default:
        if (handled) return GetWindowLong(dlg, DWL_MSGRESULT);
        break;
    }
  }
  DialogInfo* info = InfoOf(dlg);
  switch (msg) {
    case WM_NCCREATE: {
      auto& s = pcv::Pc::current().state<pcv::dialog::DialogState>();
      s.dialogs[dlg] = s.pending;
      break;
    }
    case WM_NCDESTROY: {
      auto& s = pcv::Pc::current().state<pcv::dialog::DialogState>();
      if (info && info->ownFont && info->font) DeleteObject(info->font);
      s.dialogs.erase(dlg);
      break;
    }
    case WM_ERASEBKGND: {
      // The DC BeginPaint gave, clipped to the update region.
      HDC dc = wParam ? static_cast<HDC>(wParam) : GetDC(dlg);
      RECT r{};
      GetClientRect(dlg, &r);
      FillRect(dc, &r, pcv::controls::ControlBrush(dlg, dc, CTLCOLOR_DLG));
      if (!wParam) ReleaseDC(dlg, dc);
      return 1;
    }
    case WM_CTLCOLOR: {
      HDC dc = wParam;
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      return pcv::controls::SysBrush(COLOR_WINDOW);
    }
    case WM_SETFONT:
      if (info) info->font = wParam;
      return 0;
    case WM_GETFONT: return info ? info->font : 0;
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel)) PostMessage(dlg, WM_COMMAND, IDCANCEL, MAKELONG(cancel, BN_CLICKED));
      return 0;
    }
    case WM_SETFOCUS: {
      HWND f = info && IsWindow(info->focus) && IsChild(dlg, info->focus) ? info->focus : GetNextDlgTabItem(dlg, 0, FALSE);
      if (f) pcv::dialog::SetDialogFocus(dlg, f);
      return 0;
    }
    case WM_ACTIVATE:
      if (wParam == WA_INACTIVE && info) {
        HWND f = GetFocus();
        if (f && IsChild(dlg, f)) info->focus = f;
      } else if (wParam != WA_INACTIVE) {
        HWND f = info && IsWindow(info->focus) ? info->focus : GetNextDlgTabItem(dlg, 0, FALSE);
        if (f) pcv::dialog::SetDialogFocus(dlg, f);
        return 0;
      }
      break;
    case WM_NEXTDLGCTL: {
      HWND f = lParam ? static_cast<HWND>(wParam) : GetNextDlgTabItem(dlg, GetFocus(), wParam != 0);
      if (f) pcv::dialog::SetDialogFocus(dlg, f);
      return 0;
    }
    case DM_GETDEFID:
      return info && info->defId ? MAKELONG(info->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (info) {
        info->defId = wParam;
        pcv::dialog::UpdateDefaultButton(dlg, GetFocus());
      }
      return TRUE;
    case WM_GETDLGCODE: return 0;
    default: break;
  }
  return DefWindowProc(dlg, msg, wParam, lParam);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, msg, wParam, lParam) : 0;
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  if (HWND c = GetDlgItem(dialog, id)) SetWindowText(c, text ? text : "");
}

int GetDlgItemText(HWND dialog, int id, LPSTR buf, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    if (buf && size > 0) buf[0] = 0;
    return 0;
  }
  return GetWindowText(c, buf, size);
}

void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  char buf[16];
  if (isSigned) std::snprintf(buf, sizeof buf, "%d", static_cast<int16_t>(value));
  else std::snprintf(buf, sizeof buf, "%u", value);
  SetDlgItemText(dialog, id, buf);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  char buf[64];
  if (!GetDlgItem(dialog, id)) return 0;
  GetDlgItemText(dialog, id, buf, sizeof buf);
  const char* p = buf;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '-' && isSigned) negative = true, ++p;
  if (*p < '0' || *p > '9') return 0;
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > 65535) return 0;  // too big for either form
  }
  while (*p == ' ') ++p;
  if (*p) return 0;
  if (negative) v = -v;
  if (isSigned ? (v < -32768 || v > 32767) : v > 65535) return 0;
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

void CheckDlgButton(HWND dialog, int id, UINT check) { SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0); }

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

void CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    if (HWND c = GetDlgItem(dialog, id)) SendMessage(c, BM_SETCHECK, id == check ? 1 : 0, 0);
  }
}

void MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect) return;
  int bx = 0, by = 0;
  if (DialogInfo* info = InfoOf(dialog)) {
    bx = info->baseX, by = info->baseY;
  } else {
    const DWORD units = GetDialogBaseUnits();
    bx = LOWORD(units), by = HIWORD(units);
  }
  rect->left = static_cast<INT>(rect->left * bx / 4);
  rect->right = static_cast<INT>(rect->right * bx / 4);
  rect->top = static_cast<INT>(rect->top * by / 8);
  rect->bottom = static_cast<INT>(rect->bottom * by / 8);
}

DWORD GetDialogBaseUnits() {
  int bx = 0, by = 0;
  pcv::dialog::BaseUnitsOf(0, &bx, &by);
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(bx), static_cast<WORD>(by)));
}

}  // namespace win16
