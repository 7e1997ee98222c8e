// COMBOBOX: simple, drop-down and drop-down-list combo boxes.  The edit
// field is part of the control itself (no child edit window); the list is
// kept, not shown as a pop-up.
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
  if (notify) Notify(h, CBN_SELCHANGE);
}

LRESULT ComboProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      Combo& c = Of(h);
      c = Combo{};
      const DWORD st = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
      c.list.sorted = st & CBS_SORT;
      c.list.hasStrings = !(st & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) || (st & CBS_HASSTRINGS);
      return DefWindowProc(h, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
      Pc::current().state<ComboState>().combos.erase(h);
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (Kind(h) == CBS_DROPDOWNLIST ? 0 : DLGC_HASSETSEL);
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
    case WM_KILLFOCUS: Notify(h, CBN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN:
      if (GetFocus() != h) SetFocus(h);
      return 0;
    case WM_KEYDOWN: {
      Combo& c = Of(h);
      const int n = static_cast<int>(c.list.items.size());
      int i = c.list.selected;
      if (wParam == VK_UP) i = i <= 0 ? 0 : i - 1;
      else if (wParam == VK_DOWN) i = i < 0 ? 0 : std::min(i + 1, n - 1);
      else return DefWindowProc(h, msg, wParam, lParam);
      if (n && i != c.list.selected) Select(h, c, i, true);
      return 0;
    }
    case WM_CHAR: {
      Combo& c = Of(h);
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
    case CB_SHOWDROPDOWN: {
      Combo& c = Of(h);
      if (Kind(h) == CBS_SIMPLE || c.dropped == (wParam != 0)) return TRUE;
      c.dropped = wParam != 0;
      Notify(h, c.dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
      return TRUE;
    }
    case CB_GETDROPPEDSTATE: return Of(h).dropped ? TRUE : FALSE;
    default: break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace

void RegisterComboBox() { RegisterControlClass("COMBOBOX", ComboProc, 4, CS_DBLCLKS); }

}  // namespace pcv::controls
