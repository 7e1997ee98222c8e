// Helpers the pages share: acting on their control rows' windows, texts
// with blanks removed, and list boxes filled from configuration tables.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/controls/controls.h"
#include "platform/crt/io.h"
#include "platform/user/user.h"
#include "ui/common/far_text.h"
#include "ui/common/ui_helpers.h"
#include "ui/vsui/engine_state.h"

namespace pcv::vsui {

using ui::ReceiveItemText;
using ui::SendItemText;

namespace {

constexpr int kDropDownItems = 8;

HWND RowWindow(int index, WORD id) {
  ControlRow* c = FindControl(index, id);
  return c ? c->window : 0;
}

bool IsCombo(const ControlRow* c) {
  return c->cls == CC_COMBOBOX;
}

std::string ItemText(HWND w, bool combo, LRESULT item) {
  const UINT lenMsg = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  const UINT getMsg = combo ? CB_GETLBTEXT : LB_GETTEXT;
  const LRESULT n = SendMessage(w, lenMsg, static_cast<WPARAM>(item), 0);
  if (n < 0) return {};
  return ReceiveItemText(w, getMsg, static_cast<WPARAM>(item), static_cast<int>(n) + 1);
}

}  // namespace

void EnableControl(int index, WORD id, BOOL on) {
  if (HWND w = RowWindow(index, id)) EnableWindow(w, on);
}

void ShowControl(int index, WORD id) {
  ControlRow* c = FindControl(index, id);
  if (!c) return;
  c->flags &= static_cast<WORD>(~CF_HIDDEN);
  if (c->window) ShowWindow(c->window, SW_SHOWNA);
}

void HideControl(int index, WORD id) {
  ControlRow* c = FindControl(index, id);
  if (!c) return;
  c->flags |= CF_HIDDEN;
  if (c->window) ShowWindow(c->window, SW_HIDE);
}

void HideFlaggedControls(DialogRow* row, HWND owner) {
  if (!row) return;
  if (!owner) owner = row->window;
  if (!owner) return;
  for (ControlRow* c = row->controls; c && c->id; ++c) {
    if (!(c->flags & CF_HIDEATOPEN)) continue;
    if (HWND w = GetDlgItem(owner, c->id)) ShowWindow(w, SW_HIDE);
    c->flags |= CF_HIDDEN;
  }
}

int GetControlText(int index, WORD id, int size, char* out) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  HWND w = RowWindow(index, id);
  if (!w) return 0;
  const int n = GetWindowTextLength(w);
  if (n > kControlTextMax || n >= size) return 0;
  GetWindowText(w, out, size);
  size_t len = std::strlen(out);
  while (len && std::isspace(static_cast<unsigned char>(out[len - 1]))) out[--len] = 0;
  return len ? 1 : 0;
}

int GetControlTextNoBlanks(int index, WORD id, int size, char* out) {
  if (!GetControlText(index, id, size, out)) return 0;
  char* to = out;
  for (const char* p = out; *p; ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p))) *to++ = *p;
  }
  *to = 0;
  return *out ? 1 : 0;
}

