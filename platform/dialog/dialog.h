// The dialog manager: dialogs from Win16 templates (resources or memory),
// the modal loop, DefDlgProc and keyboard navigation (IsDialogMessage).
#pragma once

#include "platform/controls/controls.h"
#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace win16 {

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// The dialog class's window bytes.
constexpr int DWL_MSGRESULT = 0;
constexpr int DWL_DLGPROC = 4;
constexpr int DWL_USER = 8;
constexpr int DLGWINDOWEXTRA = 30;

constexpr DWORD DS_ABSALIGN = 0x01, DS_SYSMODAL = 0x02, DS_LOCALEDIT = 0x20, DS_SETFONT = 0x40,
                DS_MODALFRAME = 0x80, DS_NOIDLEMSG = 0x100;
constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

HWND CreateDialog(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirect(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc);
HWND CreateDialogIndirectParam(HINSTANCE inst, const void* tmpl, HWND owner, DLGPROC proc,
                               LPARAM param);
int DialogBox(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc);
int DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
int DialogBoxIndirect(HINSTANCE inst, HGLOBAL tmpl, HWND owner, DLGPROC proc);
int DialogBoxIndirectParam(HINSTANCE inst, HGLOBAL tmpl, HWND owner, DLGPROC proc, LPARAM param);
void EndDialog(HWND dialog, int result);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, LPSTR buf, int size);
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
void CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
void CheckRadioButton(HWND dialog, int first, int last, int check);
void MapDialogRect(HWND dialog, RECT* rect);
DWORD GetDialogBaseUnits();

}  // namespace win16

namespace pcv::dialog {

// A dialog template read from its bytes.
struct ItemTemplate {
  int x = 0, y = 0, cx = 0, cy = 0;
  win16::WORD id = 0;
  win16::DWORD style = 0;
  std::string className;  // predefined classes by their names
  std::string text;       // an ordinal text as "#N"
  std::vector<uint8_t> extra;
};
struct DialogTemplate {
  win16::DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string menu;       // empty: none; an ordinal as "#N"
  std::string className;  // empty: the system dialog class
  std::string caption;
  int pointSize = 0;
  std::string face;
  std::vector<ItemTemplate> items;
};
// Parses the Win16 layout; false for a template that runs past its end.
bool ParseTemplate(const uint8_t* bytes, size_t size, DialogTemplate* out);

}  // namespace pcv::dialog
