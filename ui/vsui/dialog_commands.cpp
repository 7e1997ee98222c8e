// Command routing to the control rows, scroll messages, the terminal
// colours of static controls and the status-line help.
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/menu/menu.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "ui/tabs/ktrtabs.h"
#include "ui/vsui/engine_state.h"

namespace pcv::vsui {

namespace {

constexpr WORD kHelpCurrentScreen = 1501;  // "Current Screen (F1)"

DialogRow* CurrentPageOf(const DialogRow* row) {
  if (row->currentPage < 0 || row->currentPage == row->index) return nullptr;
  DialogRow* p = DialogAt(row->currentPage);
  return p && (p->flags & DF_OPEN) ? p : nullptr;
}

ControlRow* MatchRow(DialogRow* row, WORD id, HWND control) {
  for (ControlRow* c = row->controls; c && c->id; ++c) {
    if (c->flags & CF_COMMAND) {
      if (c->id == id) return c;
    } else if (control && c->window == control) {
      return c;
    }
  }
  return nullptr;
}

// The terminal colour pairs, text on background.
constexpr COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0), kBlue = RGB(0, 0, 255),
                   kRed = RGB(255, 0, 0), kGray = RGB(190, 190, 190), kCyan = RGB(28, 232, 211);
constexpr COLORREF kPairs[8][2] = {
    {kWhite, kBlack},
    {kBlack, kWhite},
    {kWhite, kBlue },
    {kWhite, kRed  },
    {kWhite, kGray },
    {kGray,  kWhite},
    {kCyan,  kBlue },
    {kBlue,  kGray }
};

// The row whose status line a row's texts go to: a page uses its
// parent's line, but the text is kept on the row that owns the line.
DialogRow* StatusOwner(DialogRow* row) {
  while (row && IsTabPage(row)) row = DialogAt(row->parent);
  return row;
}

void FocusTabControl(DialogRow* row) {
  if (!row) return;
  if (ControlRow* t = FindTabControl(row->index); t && t->window) SetFocus(t->window);
}

}  // namespace

COLORREF ColorPairText(int index) {
  return kPairs[index & 7][0];
}
COLORREF ColorPairBack(int index) {
  return kPairs[index & 7][1];
}
void SetColorBrush(int index, HBRUSH brush) {
  Engine().colorBrushes[static_cast<size_t>(index & 7)] = brush;
}
void SetHelpCommand(HelpCommand command) {
  Engine().help = command;
}
void SetHoverHook(HoverHook hook) {
  Engine().hover = hook;
}

void HandleDialogCommand(HWND window, WORD id, HWND control, WORD notification) {
  ControlRow* found = nullptr;
  DialogRow* row = FindDialogOfWindow(window, control, &found);
  if (!row || (row->flags & DF_CHILDOPEN)) return;
  if (!control && id == kHelpCurrentScreen) {
    if (Engine().help) Engine().help(window);
    return;
  }
  DialogRow* at = row;
  ControlRow* c = MatchRow(at, id, control);
  // A command without a control window may belong to the current page, or
  // that page's current page, and so on.
  while (!c && !control && (at = CurrentPageOf(at))) c = MatchRow(at, id, 0);
  if (!c) return;
  CallControl(at, c, notification);
}

void HandleScroll(HWND window, WORD code, WORD position, HWND scrollBar) {
  ControlRow* c = nullptr;
  DialogRow* row = FindDialogOfWindow(window, scrollBar, &c);
  if (!row || !c || !c->callback || (row->flags & DF_CHILDOPEN)) return;
  c->callback(row, c, static_cast<WORD>(position | (code * 4096)));
}

HBRUSH SetControlColors(HWND dialog, HDC dc, HWND control, WORD type) {
  if (type != CTLCOLOR_STATIC) return 0;
  ControlRow* c = nullptr;
  if (!FindDialogOfWindow(dialog, control, &c) || !c || !(c->flags & CF_COLOR)) return 0;
  const int i = ColorIndexOf(c) & 7;
  SetTextColor(dc, kPairs[i][0]);
  SetBkColor(dc, kPairs[i][1]);
  return Engine().colorBrushes[static_cast<size_t>(i)];
}

void SetStatusText(DialogRow* row, const char* text) {
  row = StatusOwner(row);
  if (!row || !row->statusLine) return;
  const char* shown = row->statusText;
  if (!text) {
    if (!shown) return;
    row->statusText = nullptr;
    SetWindowText(row->statusLine, "");
    return;
  }
  if (shown && std::strcmp(shown, text) == 0) return;
  row->statusText = text;
  SetWindowText(row->statusLine, text);
}

void ShowControlHelp(HWND window, HWND under) {
  DialogRow* row = FindDialogOfWindow(window, 0, nullptr);
  if (!row) return;
  ControlRow* c = nullptr;
  if (under && under != window && IsChild(window, under)) {
    FindDialogOfWindow(window, under, &c);
    if (c && (c->flags & CF_TABS)) return;
    const bool shows = c && !(c->flags & (CF_COMMAND | CF_HIDDEN)) && IsWindowVisible(c->window);
    SetStatusText(row, shows ? c->help : nullptr);
  } else if (under == window) {
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(window, &pt);
    c = FindControlAtPoint(row, pt);
    SetStatusText(row, c && !(c->flags & CF_TABS) ? c->help : nullptr);
  } else {
    return;
  }
  if (Engine().hover) Engine().hover(c);
}

void ShowMenuHelp(WORD id, WORD flags) {
  if (flags & (MF_POPUP | MF_SEPARATOR)) return;
  DialogRow* main = DialogAt(DG_MAIN);
  for (ControlRow* c = main->controls; c && c->id; ++c) {
    if ((c->flags & CF_COMMAND) && c->id == id) {
      SetStatusText(main, c->help);
      return;
    }
  }
}

int16_t TabControlNotify(DialogRow* dialog, ControlRow* control, WORD notification) {
  if (!control->window) return 0;
  switch (notification) {
    case tabs::KTN_SELCHANGE: {
      const LRESULT sel = SendMessage(control->window, tabs::KTM_GETSEL, 0, 0);
      const LRESULT page =
          SendMessage(control->window, tabs::KTM_GETDATA, static_cast<WPARAM>(sel), 0);
      if (sel >= 0 && page >= 0) SelectPage(DialogAt(static_cast<int>(page)));
      break;
    }
    case tabs::KTN_UPKEY:
      FocusTabControl(CurrentPageOf(dialog));
      break;
    case tabs::KTN_DOWNKEY:
      FocusTabControl(DialogAt(dialog->parent));
      break;
    case tabs::KTN_TRACK: {
      const WORD hot = static_cast<WORD>(SendMessage(control->window, tabs::KTM_HITTEST, 0, 0));
      TabRow* rows = TabRowsOf(control);
      int n = 0;
      while (rows && rows[n].page >= 0) ++n;
      if (hot != 0xFFFF && hot < n) SetStatusText(dialog, rows[hot].help);
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace pcv::vsui
