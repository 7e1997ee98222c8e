// LISTBOX: single-selection list boxes with strings and item data, sorted
// or not, tab stops, a horizontal extent and owner drawing.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/controls/internal.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::controls {

using namespace win16;

namespace {

int CompareText(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::toupper(static_cast<unsigned char>(a[i]));
    const int y = std::toupper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool PrefixMatches(const std::string& item, const std::string& prefix) {
  return item.size() >= prefix.size() && CompareText(item.substr(0, prefix.size()), prefix) == 0;
}

}  // namespace

int ItemList::insert(int at, ListItem item, bool add) {
  const int n = static_cast<int>(items.size());
  if (add && sorted && hasStrings) {
    at = 0;
    while (at < n && CompareText(items[static_cast<size_t>(at)].text, item.text) <= 0) ++at;
  } else if (at < 0) {
    at = n;
  } else if (at > n) {
    return -1;
  }
  items.insert(items.begin() + at, std::move(item));
  if (selected >= at) ++selected;
  return at;
}

bool ItemList::erase(int index) {
  if (!valid(index)) return false;
  items.erase(items.begin() + index);
  if (selected == index) selected = -1;
  else if (selected > index) --selected;
  top = std::clamp(top, 0, std::max(0, static_cast<int>(items.size()) - 1));
  return true;
}

int ItemList::find(int after, const std::string& text, bool exact) const {
  const int n = static_cast<int>(items.size());
  if (!n) return -1;
  const int start = (after < 0 || after >= n) ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    const std::string& t = items[static_cast<size_t>(i)].text;
    if (exact ? CompareText(t, text) == 0 : PrefixMatches(t, text)) return i;
  }
  return -1;
}

bool ItemOfMessage(const ItemList& list, LPARAM lParam, ListItem* out) {
  if (!list.hasStrings) {
    out->data = static_cast<DWORD>(lParam);
    return true;
  }
  return ReadFarString(static_cast<FARPTR>(lParam), &out->text);
}

LRESULT ItemMessage(ItemList& list, ItemOp op, WPARAM wParam, LPARAM lParam) {
  const int i = static_cast<int16_t>(wParam);
  if (op == ItemOp::Find || op == ItemOp::FindExact) {
    std::string t;
    if (!ReadFarString(static_cast<FARPTR>(lParam), &t)) return -1;
    return list.find(i, t, op == ItemOp::FindExact);
  }
  if (!list.valid(i)) return -1;
  ListItem& item = list.items[static_cast<size_t>(i)];
  switch (op) {
    case ItemOp::TextLength: return list.hasStrings ? static_cast<LRESULT>(item.text.size()) : 4;
    case ItemOp::GetData: return static_cast<LRESULT>(item.data);
    default: item.data = static_cast<DWORD>(lParam); return 0;
  }
}

LRESULT CopyItemText(const ItemList& list, int index, LPARAM buffer) {
  if (!list.valid(index)) return -1;
  const ListItem& item = list.items[static_cast<size_t>(index)];
  if (!list.hasStrings) {
    auto* p = static_cast<DWORD*>(HostPtrOf(static_cast<FARPTR>(buffer), 4));
    if (!p) return -1;
    *p = item.data;
    return 4;
  }
  auto* p = static_cast<char*>(HostPtrOf(static_cast<FARPTR>(buffer), static_cast<DWORD>(item.text.size() + 1)));
  if (!p) return -1;
  std::memcpy(p, item.text.c_str(), item.text.size() + 1);
  return static_cast<LRESULT>(item.text.size());
}

