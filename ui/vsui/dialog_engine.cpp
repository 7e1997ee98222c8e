// Dialog lifetime: opening (pages through their tab set, other dialogs as
// modeless dialogs on the modal stack), binding the control rows, the
// first initialisation, page selection and closing.
#include <strings.h>

#include <cstring>

#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/stubs/stubs.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "ui/common/far_text.h"
#include "ui/common/ui_helpers.h"
#include "ui/tabs/ktrtabs.h"
#include "ui/vsui/engine_state.h"
#include "ui/vsui/tab_set.h"
#include "ui/vsui/window_procs.h"

namespace pcv::vsui {

using ui::SendItemText;

namespace {

constexpr WORD kStatusLineId = 1000;
inline constexpr const char kDialogProp[] = "KTRDialogWindow";
inline constexpr const char kAcceleratorProp[] = "KTRAcceleratorTable";

WORD ClassCode(HWND w) {
  char cls[32] = "";
  GetClassName(w, cls, sizeof cls);
  if (strcasecmp(cls, "KTR Tabs") == 0) return CC_TABS;
  switch (cls[0] & ~0x20) {
    case 'B':
      return CC_BUTTON;
    case 'C':
      return CC_COMBOBOX;
    case 'E':
      return CC_EDIT;
    case 'L':
      return CC_LISTBOX;
    case 'S':
      return CC_STATIC;
    default:
      return CC_NONE;
  }
}

// The first dialog's font and its normal-weight copy.
void TakeFonts(EngineState& e, HWND dialog) {
  if (e.fontsTaken) return;
  e.fontsTaken = true;
  e.dialogFont = static_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
  LOGFONT lf{};
  if (e.dialogFont && GetObject(e.dialogFont, sizeof lf, &lf)) {
    lf.lfWeight = FW_NORMAL;
    e.lightFont = CreateFontIndirect(&lf);
  }
}

void PushModal(EngineState& e, HWND w, bool show) {
  if (!e.modal.empty()) EnableWindow(e.modal.back(), FALSE);
  e.modal.push_back(w);
  if (show) ShowWindow(w, SW_SHOWNORMAL);
}

void PopModal(EngineState& e, HWND w) {
  for (auto it = e.modal.begin(); it != e.modal.end(); ++it) {
    if (*it == w) {
      const bool top = it + 1 == e.modal.end();
      e.modal.erase(it);
      if (top && !e.modal.empty()) {
        EnableWindow(e.modal.back(), TRUE);
        SetActiveWindow(e.modal.back());
      }
      return;
    }
  }
}

TabSetEntry* OwnTabSet(const DialogRow* row) {
  return row->tabSet ? TabSetEntryOf(row->tabGroup, row->tabSet) : nullptr;
}

// The tab set a page lives in: its parent's.
TabSetEntry* ParentTabSet(const DialogRow* row) {
  const DialogRow* parent = DialogAt(row->parent);
  return parent ? OwnTabSet(parent) : nullptr;
}

TabSetEntry* GroupEntries(WORD group) {
  for (TabGroup* g = TabGroupTable(); g->group != -1; ++g) {
    if (g->group == static_cast<int16_t>(group)) return g->entries;
  }
  return nullptr;
}

void BindDialogControls(EngineState& e, DialogRow* row) {
  for (ControlRow* c = row->controls; c && c->id; ++c) {
    c->kind = c->flags & CK_MASK;
    if (c->flags & CF_COMMAND) {
      c->window = e.nextCommandNumber++;
      continue;
    }
    c->window = GetDlgItem(row->window, c->id);
    if (!c->window) continue;
    RECT r;
    GetWindowRect(c->window, &r);
    MapWindowPoints(0, row->window, reinterpret_cast<POINT*>(&r), 2);
    c->rect = r;
    c->cls = ClassCode(c->window);
    if ((c->flags & CF_LIGHTFONT) && e.lightFont)
      SendMessage(c->window, WM_SETFONT, e.lightFont, 1);
    if (c->kind == CK_CHOICE && ChoicesOf(c)) {
      SendMessage(c->window, WM_SETREDRAW, 0, 0);
      SendMessage(c->window, CB_RESETCONTENT, 0, 0);
      int16_t n = 0;
      for (const char* const* t = ChoicesOf(c); *t; ++t, ++n)
        SendItemText(c->window, CB_ADDSTRING, 0, *t);
      c->count = n;
      FitDropDownHeight(c);
      SendMessage(c->window, WM_SETREDRAW, 1, 0);
    }
  }
}

// The tab of a page selected by the program (not by a click) follows it.
void SelectPageTab(DialogRow* parent, int page) {
  ControlRow* t = FindTabControl(parent->index);
  if (!t || !t->window) return;
  const LRESULT n = SendMessage(t->window, tabs::KTM_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    if (SendMessage(t->window, tabs::KTM_GETDATA, static_cast<WPARAM>(i), 0) == page) {
      if (SendMessage(t->window, tabs::KTM_GETSEL, 0, 0) != i)
        SendMessage(t->window, tabs::KTM_SETSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  }
}

}  // namespace

void InitDialogEngine(HINSTANCE instance, HACCEL accelerators) {
  EngineState& e = Engine();
  e.instance = instance;
  e.accelerators = accelerators;
  if (!e.dialogAtom) e.dialogAtom = GlobalAddAtom(kDialogProp);
  if (!e.acceleratorAtom) e.acceleratorAtom = GlobalAddAtom(kAcceleratorProp);
}

HINSTANCE DialogInstance() {
  return Engine().instance;
}
void SetDialog3dLook(bool on) {
  Engine().threeD = on;
}
HFONT LightFont() {
  return Engine().lightFont;
}
HFONT DialogFont() {
  return Engine().dialogFont;
}
HWND ModalTop() {
  const auto& m = Engine().modal;
  return m.empty() ? 0 : m.back();
}

int OpenDialog(int index) {
  EngineState& e = Engine();
  DialogRow* row = DialogAt(index);
  if (!row || (row->flags & DF_OPEN) || !row->resource) return 0;
  DialogRow* parent = row->parent >= 0 ? DialogAt(row->parent) : nullptr;
  if (row->parent >= 0 && (!parent || !parent->window)) return 0;
  if (IsTabPage(row)) {
    TabSetEntry* entry = ParentTabSet(row);
    if (!entry || !parent) return 0;
    AddTabSetPages(entry);
    if (!SelectTabPage(&entry->set, static_cast<WORD>(index))) return 0;
    row->window = entry->set.owner;
    if (TabSetEntry* own = OwnTabSet(row)) AddTabSetPages(own);
    row->statusLine = parent->statusLine;
  } else {
    DLGPROC proc = (row->flags & DF_OWNCLASS) ? Ctl3dDialogProc : MAINDLGPROC;
    HWND w = CreateDialogParam(e.instance, row->resource, parent ? parent->window : 0, proc, index);
    if (!w) return 0;
    row->window = w;
    if (row->tabGroup) {
      TabSetEntry* entries = GroupEntries(row->tabGroup);
      InitTabSets(w, entries);
      AddTabSetPages(OwnTabSet(row));
    }
    HideFlaggedControls(row);
    row->statusLine = GetDlgItem(w, kStatusLineId);
    TakeFonts(e, w);
    SetProp(w, MAKEINTATOM(e.dialogAtom), 1);
    SetProp(w, MAKEINTATOM(e.acceleratorAtom), e.accelerators);
    if (parent) parent->flags |= DF_CHILDOPEN;
    if (row->flags & DF_CENTER) ui::CenterWindow(w);
    if (row->flags & DF_ATCURSOR) ui::CenterWindowAtCursor(w);
    PushModal(e, w, !(row->flags & DF_NOSHOW));
  }
  BindDialogControls(e, row);
  row->flags |= DF_OPEN;
  return 1;
}

void FillTabControl(DialogRow* row, HWND owner) {
  ControlRow* tabs = FindTabControl(row->index);
  if (!tabs) return;
  HWND t = GetDlgItem(owner ? owner : row->window, tabs->id);
  if (!t) return;
  SendMessage(t, tabs::KTM_DELETEALL, 0, 0);
  int selected = -1;
  WORD n = 0;
  for (TabRow* r = TabRowsOf(tabs); r && r->page >= 0; ++r, ++n) {
    SendItemText(t, tabs::KTM_ADDTAB, 0, r->label);
    SendMessage(t, tabs::KTM_SETDATA, n, r->page);
    if (!r->enabled) SendMessage(t, tabs::KTM_ENABLETABS, 0, MAKELONG(n, n));
    if (r->page == row->currentPage) selected = n;
  }
  if (selected >= 0) SendMessage(t, tabs::KTM_SETSEL, static_cast<WPARAM>(selected), 0);
}

void DialogInit(HWND window, int index) {
  DialogRow* row = DialogAt(index);
  if (!row || !(row->flags & DF_OPEN) || (row->flags & DF_LOADED)) return;
  if (index == DG_MAIN || index == DG_BUILDCONN) FillTabControl(row);
  LoadDialogValues(row);
  if (!FindTabSetOfPage(index)) InvalidateRect(row->window, nullptr, TRUE);
  row->flags |= DF_LOADED;
  (void)window;
  if (!IsIconic(row->window) && IsWindowVisible(row->window) && row->currentPage >= 0) {
    DialogRow* page = DialogAt(row->currentPage);
    row->currentPage = -1;
    if (page) SelectPage(page);
  }
}

void SelectPage(DialogRow* page) {
  if (!page) return;
  if (Engine().serverRunning && FindWindow("KTR-ZEB-Server", nullptr)) Engine().serverRunning();
  DialogRow* parent = DialogAt(page->parent);
  if (!parent) return;
  if (parent->currentPage == page->index) return;
  if (parent->currentPage >= 0 && parent->currentPage != page->index) {
    if (DialogRow* old = DialogAt(parent->currentPage); old && (old->flags & DF_OPEN)) {
      if (!CloseDialog(old->index)) return;
    }
  }
  parent->currentPage = page->index;
  OpenDialog(page->index);
  SelectPageTab(parent, page->index);
}

int CloseDialog(int index) {
  EngineState& e = Engine();
  DialogRow* row = DialogAt(index);
  if (!row || !(row->flags & DF_OPEN)) return 0;
  FlushPendingEdits(row);
  if (row->currentPage >= 0) {
    if (DialogRow* page = DialogAt(row->currentPage); page && (page->flags & DF_OPEN)) {
      if (!CloseDialog(page->index)) return 0;
    }
  }
  DialogRow* parent = DialogAt(row->parent);
  const bool page = IsTabPage(row);
  if (parent && !page) parent->flags &= static_cast<BYTE>(~DF_CHILDOPEN);
  if (row->handler) row->handler(row, DH_CLOSING);
  for (ControlRow* c = row->controls; c && c->id; ++c) {
    if (!(c->flags & CF_KEEPWINDOW)) c->window = 0;
  }
  if (page) {
    if (TabSetEntry* entry = ParentTabSet(row)) ShowTabSet(&entry->set, false);
  } else if (row->window) {
    HWND w = row->window;
    PopModal(e, w);
    if (row->tabGroup) DestroyTabSetPages(GroupEntries(row->tabGroup));
    RemoveProp(w, MAKEINTATOM(e.dialogAtom));
    RemoveProp(w, MAKEINTATOM(e.acceleratorAtom));
    DestroyWindow(w);
  }
  row->window = 0;
  if (row->handler) row->handler(row, DH_CLOSED);
  row->flags &= static_cast<BYTE>(~(DF_OPEN | DF_LOADED));
  return 1;
}

void CloseAllDialogs() {
  EngineState& e = Engine();
  CloseDialog(DG_BUILDCONN);
  CloseDialog(DG_MAIN);
  for (int i = 0; i < kDialogRows; ++i) {
    if (DialogRow* r = DialogAt(i); r && r->window) CloseDialog(i);
  }
  if (e.lightFont) DeleteObject(e.lightFont);
  e.lightFont = 0;
  e.fontsTaken = false;
  if (e.menuHook) UnhookWindowsHookEx(e.menuHook);
  e.menuHook = 0;
}

DialogRow* FindDialogOfWindow(HWND window, HWND control, ControlRow** controlRow) {
  if (controlRow) *controlRow = nullptr;
  if (!window) return nullptr;
  DialogRow* table = DialogTable();
  if (!control) {
    // The dialog itself: a page shares its owner's window, so the row that
    // owns the window is the one that is no page.
    DialogRow* found = nullptr;
    for (DialogRow* r = table; r < table + kDialogRows; ++r) {
      if (r->window != window) continue;
      if (!IsTabPage(r)) return r;
      if (!found) found = r;
    }
    return found;
  }
  // Climb from the control to the dialog; the row whose list holds the
  // control is the one.
  for (HWND w = control; w; w = GetParent(w)) {
    for (DialogRow* r = table; r < table + kDialogRows; ++r) {
      if (r->window != window) continue;
      for (ControlRow* c = r->controls; c && c->id; ++c) {
        if (!(c->flags & CF_COMMAND) && c->window == w) {
          if (controlRow) *controlRow = c;
          return r;
        }
      }
    }
    if (w == window) break;
  }
  return nullptr;
}

ControlRow* FindControl(int index, WORD id) {
  DialogRow* row = DialogAt(index);
  if (!row) return nullptr;
  for (ControlRow* c = row->controls; c && c->id; ++c) {
    if (c->id == id) return c;
  }
  return nullptr;
}

ControlRow* FindTabControl(int index) {
  DialogRow* row = DialogAt(index);
  if (!row) return nullptr;
  for (ControlRow* c = row->controls; c && c->id; ++c) {
    if (c->flags & CF_TABS) return c;
  }
  return nullptr;
}

ControlRow* FindControlAtPoint(DialogRow* row, POINT point) {
  if (!row) return nullptr;
  // The deepest current page first, then each parent up to the row.
  DialogRow* chain[kDialogRows];
  int n = 0;
  for (DialogRow* r = row; r && n < kDialogRows;
       r = r->currentPage >= 0 ? DialogAt(r->currentPage) : nullptr) {
    if (!(r->flags & DF_OPEN)) break;
    chain[n++] = r;
  }
  for (int i = n - 1; i >= 0; --i) {
    for (ControlRow* c = chain[i]->controls; c && c->id; ++c) {
      if (c->flags & (CF_COMMAND | CF_HIDDEN)) continue;
      if (!c->window) continue;
      if (point.x >= c->rect.left && point.x < c->rect.right && point.y >= c->rect.top &&
          point.y < c->rect.bottom) {
        return c;
      }
    }
  }
  return nullptr;
}

}  // namespace pcv::vsui
