// The three message dialogs (confirm, notice, agree): one pending message
// at a time, laid out to its text, answered through a result callback
// after the dialog closed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/resource/resource.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "ui/common/ui_helpers.h"
#include "ui/vsui/engine_state.h"

namespace pcv::vsui {

namespace {

constexpr WORD kIconId = 1021, kTextId = 1022;

struct Size {
  int cx, cy;
};

// Width of the widest line and the height of all lines in the control's font.
Size MeasureText(HWND control, const char* text) {
  HDC dc = GetDC(control);
  HFONT font = static_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : 0;
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  int widest = 0, lines = 0;
  for (const char* p = text;; ++lines) {
    const char* e = std::strchr(p, '\n');
    const int n = e ? static_cast<int>(e - p) : static_cast<int>(std::strlen(p));
    widest = std::max(widest, static_cast<int>(LOWORD(GetTextExtent(dc, p, n))));
    if (!e) {
      ++lines;
      break;
    }
    p = e + 1;
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(control, dc);
  return Size{widest, lines * tm.tmHeight};
}

RECT ClientRectOf(HWND dialog, HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(0, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

void MoveTo(HWND w, int x, int y) {
  SetWindowPos(w, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void LayoutMessageDialog(HWND dialog, const char* text) {
  HWND label = GetDlgItem(dialog, kTextId);
  HWND icon = GetDlgItem(dialog, kIconId);
  if (!label) return;
  const RECT old = ClientRectOf(dialog, label);
  const Size want = MeasureText(label, text);
  const int dx = want.cx - (old.right - old.left), dy = want.cy - (old.bottom - old.top);
  SetWindowPos(label, 0, 0, 0, want.cx, want.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT wr;
  GetWindowRect(dialog, &wr);
  SetWindowPos(dialog, 0, 0, 0, wr.right - wr.left + dx, wr.bottom - wr.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Buttons move down with the text and sit as a pair around the middle.
  RECT client;
  GetClientRect(dialog, &client);
  const int middle = (client.right - client.left) / 2;
  const bool yesNo = GetDlgItem(dialog, 7) != 0;
  const WORD firstId = yesNo ? 6 : 1, secondId = yesNo ? 7 : 2;
  HWND first = GetDlgItem(dialog, firstId), second = GetDlgItem(dialog, secondId);
  constexpr int kGap = 8;
  for (HWND b : {first, second}) {
    if (!b) continue;
    const RECT r = ClientRectOf(dialog, b);
    const int w = r.right - r.left;
    int x = middle - w / 2;
    if (first && second) x = b == first ? middle - kGap / 2 - w : middle + kGap / 2;
    MoveTo(b, x, r.top + dy);
  }
  if (icon) {
    const RECT ir = ClientRectOf(dialog, icon);
    const RECT lr = ClientRectOf(dialog, label);
    MoveTo(icon, ir.left, lr.top + ((lr.bottom - lr.top) - (ir.bottom - ir.top)) / 2);
  }
  // Centred over the main window (or the screen without one).
  DialogRow* main = DialogAt(DG_MAIN);
  if (main && main->window && IsWindowVisible(main->window)) {
    RECT mr, dr;
    GetWindowRect(main->window, &mr);
    GetWindowRect(dialog, &dr);
    const int x = (mr.left + mr.right) / 2 - (dr.right - dr.left) / 2;
    const int y = (mr.top + mr.bottom) / 2 - (dr.bottom - dr.top) / 2;
    MoveTo(dialog, x, y);
  } else {
    ui::CenterWindow(dialog);
  }
}

void MessageDialogInit(DialogRow* row) {
  EngineState& e = Engine();
  HWND w = row->window;
  const char* text = e.messageText ? e.messageText : "";
  if (HWND icon = GetDlgItem(w, kIconId)) {
    const WORD which = row->index == DG_NOTIFY ? IDI_EXCLAMATION : IDI_QUESTION;
    SendMessage(icon, STM_SETICON, LoadIcon(0, MAKEINTRESOURCE(which)), 0);
  }
  LayoutMessageDialog(w, text);
  SetDlgItemText(w, kTextId, text);
  ShowWindow(w, SW_SHOWNORMAL);
}

}  // namespace

bool MessagePending() {
  return Engine().messageText != nullptr;
}
void SetAfterCloseCallback(MessageResult callback) {
  Engine().afterClose = callback;
}

int ShowMessageDialog(const char* text, MessageResult callback, DWORD value, int index) {
  EngineState& e = Engine();
  if (e.messageText) return -1;
  const size_t n = std::strlen(text ? text : "") + 1;
  e.messageText = static_cast<char*>(std::malloc(n));
  if (!e.messageText) return -1;
  std::memcpy(e.messageText, text ? text : "", n);
  e.messageCallback = callback;
  e.messageValue = value;
  if (!OpenDialog(index)) {
    std::free(e.messageText);
    e.messageText = nullptr;
    e.messageCallback = nullptr;
    return -1;
  }
  return 0;
}

int ConfirmDialog(const char* text, MessageResult callback, DWORD value) {
  return ShowMessageDialog(text, callback, value, DG_CONFIRM);
}

int AgreeDialog(const char* text, MessageResult callback, DWORD value) {
  return ShowMessageDialog(text, callback, value, DG_AGREE);
}

int ShowNotice(const char* text) {
  if (MessagePending()) return 0;
  return ShowMessageDialog(text, nullptr, 0, DG_NOTIFY);
}

void MessageDialogHandler(DialogRow* row, WORD code) {
  if (code == DH_BEFORELOAD) MessageDialogInit(row);
  if (code == DH_CLOSED) {
    // However it closed, the message is no longer pending.
    EngineState& e = Engine();
    std::free(e.messageText);
    e.messageText = nullptr;
    e.messageCallback = nullptr;
  }
}

int16_t MessageDialogButton(DialogRow* dialog, ControlRow* control, WORD notification) {
  if (notification != BN_CLICKED) return 0;
  EngineState& e = Engine();
  const MessageResult after = e.afterClose;
  e.afterClose = nullptr;
  const MessageResult result = e.messageCallback;
  const DWORD value = e.messageValue;
  const WORD button = control->id;
  CloseDialog(dialog->index);
  if (result) result(value, button);
  if (after) after(value, button);
  return 0;
}

}  // namespace pcv::vsui