namespace {

struct ListBox {
  ItemList list;
  HFONT font = 0;
  int itemHeight = 0;
  int extent = 0;
  std::vector<int> tabs;
  bool redraw = true;
};
struct ListBoxState {
  std::map<HWND, ListBox> boxes;
};

ListBox& Of(HWND h) { return Pc::current().state<ListBoxState>().boxes[h]; }
DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

int ItemHeight(HWND h, ListBox& b) {
  return b.itemHeight ? b.itemHeight : FontHeight(h, b.font);
}

void Paint(HWND h) {
  ListBox& b = Of(h);
  if (!b.redraw) return;
  ControlPaint paint(h, b.font, CTLCOLOR_LISTBOX);
  const HDC dc = paint.dc;
  if (!dc) return;
  const RECT r = paint.rect;
  const int ih = ItemHeight(h, b);
  const bool owner = Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  const COLORREF text = GetTextColor(dc);
  for (int i = b.list.top, y = 0; b.list.valid(i) && y < r.bottom; ++i, y += ih) {
    RECT ir{0, static_cast<INT>(y), r.right, static_cast<INT>(y + ih)};
    const ListItem& item = b.list.items[static_cast<size_t>(i)];
    const bool sel = i == b.list.selected;
    if (owner) {
      HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DRAWITEMSTRUCT));
      auto* di = static_cast<DRAWITEMSTRUCT*>(GlobalLock(mem));
      if (!di) break;
      *di = DRAWITEMSTRUCT{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(i),
                           ODA_DRAWENTIRE, static_cast<UINT>(sel ? ODS_SELECTED : 0), h, dc, ir, item.data};
      SendMessage(GetParent(h), WM_DRAWITEM, di->CtlID, static_cast<LPARAM>(FarPtrOf(di)));
      GlobalUnlock(mem);
      GlobalFree(mem);
      continue;
    }
    if (sel) {
      FillRect(dc, &ir, SysBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, text);
    }
    SetBkMode(dc, TRANSPARENT);
    RECT tr = ir;
    tr.left = static_cast<INT>(tr.left + 2);
    DrawText(dc, item.text.c_str(), static_cast<INT>(item.text.size()), &tr,
             DT_SINGLELINE | DT_NOPREFIX | ((Style(h) & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0));
  }
}

