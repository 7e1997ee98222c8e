// The dialog manager's own state and helpers.
#pragma once

#include <map>

#include "platform/dialog/dialog.h"

namespace pcv::dialog {

struct DialogInfo {
  win16::HFONT font = 0;
  bool ownFont = false;  // made from the template, deleted with the dialog
  int baseX = 8, baseY = 16;
  win16::WORD defId = 0;
  win16::HWND focus = 0;  // the control that had the focus, kept across activation
  bool modal = false;
  bool ended = false;
  int result = 0;
};

struct DialogState {
  std::map<win16::HWND, DialogInfo> dialogs;
  DialogInfo pending;  // for the dialog being created, until WM_NCCREATE
};

namespace messages {
// The messages whose answer is the dialog procedure's own result.
constexpr win16::UINT kWmVKeyToItem = 0x002E, kWmCharToItem = 0x002F, kWmQueryDragIcon = 0x0037,
                      kWmCompareItem = 0x0039;
}  // namespace messages

DialogInfo* InfoOf(win16::HWND dialog);
void SetDialogFocus(win16::HWND dialog, win16::HWND control);
void UpdateDefaultButton(win16::HWND dialog, win16::HWND focus);
bool HandleDialogMessage(win16::HWND dialog, win16::MSG* msg);
void BaseUnitsOf(win16::HFONT font, int* cx, int* cy);

}  // namespace pcv::dialog
