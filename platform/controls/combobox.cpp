// COMBOBOX: simple, drop-down and drop-down-list combo boxes.  The edit
// field is part of the control itself (no child edit window).  The list of
// a drop-down kind is a LISTBOX pop-up owned by the combo box, made with
// it, shown below the field while dropped and filled from the combo's
// items each time it drops.
#include <algorithm>
#include <map>

#include "platform/controls/internal.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::controls {

using namespace win16;

namespace {

struct Combo {
  ItemList list;
  std::string edit;
  size_t limit = 0xFFFF;
  HFONT font = 0;
  int editHeight = 0;
  int itemHeight = 0;
  bool dropped = false;
  HWND listWnd = 0;       // the drop-down list pop-up
  int droppedHeight = 0;  // the list's height below the field
  bool forwarding = false;  // a key of ours is moving the list's selection
};
struct ComboState {
  std::map<HWND, Combo> combos;
};

Combo& Of(HWND h) { return Pc::current().state<ComboState>().combos[h]; }
DWORD Kind(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & 3; }

int FontHeight(HWND h, const Combo& c) { return controls::FontHeight(h, c.font); }

void Paint(HWND h) {
  if (!IsWindowVisible(h)) return;
  Combo& c = Of(h);
  HDC dc = ClientDc(h);
  if (!dc) return;
  if (c.font) SelectObject(dc, c.font);
  RECT r{};
  GetClientRect(h, &r);
  const int eh = (c.editHeight ? c.editHeight : FontHeight(h, c)) + 6;
  RECT field{0, 0, r.right, static_cast<INT>(std::min<int>(eh, r.bottom))};
  FillRect(dc, &field, ControlBrush(h, dc, CTLCOLOR_EDIT));
  FrameRect(dc, &field, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (Kind(h) != CBS_SIMPLE) {
    // The drop-down button at the right end of the field.
    RECT button{static_cast<INT>(field.right - eh), 0, field.right, field.bottom};
    FillRect(dc, &button, SysBrush(COLOR_BTNFACE));
    FrameRect(dc, &button, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const int cx = (button.left + button.right) / 2, cy = field.bottom / 2;
    SelectObject(dc, GetStockObject(BLACK_PEN));
    for (int i = 0; i < 4; ++i) {
      MoveTo(dc, cx - 3 + i, cy - 2 + i);
      LineTo(dc, cx + 4 - i, cy - 2 + i);
    }
    field.right = button.left;
  }
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 3, 3, c.edit.c_str(), static_cast<INT>(c.edit.size()));
  ReleaseClientDc(dc);
}

void Select(HWND h, Combo& c, int index, bool notify) {
  c.list.selected = index;
  c.edit = c.list.valid(index) ? c.list.items[static_cast<size_t>(index)].text : std::string();
  Paint(h);
  if (c.dropped && c.listWnd && !c.forwarding) SendMessage(c.listWnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  if (notify) Notify(h, CBN_SELCHANGE);
}

int FieldHeight(HWND h, const Combo& c) { return (c.editHeight ? c.editHeight : FontHeight(h, c)) + 6; }

// The field and the dropped list together, on the screen.
RECT DroppedRect(HWND h, const Combo& c) {
  RECT r{};
  GetWindowRect(h, &r);
  r.bottom = static_cast<INT>(r.top + FieldHeight(h, c) + c.droppedHeight);
  return r;
}

// Drops the list (or closes it): CBN_DROPDOWN before it shows, CBN_CLOSEUP
// after it hides.
void Drop(HWND h, Combo& c, bool drop) {
  if (Kind(h) == CBS_SIMPLE || c.dropped == drop || !c.listWnd) return;
  if (drop) {
    Notify(h, CBN_DROPDOWN);
    if (!IsWindow(h)) return;
    SendMessage(c.listWnd, LB_RESETCONTENT, 0, 0);
    // The strings go over in a block of the PC's memory, as any program's.
    for (const ListItem& item : c.list.items) {
      HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(item.text.size() + 1));
      auto* p = static_cast<char*>(GlobalLock(g));
      if (!p) break;
      std::copy_n(item.text.c_str(), item.text.size() + 1, p);
      SendMessage(c.listWnd, LB_ADDSTRING, 0, static_cast<LPARAM>(FarPtrOf(p)));
      GlobalUnlock(g);
      GlobalFree(g);
    }
    const RECT r = DroppedRect(h, c);
    const int fh = FieldHeight(h, c);
    SetWindowPos(c.listWnd, HWND_TOP, r.left, r.top + fh, r.right - r.left, c.droppedHeight,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    c.dropped = true;
    c.forwarding = true;
    SendMessage(c.listWnd, LB_SETCURSEL, static_cast<WPARAM>(c.list.selected), 0);
    c.forwarding = false;
    if (GetFocus() != h) SetFocus(h);
  } else {
    c.dropped = false;
    ShowWindow(c.listWnd, SW_HIDE);
    Notify(h, CBN_CLOSEUP);
  }
}

LRESULT ComboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      Combo& c = Of(h);
      c = Combo{};
      const DWORD st = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
      c.list.sorted = st & CBS_SORT;
      c.list.hasStrings = !(st & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (st & CBS_HASSTRINGS);
      // WS_VSCROLL and WS_HSCROLL of a combo box are its list's (which has
      // its own): the combo box's frame draws no scroll bars.
      if (st & (WS_VSCROLL | WS_HSCROLL)) SetWindowLong(h, GWL_STYLE, static_cast<LONG>(st & ~(WS_VSCROLL | WS_HSCROLL)));
      return DefWindowProc(h, msg, wParam, lParam);
    }
    case WM_CREATE: {
      Combo& c = Of(h);
      if (Kind(h) == CBS_SIMPLE) return 0;
      // The height the combo box is made with is the field and its dropped
      // list; at least one item's worth drops.
      RECT r{};
      GetWindowRect(h, &r);
      const int itemHeight = c.itemHeight ? c.itemHeight : FontHeight(h, c);
      c.droppedHeight = std::max(r.bottom - r.top - FieldHeight(h, c), itemHeight + 2);
      c.listWnd = CreateWindow("LISTBOX", "", WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, r.left,
                               r.bottom, r.right - r.left, c.droppedHeight, h, 0, 0, nullptr);
      // A pop-up made with a child for parent is owned by the top window;
      // the list's notifications are the combo box's own.
      if (c.listWnd) SetWindowWord(c.listWnd, GWW_HWNDPARENT, h);
      return 0;
    }
    case WM_DESTROY:
      if (HWND l = Of(h).listWnd; l && IsWindow(l)) DestroyWindow(l);
      Of(h).listWnd = 0;
      return 0;
    case WM_COMMAND: {
      // The list's notifications: its selection is the combo's; a click in
      // it (a change no key of ours made) chooses and closes.
      Combo& c = Of(h);
      if (static_cast<HWND>(LOWORD(lParam)) != c.listWnd || HIWORD(lParam) != LBN_SELCHANGE) return 0;
      const int i = static_cast<int>(SendMessage(c.listWnd, LB_GETCURSEL, 0, 0));
      const bool byMouse = !c.forwarding;
      c.forwarding = true;
      if (i != c.list.selected) Select(h, c, i, true);
      c.forwarding = false;
      if (byMouse && IsWindow(h)) Drop(h, c, false);
      return 0;
    }
    case WM_NCDESTROY:
      Pc::current().state<ComboState>().combos.erase(h);
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_GETDLGCODE:
      // While dropped, Enter and Esc are the list's, not the dialog's.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (Kind(h) == CBS_DROPDOWNLIST ? 0 : DLGC_HASSETSEL) |
             (Of(h).dropped ? DLGC_WANTMESSAGE : 0);
    case WM_PAINT: TakePaint(h); Paint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFONT:
      Of(h).font = wParam;
      if (lParam) Paint(h);
      return 0;
    case WM_GETFONT: return Of(h).font;
    case WM_SETTEXT: {
      if (Kind(h) == CBS_DROPDOWNLIST) return CB_ERR;
      ReadFarString(static_cast<FARPTR>(lParam), &Of(h).edit);
      Paint(h);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (!wParam) return 0;
      const Combo& c = Of(h);
      auto* buf = static_cast<char*>(HostPtrOf(static_cast<FARPTR>(lParam), wParam));
      if (!buf) return 0;
      const size_t n = std::min<size_t>(c.edit.size(), wParam - 1u);
      std::copy_n(c.edit.data(), n, buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(Of(h).edit.size());
    case WM_SETFOCUS: Notify(h, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
      Drop(h, Of(h), false);
      Notify(h, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != h) SetFocus(h);
      if (!IsWindow(h)) return 0;
      // The button drops the list; so does the whole field of a drop-down list.
      Combo& c = Of(h);
      RECT r{};
      GetClientRect(h, &r);
      const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
      const int fh = FieldHeight(h, c);
      const bool onButton = x >= r.right - fh && y < fh;
      if (Kind(h) == CBS_DROPDOWNLIST ? y < fh : onButton) Drop(h, c, !c.dropped);
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Alt+Down or Alt+Up drops or closes the list.
      if ((wParam == VK_DOWN || wParam == VK_UP) && Kind(h) != CBS_SIMPLE) {
        Drop(h, Of(h), !Of(h).dropped);
        return 0;
      }
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_KEYDOWN: {
      Combo& c = Of(h);
      if (wParam == VK_F4 && Kind(h) != CBS_SIMPLE) {
        Drop(h, c, !c.dropped);
        return 0;
      }
      if (c.dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        Drop(h, c, false);
        return 0;
      }
      const int n = static_cast<int>(c.list.items.size());
      int i = c.list.selected;
      const int page = c.dropped ? std::max(1, c.droppedHeight / std::max(1, FontHeight(h, c)) - 1) : 1;
      switch (wParam) {
        case VK_UP: i = i <= 0 ? 0 : i - 1; break;
        case VK_DOWN: i = i < 0 ? 0 : std::min(i + 1, n - 1); break;
        case VK_PRIOR: i = std::max(0, i - page); break;
        case VK_NEXT: i = std::min(n - 1, std::max(0, i) + page); break;
        case VK_HOME: if (Kind(h) != CBS_DROPDOWNLIST) return 0; i = 0; break;
        case VK_END: if (Kind(h) != CBS_DROPDOWNLIST) return 0; i = n - 1; break;
        default: return DefWindowProc(h, msg, wParam, lParam);
      }
      if (n && i != c.list.selected) Select(h, c, i, true);
      return 0;
    }
    case WM_CHAR: {
      Combo& c = Of(h);
      if (c.dropped && (wParam == '\r' || wParam == 0x1B)) return 0;
      if (Kind(h) == CBS_DROPDOWNLIST) {
        const int i = c.list.find(c.list.selected, std::string(1, static_cast<char>(wParam)), false);
        if (i >= 0 && i != c.list.selected) Select(h, c, i, true);
        return 0;
      }
      if (wParam == VK_BACK) {
        if (c.edit.empty()) return 0;
        c.edit.pop_back();
      } else if (wParam >= 0x20) {
        if (c.edit.size() >= c.limit) return 0;
        c.edit.push_back(static_cast<char>(wParam));
      } else {
        return 0;
      }
      Notify(h, CBN_EDITUPDATE);
      Paint(h);
      Notify(h, CBN_EDITCHANGE);
      return 0;
    }
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      Combo& c = Of(h);
      ListItem item;
      if (!ItemOfMessage(c.list, lParam, &item)) return CB_ERR;
      return c.list.insert(msg == CB_ADDSTRING ? -1 : static_cast<int16_t>(wParam), std::move(item), msg == CB_ADDSTRING);
    }
    case CB_DELETESTRING: {
      Combo& c = Of(h);
      if (!c.list.erase(static_cast<int16_t>(wParam))) return CB_ERR;
      return static_cast<LRESULT>(c.list.items.size());
    }
    case CB_RESETCONTENT: {
      Combo& c = Of(h);
      c.list.items.clear();
      c.list.selected = -1;
      c.edit.clear();
      Paint(h);
      return CB_OKAY;
    }
    case CB_GETCOUNT: return static_cast<LRESULT>(Of(h).list.items.size());
    case CB_GETCURSEL: return Of(h).list.selected;
    case CB_SETCURSEL: {
      Combo& c = Of(h);
      const int i = static_cast<int16_t>(wParam);
      if (!c.list.valid(i)) {
        Select(h, c, -1, false);
        return CB_ERR;
      }
      Select(h, c, i, false);
      return i;
    }
    case CB_GETLBTEXT: return CopyItemText(Of(h).list, static_cast<int16_t>(wParam), lParam);
    case CB_GETLBTEXTLEN: return ItemMessage(Of(h).list, ItemOp::TextLength, wParam, lParam);
    case CB_GETITEMDATA: return ItemMessage(Of(h).list, ItemOp::GetData, wParam, lParam);
    case CB_SETITEMDATA: return ItemMessage(Of(h).list, ItemOp::SetData, wParam, lParam);
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      Combo& c = Of(h);
      const int i = static_cast<int>(ItemMessage(c.list, msg == CB_FINDSTRINGEXACT ? ItemOp::FindExact : ItemOp::Find, wParam, lParam));
      if (i < 0) return CB_ERR;
      if (msg == CB_SELECTSTRING) Select(h, c, i, false);
      return i;
    }
    case CB_LIMITTEXT: Of(h).limit = wParam ? wParam : 0xFFFF; return TRUE;
    case CB_GETEDITSEL: return MAKELONG(0, static_cast<WORD>(Of(h).edit.size()));
    case CB_SETEDITSEL: return Kind(h) == CBS_DROPDOWNLIST ? CB_ERR : TRUE;
    case CB_SETITEMHEIGHT: {
      // wParam -1 (0xFFFF) is the edit field, otherwise the list items.
      Combo& c = Of(h);
      if (static_cast<int16_t>(wParam) == -1) c.editHeight = LOWORD(lParam);
      else c.itemHeight = LOWORD(lParam);
      return CB_OKAY;
    }
    case CB_GETITEMHEIGHT: {
      Combo& c = Of(h);
      if (static_cast<int16_t>(wParam) == -1) return c.editHeight ? c.editHeight : FontHeight(h, c) + 2;
      return c.itemHeight ? c.itemHeight : FontHeight(h, c);
    }
    case CB_SHOWDROPDOWN: Drop(h, Of(h), wParam != 0); return TRUE;
    case CB_GETDROPPEDCONTROLRECT: {
      auto* r = static_cast<RECT*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(RECT)));
      if (!r) return CB_ERR;
      *r = DroppedRect(h, Of(h));
      return CB_OKAY;
    }
    case CB_GETDROPPEDSTATE: return Of(h).dropped ? TRUE : FALSE;
    default: break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace

void RegisterComboBox() { RegisterControlClass("COMBOBOX", ComboProc, 4, CS_DBLCLKS); }

}  // namespace pcv::controls