void Select(HWND h, ListBox& b, int index, bool notify) {
  if (index == b.list.selected) return;
  b.list.selected = index;
  Paint(h);
  if (notify && (Style(h) & LBS_NOTIFY)) Notify(h, LBN_SELCHANGE);
}

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      ListBox& b = Of(h);
      b = ListBox{};
      const DWORD st = Style(h);
      b.list.sorted = st & LBS_SORT;
      b.list.hasStrings = !(st & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) || (st & LBS_HASSTRINGS);
      return DefWindowProc(h, msg, wParam, lParam);
    }
    case WM_CREATE:
      if (Style(h) & LBS_OWNERDRAWFIXED) {
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(MEASUREITEMSTRUCT));
        if (auto* mi = static_cast<MEASUREITEMSTRUCT*>(GlobalLock(mem))) {
          mi->CtlType = ODT_LISTBOX;
          mi->CtlID = static_cast<UINT>(GetDlgCtrlID(h));
          mi->itemHeight = static_cast<UINT>(ItemHeight(h, Of(h)));
          SendMessage(GetParent(h), WM_MEASUREITEM, mi->CtlID, static_cast<LPARAM>(FarPtrOf(mi)));
          Of(h).itemHeight = static_cast<int>(mi->itemHeight);
          GlobalUnlock(mem);
        }
        GlobalFree(mem);
      }
      return 0;
    case WM_NCDESTROY:
      Pc::current().state<ListBoxState>().boxes.erase(h);
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: TakePaint(h); Paint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETREDRAW:
      Of(h).redraw = wParam != 0;
      if (wParam) Paint(h);
      return 0;
    case WM_SETFONT:
      Of(h).font = wParam;
      if (lParam) Paint(h);
      return 0;
    case WM_GETFONT: return Of(h).font;
    case WM_SETFOCUS:
      if (Style(h) & LBS_NOTIFY) Notify(h, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (Style(h) & LBS_NOTIFY) Notify(h, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      ListBox& b = Of(h);
      if (GetFocus() != h) SetFocus(h);
      const int y = static_cast<int16_t>(HIWORD(lParam));
      const int i = b.list.top + y / ItemHeight(h, b);
      if (b.list.valid(i)) {
        Select(h, b, i, true);
        if (msg == WM_LBUTTONDBLCLK && (Style(h) & LBS_NOTIFY)) Notify(h, LBN_DBLCLK);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      ListBox& b = Of(h);
      const int n = static_cast<int>(b.list.items.size());
      if (!n) return 0;
      int i = b.list.selected;
      switch (wParam) {
        case VK_UP: i = i <= 0 ? 0 : i - 1; break;
        case VK_DOWN: i = i < 0 ? 0 : std::min(i + 1, n - 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        default: return DefWindowProc(h, msg, wParam, lParam);
      }
      Select(h, b, i, true);
      return 0;
    }
    case WM_CHAR: {
      ListBox& b = Of(h);
      const int i = b.list.find(b.list.selected, std::string(1, static_cast<char>(wParam)), false);
      if (i >= 0) Select(h, b, i, true);
      return 0;
    }
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      ListBox& b = Of(h);
      ListItem item;
      if (!ItemOfMessage(b.list, lParam, &item)) return LB_ERR;
      const int at = b.list.insert(msg == LB_ADDSTRING ? -1 : static_cast<int16_t>(wParam), std::move(item), msg == LB_ADDSTRING);
      if (at < 0) return LB_ERR;
      Paint(h);
      return at;
    }
    case LB_DELETESTRING: {
      ListBox& b = Of(h);
      if (!b.list.erase(static_cast<int16_t>(wParam))) return LB_ERR;
      Paint(h);
      return static_cast<LRESULT>(b.list.items.size());
    }
    case LB_RESETCONTENT: {
      ListBox& b = Of(h);
      b.list.items.clear();
      b.list.selected = -1;
      b.list.top = 0;
      Paint(h);
      return 0;
    }
    case LB_GETCOUNT: return static_cast<LRESULT>(Of(h).list.items.size());
    case LB_GETCURSEL: return Of(h).list.selected;
    case LB_SETCURSEL: {
      ListBox& b = Of(h);
      const int i = static_cast<int16_t>(wParam);
      if (i == -1) {
        Select(h, b, -1, false);
        return LB_ERR;  // Win16 answers LB_ERR for a cleared selection too
      }
      if (!b.list.valid(i)) return LB_ERR;
      Select(h, b, i, false);
      return i;
    }
    case LB_GETSEL: {
      const ListBox& b = Of(h);
      const int i = static_cast<int16_t>(wParam);
      if (!b.list.valid(i)) return LB_ERR;
      return i == b.list.selected ? 1 : 0;
    }
    case LB_GETTEXT: return CopyItemText(Of(h).list, static_cast<int16_t>(wParam), lParam);
    case LB_GETTEXTLEN: return ItemMessage(Of(h).list, ItemOp::TextLength, wParam, lParam);
    case LB_GETITEMDATA: return ItemMessage(Of(h).list, ItemOp::GetData, wParam, lParam);
    case LB_SETITEMDATA: return ItemMessage(Of(h).list, ItemOp::SetData, wParam, lParam);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      ListBox& b = Of(h);
      const int i = static_cast<int>(ItemMessage(b.list, msg == LB_FINDSTRINGEXACT ? ItemOp::FindExact : ItemOp::Find, wParam, lParam));
      if (i < 0) return LB_ERR;
      if (msg == LB_SELECTSTRING) Select(h, b, i, false);
      return i;
    }
    case LB_GETTOPINDEX: return Of(h).list.top;
    case LB_SETTOPINDEX: {
      ListBox& b = Of(h);
      const int i = static_cast<int16_t>(wParam);
      if (!b.list.valid(i)) return LB_ERR;
      b.list.top = i;
      Paint(h);
      return 0;
    }
    case LB_SETHORIZONTALEXTENT: Of(h).extent = wParam; return 0;
    case LB_GETHORIZONTALEXTENT: return Of(h).extent;
    case LB_SETTABSTOPS: {
      ListBox& b = Of(h);
      b.tabs.clear();
      auto* stops = static_cast<const INT*>(HostPtrOf(static_cast<FARPTR>(lParam), static_cast<DWORD>(wParam * 2)));
      if (wParam && !stops) return FALSE;
      for (WPARAM i = 0; i < wParam; ++i) b.tabs.push_back(stops[i]);
      return TRUE;
    }
    case LB_GETITEMHEIGHT: return ItemHeight(h, Of(h));
    case LB_SETITEMHEIGHT: Of(h).itemHeight = LOWORD(lParam); Paint(h); return 0;
    case LB_GETITEMRECT: {
      ListBox& b = Of(h);
      const int i = static_cast<int16_t>(wParam);
      auto* r = static_cast<RECT*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(RECT)));
      if (!b.list.valid(i) || !r) return LB_ERR;
      RECT c{};
      GetClientRect(h, &c);
      const int ih = ItemHeight(h, b);
      *r = RECT{0, static_cast<INT>((i - b.list.top) * ih), c.right, static_cast<INT>((i - b.list.top + 1) * ih)};
      return 0;
    }
    default: break;
  }
  return DefWindowProc(h, msg, wParam, lParam);
}

}  // namespace

void RegisterListBox() { RegisterControlClass("LISTBOX", ListBoxProc, 4, CS_DBLCLKS); }

}  // namespace pcv::controls