DWORD ListSelectionData(DialogRow* row, WORD id, int16_t* outIndex) {
  if (outIndex) *outIndex = -1;
  ControlRow* c = row ? FindControl(row->index, id) : nullptr;
  if (!c || !c->window) return 0;
  const bool combo = IsCombo(c);
  const LRESULT sel = SendMessage(c->window, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  if (sel < 0) return 0;
  if (outIndex) *outIndex = static_cast<int16_t>(sel);
  return static_cast<DWORD>(
      SendMessage(c->window, combo ? CB_GETITEMDATA : LB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
}

void SelectListText(HWND combo, const char* text) {
  if (combo && text) SendItemText(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), text);
}

int ListHasText(ControlRow* list, const char* text, bool exact) {
  if (!list || !list->window || !text) return 0;
  const bool combo = IsCombo(list);
  const LRESULT at = SendItemText(list->window, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT,
                                  static_cast<WPARAM>(-1), text);
  if (at < 0) return 0;
  if (!exact) return 1;
  const std::string item = ItemText(list->window, combo, at);
  return item == text && ui::HasText(item.c_str()) ? 1 : 0;
}

void ClearListSelection(int index, WORD id) {
  ControlRow* c = FindControl(index, id);
  if (!c || !c->window) return;
  SendMessage(c->window, IsCombo(c) ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

DWORD FirstCellText(char** cells, char* out, int row) {
  std::strcpy(out, cells && cells[0] ? cells[0] : "");
  return static_cast<DWORD>(row);
}

void FillListFromTable(ui::ConfigTable* table, int index, WORD id, RowFormatter formatter) {
  ControlRow* c = FindControl(index, id);
  if (!table || !c || !c->window || (c->cls != CC_COMBOBOX && c->cls != CC_LISTBOX)) return;
  const bool combo = IsCombo(c);
  SendMessage(c->window, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
  INT widest = 0;
  for (int r = 0; r < table->rows; ++r) {
    char** cells = ui::ConfigTableRow(table, r);
    char text[kControlTextMax + 1] = "";
    DWORD data;
    if (formatter) {
      data = formatter(cells, text, r);
    } else {
      data = FirstCellText(cells, text, r);
    }
    const LRESULT at = SendItemText(c->window, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, text);
    if (at < 0) continue;
    SendMessage(c->window, combo ? CB_SETITEMDATA : LB_SETITEMDATA, static_cast<WPARAM>(at),
                static_cast<LPARAM>(data));
    if (!combo) ui::WidenListExtent(c->window, c->flags, &widest, text);
  }
  if (combo) FitDropDownHeight(c);
}

void FitDropDownHeight(ControlRow* c) {
  if (!c || !c->window) return;
  const WORD kind = c->flags & CK_MASK;
  if (kind < CK_CHOICE || kind > CK_COMBO) return;
  const int count = static_cast<int>(SendMessage(c->window, CB_GETCOUNT, 0, 0));
  const int items = std::min(count + 1, kDropDownItems);
  const int item = static_cast<int>(SendMessage(c->window, CB_GETITEMHEIGHT, 0, 0));
  const int edit =
      static_cast<int>(SendMessage(c->window, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  RECT r;
  GetWindowRect(c->window, &r);
  SetWindowPos(c->window, 0, 0, 0, r.right - r.left, items * item + edit,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

constexpr int kListRowTextMax = 80;
inline constexpr const char kNone[] = "[none]";
inline constexpr const char kFilesKey[] = "unit-files-directory-local";

// The edit's text for a new row (at most 80 bytes), or empty for a blank one.
std::string RowText(DialogRow* row, WORD editId) {
  char text[kListRowTextMax + 1] = "";
  HWND edit = RowWindow(row->index, editId);
  if (edit) GetWindowText(edit, text, sizeof text);
  return ui::HasText(text) ? text : "";
}

bool AlreadyListed(ControlRow* list, const std::string& text) {
  if (!ListHasText(list, text.c_str(), true)) return false;
  const std::string notice = "'" + text + "' already in database";
  ShowNotice(notice.c_str());
  return true;
}

void Refill(DialogRow* row, ui::ConfigTable* table, WORD listId) {
  FillListFromTable(table, row->index, listId, FirstCellText);
}

void SelectItem(ControlRow* list, LRESULT item) {
  SendMessage(list->window, IsCombo(list) ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(item),
              0);
}

}  // namespace

void AddListRow(DialogRow* row, ui::ConfigTable* table, WORD editId, WORD listId) {
  ControlRow* list = FindControl(row->index, listId);
  const std::string text = RowText(row, editId);
  if (!list || !list->window || text.empty() || AlreadyListed(list, text)) return;
  if (!ui::AppendConfigTableRow(table)) return;
  ui::SetConfigTableCell(table, table->currentRow, 0, text.c_str());
  Refill(row, table, listId);
  SelectItem(list, SendMessage(list->window, IsCombo(list) ? CB_GETCOUNT : LB_GETCOUNT, 0, 0) - 1);
}

void DeleteListRow(DialogRow* row, ui::ConfigTable* table, WORD editId, WORD listId) {
  int16_t at = -1;
  const DWORD data = ListSelectionData(row, listId, &at);
  if (at < 0) return;
  ui::DeleteConfigTableRow(table, static_cast<int>(data));
  Refill(row, table, listId);
  ClearListSelection(row->index, listId);
  if (HWND edit = RowWindow(row->index, editId)) SetWindowText(edit, "");
}

void ReplaceListRow(DialogRow* row, ui::ConfigTable* table, WORD editId, WORD listId) {
  ControlRow* list = FindControl(row->index, listId);
  int16_t at = -1;
  const DWORD data = ListSelectionData(row, listId, &at);
  const std::string text = RowText(row, editId);
  if (!list || at < 0 || text.empty() || AlreadyListed(list, text)) return;
  ui::SetConfigTableCell(table, static_cast<int>(data), 0, text.c_str());
  Refill(row, table, listId);
  SelectItem(list, at);
  if (HWND edit = RowWindow(row->index, editId)) SetWindowText(edit, "");
}

void UpdateListButtons(DialogRow* row, WORD addId, WORD deleteId, WORD replaceId, WORD editId,
                       WORD listId, WORD notification) {
  HWND edit = RowWindow(row->index, editId);
  if (!edit) return;
  if (notification == EN_SETFOCUS) {
    EnableControl(row->index, deleteId, FALSE);
    return;
  }
  if (notification != EN_CHANGE || GetFocus() != edit) return;
  char text[kListRowTextMax + 1] = "";
  GetWindowText(edit, text, sizeof text);
  const bool usable = text[0] && std::strcmp(text, kNone) != 0 && !ui::ConfigReadOnly();
  int16_t at = -1;
  ListSelectionData(row, listId, &at);
  EnableControl(row->index, addId, usable);
  EnableControl(row->index, replaceId, usable && at >= 0);
}

void FillScriptList(DialogRow* row, WORD id, const char* extension) {
  ControlRow* c = FindControl(row->index, id);
  if (!c || !c->window) return;
  const bool combo = IsCombo(c);
  SendMessage(c->window, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
  char* dir = nullptr;
  if (ui::GetConfigString(kFilesKey, &dir) == 0 && dir) {
    const std::string pattern = std::string(dir) + "*" + extension;
    crt::find_t f{};
    for (int r = crt::findfirst(pattern.c_str(), &f, crt::kA_NORMAL); r == 0;
         r = crt::findnext(&f)) {
      std::string name = f.name;
      name = name.substr(0, name.find('.'));
      SendItemText(c->window, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, name.c_str());
    }
  }
  std::free(dir);
  SendItemText(c->window, combo ? CB_INSERTSTRING : LB_INSERTSTRING, 0, kNone);
  if (combo) FitDropDownHeight(c);
}

int ScriptFilePath(DialogRow*, const char* name, WORD, const char* extension, char* out, int size) {
  if (!name || !out || size <= 0) return 0;
  char* dir = nullptr;
  if (ui::GetConfigString(kFilesKey, &dir) != 0 || !dir) {
    std::free(dir);
    return 0;
  }
  const std::string path =
      std::string(dir) + std::string(name).substr(0, 8) + (extension ? extension : "");
  std::free(dir);
  if (static_cast<int>(path.size()) >= size) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

void DeleteScriptFile(DialogRow* row, WORD id, const char* extension) {
  HWND w = RowWindow(row->index, id);
  if (!w) return;
  char name[kListRowTextMax + 1] = "";
  GetWindowText(w, name, sizeof name);
  char path[260];
  if (ui::HasText(name) && ScriptFilePath(row, name, id, extension, path, sizeof path))
    crt::unlink(path);
}

}  // namespace pcv::vsui
