// Bound controls: loading them from the configuration service by kind, and
// the default stores, each followed at once by an apply.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/controls/controls.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "ui/common/far_text.h"
#include "ui/config/conflib.h"
#include "ui/vsui/engine_state.h"

namespace pcv::vsui {

using ui::ReceiveItemText;
using ui::SendItemText;

namespace {

inline constexpr const char kInvalidNumber[] = "You entered an invalid numeric value.";
constexpr int kChoiceTextMax = 64;
constexpr int kComboTextMax = 128;

std::string WindowText(HWND w) {
  const int n = GetWindowTextLength(w);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  const int got = GetWindowText(w, s.data(), n + 1);
  s.resize(static_cast<size_t>(got > 0 ? got : 0));
  return s;
}

std::string SelectedItemText(HWND combo, int limit) {
  const LRESULT sel = SendMessage(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return {};
  std::string s = ReceiveItemText(
      combo, CB_GETLBTEXT, static_cast<WPARAM>(sel),
      static_cast<int>(SendMessage(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0)));
  if (static_cast<int>(s.size()) >= limit) s.resize(static_cast<size_t>(limit - 1));
  return s;
}

int16_t DefaultStore(DialogRow* dialog, ControlRow* c, WORD notification) {
  switch (c->kind) {
    case CK_BOOL:
    case CK_NOTBOOL:
      return StoreCheckBox(dialog, c, notification);
    case CK_INT:
    case CK_STRING:
      return StoreEditValue(dialog, c, notification);
    case CK_CHOICE:
      return StoreChoice(dialog, c, notification);
    case CK_COMBO:
      return StoreComboText(dialog, c, notification);
    default:
      return IgnoreControl(dialog, c, notification);
  }
}

}  // namespace

int16_t CallControl(DialogRow* dialog, ControlRow* c, WORD notification) {
  if (c->callback) return c->callback(dialog, c, notification);
  if (c->key) return DefaultStore(dialog, c, notification);
  return 0;
}

bool ChoiceEquals(const char* choice, const char* value) {
  if (!choice || !value) return false;
  for (;; ++choice, ++value) {
    char a = *choice, b = *value;
    if (a == ' ') a = '-';
    if (b == ' ') b = '-';
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
      return false;
    if (!a) return true;
  }
}

void LoadControlValue(DialogRow*, ControlRow* c) {
  if (!c->key || !c->window) return;
  switch (c->kind) {
    case CK_BOOL:
    case CK_NOTBOOL: {
      int16_t v = 0;
      if (ui::GetConfigBool(c->key, &v) != 0) return;
      c->value = v;
      SendMessage(c->window, BM_SETCHECK, c->kind == CK_BOOL ? (v != 0) : (v == 0), 0);
      break;
    }
    case CK_INT: {
      int16_t v = 0;
      if (ui::GetConfigInt(c->key, &v) != 0) return;
      c->value = v;
      SetWindowText(c->window, std::to_string(v).c_str());
      break;
    }
    case CK_CHOICE: {
      char* text = nullptr;
      if (ui::GetConfigString(c->key, &text) != 0) return;
      int i = 0;
      for (const char* const* t = ChoicesOf(c); t && *t; ++t, ++i) {
        if (ChoiceEquals(*t, text)) {
          SendMessage(c->window, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
          break;
        }
      }
      std::free(text);
      break;
    }
    case CK_LIST: {
      int16_t rows = 0, columns = 0;
      char** cells = nullptr;
      if (ui::GetConfigTable(c->key, &rows, &columns, &cells) != 0) return;
      c->value = rows;
      c->count = columns;
      // The first `rows` cells: the one cell of each row of a one-column table.
      for (int16_t r = 0; r < rows && cells; ++r)
        SendItemText(c->window, LB_ADDSTRING, 0, cells[r] ? cells[r] : "");
      ui::FreeConfigTable(cells, rows, columns);
      break;
    }
    case CK_STRING: {
      char* text = nullptr;
      if (ui::GetConfigString(c->key, &text) != 0) return;
      SendMessage(c->window, EM_SETMODIFY, 0, 0);
      SetWindowText(c->window, text ? text : "");
      std::free(text);
      break;
    }
    case CK_COMBO: {
      SendMessage(c->window, CB_RESETCONTENT, 0, 0);
      char* text = nullptr;
      if (ui::GetConfigString(c->key, &text) == 0 && text) SetWindowText(c->window, text);
      std::free(text);
      int16_t rows = 0, columns = 0;
      char** cells = nullptr;
      if (!ComboTableOf(c) || ui::GetConfigTable(ComboTableOf(c), &rows, &columns, &cells) != 0)
        return;
      c->value = rows;
      c->count = columns;
      if (columns == 1) {
        for (int16_t r = 0; r < rows; ++r)
          SendItemText(c->window, CB_ADDSTRING, 0, cells[r] ? cells[r] : "");
        c->count = 0;
      }
      ui::FreeConfigTable(cells, rows, columns);
      break;
    }
    default:
      break;
  }
}

void LoadDialogValues(DialogRow* row) {
  if (row->handler) row->handler(row, DH_BEFORELOAD);
  auto drawn = [](const ControlRow* c) {
    return c->window && !(c->flags & (CF_COMMAND | CF_HIDDEN));
  };
  for (ControlRow* c = row->controls; c && c->id; ++c) {
    if (drawn(c)) SendMessage(c->window, WM_SETREDRAW, 0, 0);
  }
  for (ControlRow* c = row->controls; c && c->id; ++c) {
    if (c->key && drawn(c)) LoadControlValue(row, c);
  }
  if (row->handler) row->handler(row, DH_LOADED);
  for (ControlRow* c = row->controls; c && c->id; ++c) {
    if (!drawn(c)) continue;
    SendMessage(c->window, WM_SETREDRAW, 1, 0);
    InvalidateRect(c->window, nullptr, TRUE);
  }
}

int16_t StoreCheckBox(DialogRow*, ControlRow* c, WORD notification) {
  if (notification != BN_CLICKED || !c->window) return 0;
  const LRESULT state = SendMessage(c->window, BM_GETCHECK, 0, 0);
  if (state & 2) return -1;  // indeterminate: never stored
  const int value = c->kind == CK_NOTBOOL ? !(state & 1) : (state & 1);
  c->value = static_cast<int16_t>(value);
  ui::SetConfigBool(c->key, value);
  ui::ApplyConfig();
  return 0;
}

int16_t StoreEditValue(DialogRow*, ControlRow* c, WORD notification) {
  if (!c->window) return 0;
  const bool modified = SendMessage(c->window, EM_GETMODIFY, 0, 0) != 0;
  if (notification == EN_UPDATE) {
    if (modified && LightFont()) SendMessage(c->window, WM_SETFONT, LightFont(), 1);
    return 0;
  }
  if (notification != EN_KILLFOCUS || !modified) return 0;
  // The whole text: a longer value is stored whole, never cut.
  const std::string text = WindowText(c->window);
  SendMessage(c->window, EM_SETMODIFY, 0, 0);
  if (c->kind == CK_INT) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (*end) {
      ShowNotice(kInvalidNumber);
      return 0;
    }
    c->value = static_cast<int16_t>(v);
    ui::SetConfigInt(c->key, static_cast<int16_t>(v));
  } else {
    ui::SetConfigString(c->key, text.c_str());
  }
  if (DialogFont()) SendMessage(c->window, WM_SETFONT, DialogFont(), 1);
  ui::ApplyConfig();
  return 0;
}

int16_t StoreChoice(DialogRow*, ControlRow* c, WORD notification) {
  if (notification != CBN_SELCHANGE || !c->window) return 0;
  std::string text = SelectedItemText(c->window, kChoiceTextMax);
  for (char& ch : text) {
    if (ch == ' ') ch = '-';
  }
  ui::SetConfigString(c->key, text.c_str());
  ui::ApplyConfig();
  return 0;
}

int16_t StoreComboText(DialogRow*, ControlRow* c, WORD notification) {
  if (!c->window) return 0;
  if (notification == CBN_EDITCHANGE) {
    ++c->count;
    return 0;
  }
  const bool store =
      notification == CBN_SELCHANGE || (notification == CBN_KILLFOCUS && c->count != 0);
  if (!store) return 0;
  std::string text = notification == CBN_SELCHANGE ? SelectedItemText(c->window, kComboTextMax)
                                                   : WindowText(c->window);
  if (static_cast<int>(text.size()) >= kComboTextMax) text.resize(kComboTextMax - 1);
  ui::SetConfigString(c->key, text.c_str());
  c->count = 0;
  ui::ApplyConfig();
  return 0;
}

int16_t IgnoreControl(DialogRow*, ControlRow*, WORD) {
  return 0;
}

void FlushPendingEdits(DialogRow* row) {
  for (DialogRow* r = row; r && (r->flags & DF_OPEN);
       r = r->currentPage >= 0 ? DialogAt(r->currentPage) : nullptr) {
    for (ControlRow* c = r->controls; c && c->id; ++c) {
      if (!c->window || (c->flags & CF_COMMAND)) continue;
      const WORD kind = c->flags & CK_MASK;
      if (kind == CK_INT || kind == CK_STRING) {
        if (c->callback)
          c->callback(r, c, EN_KILLFOCUS);
        else
          StoreEditValue(r, c, EN_KILLFOCUS);
      } else if (kind == CK_COMBO && c->callback) {
        c->callback(r, c, CBN_KILLFOCUS);
      }
    }
    if (r->currentPage == r->index) break;
  }
}

}  // namespace pcv::vsui
