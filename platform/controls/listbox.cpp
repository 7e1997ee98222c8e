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
  int xOffset = 0;        // pixels scrolled to the left
  int anchor = 0;         // where a Shift-extended selection starts
  std::vector<int> tabs{32};  // dialog units; one value repeats
  bool redraw = true;
  bool tracking = false;
};
struct ListBoxState {
  std::map<HWND, ListBox> boxes;
};

ListBox& Of(HWND h) { return Pc::current().state<ListBoxState>().boxes[h]; }
DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
bool Multiple(HWND h) { return Style(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL); }

int ItemHeight(HWND h, ListBox& b) {
  return b.itemHeight ? b.itemHeight : FontHeight(h, b.font);
}

bool IsSelected(HWND h, const ListBox& b, int i) {
  if (!b.list.valid(i)) return false;
  return Multiple(h) ? b.list.items[static_cast<size_t>(i)].selected : i == b.list.selected;
}

// The items that show whole (at least one).
int PageSize(HWND h, ListBox& b) {
  RECT c{};
  GetClientRect(h, &c);
  return std::max(1, c.bottom / std::max(1, ItemHeight(h, b)));
}

// The window's scroll bars follow the items: the vertical one for more
// items than show, the horizontal one for an extent wider than the box.
void UpdateScrollBars(HWND h, ListBox& b) {
  const DWORD st = Style(h);
  const int n = static_cast<int>(b.list.items.size());
  const int page = PageSize(h, b);
  if (st & WS_VSCROLL) {
    const int last = std::max(0, n - page);
    SetScrollRange(h, SB_VERT, 0, last, FALSE);
    SetScrollPos(h, SB_VERT, b.list.top, FALSE);
    ShowScrollBar(h, SB_VERT, n > page);
  }
  if (st & WS_HSCROLL) {
    RECT c{};
    GetClientRect(h, &c);
    const int last = std::max(0, b.extent - c.right);
    b.xOffset = std::clamp(b.xOffset, 0, last);
    SetScrollRange(h, SB_HORZ, 0, last, FALSE);
    SetScrollPos(h, SB_HORZ, b.xOffset, FALSE);
    ShowScrollBar(h, SB_HORZ, last > 0);
  } else {
    b.xOffset = 0;
  }
}

// A line of text with its tabs expanded to the box's tab stops, given in
// dialog units of the box's font (a quarter of its average width).
void TabbedLine(HDC dc, int x, int y, const std::string& text, const std::vector<int>& tabs) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const int unit = std::max<int>(1, tm.tmAveCharWidth);
  auto nextStop = [&](int at) {
    for (int t : tabs) {
      const int px = t * unit / 4;
      if (tabs.size() > 1 && px > at) return px;
    }
    // Past the last stop (or with one value), stops repeat at that interval.
    const int step = std::max(1, (tabs.empty() ? 32 : tabs.back()) * unit / 4);
    return (at / step + 1) * step;
  };
  int pos = 0;
  size_t from = 0;
  for (;;) {
    const size_t tab = text.find('\t', from);
    const size_t end = tab == std::string::npos ? text.size() : tab;
    TextOut(dc, x + pos, y, text.c_str() + from, static_cast<INT>(end - from));
    pos += LOWORD(GetTextExtent(dc, text.c_str() + from, static_cast<INT>(end - from)));
    if (tab == std::string::npos) break;
    pos = nextStop(pos);
    from = tab + 1;
  }
}

void Paint(HWND h) {
  ListBox& b = Of(h);
  if (!b.redraw) return;
  UpdateScrollBars(h, b);
  ControlPaint paint(h, b.font, CTLCOLOR_LISTBOX);
  const HDC dc = paint.dc;
  if (!dc) return;
  const RECT r = paint.rect;
  const int ih = ItemHeight(h, b);
  const bool owner = Style(h) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
  const COLORREF text = GetTextColor(dc);
  for (int i = b.list.top, y = 0; b.list.valid(i) && y < r.bottom; ++i, y += ih) {
    RECT ir{static_cast<INT>(-b.xOffset), static_cast<INT>(y), static_cast<INT>(std::max<int>(r.right, b.extent - b.xOffset)),
            static_cast<INT>(y + ih)};
    const ListItem& item = b.list.items[static_cast<size_t>(i)];
    const bool sel = IsSelected(h, b, i);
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
    if (Style(h) & LBS_USETABSTOPS) {
      TabbedLine(dc, ir.left + 2, y, item.text, b.tabs);
    } else {
      RECT tr = ir;
      tr.left = static_cast<INT>(tr.left + 2);
      DrawText(dc, item.text.c_str(), static_cast<INT>(item.text.size()), &tr, DT_SINGLELINE | DT_NOPREFIX);
    }
    // The focus item of a box of several selections has a dotted frame.
    if (Multiple(h) && i == b.list.selected && GetFocus() == h) DrawFocusRect(dc, &ir);
  }
}

// Scrolls so the focus item shows.
void Reveal(HWND h, ListBox& b) {
  const int i = b.list.selected;
  if (i < 0) return;
  const int page = PageSize(h, b);
  if (i < b.list.top) b.list.top = i;
  else if (i >= b.list.top + page) b.list.top = i - page + 1;
}

void Select(HWND h, ListBox& b, int index, bool notify) {
  if (index == b.list.selected) return;
  b.list.selected = index;
  Reveal(h, b);
  Paint(h);
  if (notify && (Style(h) & LBS_NOTIFY)) Notify(h, LBN_SELCHANGE);
}

// Sets the selection of items [from, to] (either order); true on a change.
bool SetRange(ListBox& b, int from, int to, bool on) {
  if (from > to) std::swap(from, to);
  bool changed = false;
  for (int i = std::max(0, from); i <= to && b.list.valid(i); ++i) {
    bool& s = b.list.items[static_cast<size_t>(i)].selected;
    changed |= s != on;
    s = on;
  }
  return changed;
}

// A box of several selections: the focus moves to `index`; `how` says what
// happens to the selection.
enum class Pick { Only, Toggle, Extend, Keep };
void PickMany(HWND h, ListBox& b, int index, Pick how, bool notify) {
  if (!b.list.valid(index)) return;
  const int n = static_cast<int>(b.list.items.size());
  bool changed = false;
  switch (how) {
    case Pick::Only:
      changed = SetRange(b, 0, n - 1, false);
      changed |= SetRange(b, index, index, true);
      b.anchor = index;
      break;
    case Pick::Toggle:
      changed = SetRange(b, index, index, !b.list.items[static_cast<size_t>(index)].selected);
      b.anchor = index;
      break;
    case Pick::Extend:
      changed = SetRange(b, 0, n - 1, false);
      changed |= SetRange(b, b.anchor, index, true);
      break;
    case Pick::Keep: break;
  }
  b.list.selected = index;
  Reveal(h, b);
  Paint(h);
  if (changed && notify && (Style(h) & LBS_NOTIFY)) Notify(h, LBN_SELCHANGE);
}

// The focus item moving to `index` by a key or a click.
void MoveTo(HWND h, ListBox& b, int index, bool byMouse, WPARAM mouseKeys = 0) {
  if (!Multiple(h)) {
    Select(h, b, index, true);
    return;
  }
  const bool shift = byMouse ? (mouseKeys & MK_SHIFT) : GetKeyState(VK_SHIFT) < 0;
  const bool ctrl = byMouse ? (mouseKeys & MK_CONTROL) : GetKeyState(VK_CONTROL) < 0;
  if (Style(h) & LBS_EXTENDEDSEL) {
    // Ctrl with a key moves the focus alone; Ctrl with a click toggles.
    PickMany(h, b, index, shift ? Pick::Extend : ctrl ? (byMouse ? Pick::Toggle : Pick::Keep) : Pick::Only, true);
  } else {
    // LBS_MULTIPLESEL: a click toggles; keys move the focus, Space toggles.
    PickMany(h, b, index, byMouse ? Pick::Toggle : Pick::Keep, true);
  }
}

void Scroll(HWND h, ListBox& b, bool vertical, WORD code, int thumb) {
  if (vertical) {
    const int n = static_cast<int>(b.list.items.size());
    const int page = PageSize(h, b);
    const int last = std::max(0, n - page);
    int top = b.list.top;
    switch (code) {
      case SB_LINEUP: --top; break;
      case SB_LINEDOWN: ++top; break;
      case SB_PAGEUP: top -= page; break;
      case SB_PAGEDOWN: top += page; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = thumb; break;
      case SB_TOP: top = 0; break;
      case SB_BOTTOM: top = last; break;
      default: return;
    }
    b.list.top = std::clamp(top, 0, last);
  } else {
    RECT c{};
    GetClientRect(h, &c);
    const int last = std::max(0, b.extent - c.right);
    TEXTMETRIC tm{};
    HDC dc = ClientDc(h);
    GetTextMetrics(dc, &tm);
    ReleaseClientDc(dc);
    const int line = std::max<int>(1, tm.tmAveCharWidth);
    int x = b.xOffset;
    switch (code) {
      case SB_LINELEFT: x -= line; break;
      case SB_LINERIGHT: x += line; break;
      case SB_PAGELEFT: x -= c.right; break;
      case SB_PAGERIGHT: x += c.right; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: x = thumb; break;
      case SB_TOP: x = 0; break;
      case SB_BOTTOM: x = last; break;
      default: return;
    }
    b.xOffset = std::clamp(x, 0, last);
  }
  Paint(h);
}

int ItemAt(HWND h, ListBox& b, LPARAM lParam) {
  const int y = static_cast<int16_t>(HIWORD(lParam));
  const int n = static_cast<int>(b.list.items.size());
  if (y < 0) return std::max(0, b.list.top - 1);
  return std::min(n - 1, b.list.top + y / ItemHeight(h, b));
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
      UpdateScrollBars(h, Of(h));
      return 0;
    case WM_NCDESTROY:
      Pc::current().state<ListBoxState>().boxes.erase(h);
      return DefWindowProc(h, msg, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: TakePaint(h); Paint(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: {
      ListBox& b = Of(h);
      b.list.top = std::clamp(b.list.top, 0, std::max(0, static_cast<int>(b.list.items.size()) - PageSize(h, b)));
      UpdateScrollBars(h, b);
      return 0;
    }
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
    case WM_VSCROLL:
    case WM_HSCROLL:
      Scroll(h, Of(h), msg == WM_VSCROLL, static_cast<WORD>(wParam), static_cast<int16_t>(LOWORD(lParam)));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      ListBox& b = Of(h);
      // A combo box's dropped list leaves the focus with the combo box.
      const bool comboList = !(Style(h) & WS_CHILD) && SameClassName(GetParent(h), "COMBOBOX");
      if (GetFocus() != h && !comboList) SetFocus(h);
      const int y = static_cast<int16_t>(HIWORD(lParam));
      const int i = b.list.top + y / ItemHeight(h, b);
      if (b.list.valid(i)) {
        MoveTo(h, b, i, true, wParam);
        if (msg == WM_LBUTTONDBLCLK && (Style(h) & LBS_NOTIFY)) Notify(h, LBN_DBLCLK);
        if (Style(h) & LBS_EXTENDEDSEL && !(wParam & MK_CONTROL)) {
          b.tracking = true;
          SetCapture(h);
        }
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      // Dragging in an extended-selection box extends from the anchor,
      // scrolling when the mouse leaves the box.
      ListBox& b = Of(h);
      if (!b.tracking || !(wParam & MK_LBUTTON) || b.list.items.empty()) return 0;
      const int i = ItemAt(h, b, lParam);
      if (i != b.list.selected) PickMany(h, b, i, Pick::Extend, true);
      return 0;
    }
    case WM_LBUTTONUP: EndDrag(Of(h).tracking); return 0;
    case WM_KEYDOWN: {
      ListBox& b = Of(h);
      const int n = static_cast<int>(b.list.items.size());
      if (!n) return 0;
      int i = b.list.selected;
      const int page = PageSize(h, b);
      switch (wParam) {
        case VK_UP: i = i <= 0 ? 0 : i - 1; break;
        case VK_DOWN: i = i < 0 ? 0 : std::min(i + 1, n - 1); break;
        case VK_PRIOR: i = std::max(0, (i < 0 ? 0 : i) - (page - 1)); break;
        case VK_NEXT: i = std::min(n - 1, (i < 0 ? 0 : i) + (page - 1)); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        case VK_SPACE:
          if (Multiple(h) && b.list.valid(i)) {
            const bool extended = Style(h) & LBS_EXTENDEDSEL;
            PickMany(h, b, i, extended && GetKeyState(VK_CONTROL) >= 0 ? Pick::Only : Pick::Toggle, true);
          }
          return 0;
        default: return DefWindowProc(h, msg, wParam, lParam);
      }
      MoveTo(h, b, i, false);
      return 0;
    }
    case WM_CHAR: {
      // A letter goes to the next item that starts with it.
      ListBox& b = Of(h);
      if (wParam == ' ' && Multiple(h)) return 0;
      const int i = b.list.find(b.list.selected, std::string(1, static_cast<char>(wParam)), false);
      if (i >= 0) MoveTo(h, b, i, false);
      return 0;
    }
    case LB_SETSEL: {
      // wParam selects or clears; an lParam index of -1 is every item.
      ListBox& b = Of(h);
      if (!Multiple(h)) return LB_ERR;
      const int i = static_cast<int16_t>(LOWORD(lParam));
      const int n = static_cast<int>(b.list.items.size());
      if (i == -1) {
        SetRange(b, 0, n - 1, wParam != 0);
      } else {
        if (!b.list.valid(i)) return LB_ERR;
        SetRange(b, i, i, wParam != 0);
        b.list.selected = i;
        b.anchor = i;
      }
      Paint(h);
      return 0;
    }
    case LB_SELITEMRANGE: {
      ListBox& b = Of(h);
      if (!Multiple(h)) return LB_ERR;
      SetRange(b, LOWORD(lParam), HIWORD(lParam), wParam != 0);
      Paint(h);
      return 0;
    }
    case LB_GETSELCOUNT: {
      const ListBox& b = Of(h);
      if (!Multiple(h)) return LB_ERR;
      return static_cast<LRESULT>(std::count_if(b.list.items.begin(), b.list.items.end(), [](const ListItem& it) { return it.selected; }));
    }
    case LB_GETSELITEMS: {
      // Up to wParam indexes into a far array of 16-bit integers.
      const ListBox& b = Of(h);
      if (!Multiple(h)) return LB_ERR;
      if (!wParam) return 0;
      auto* out = static_cast<INT*>(HostPtrOf(static_cast<FARPTR>(lParam), static_cast<DWORD>(wParam * sizeof(INT))));
      if (!out) return LB_ERR;
      int k = 0;
      for (int i = 0; b.list.valid(i) && k < wParam; ++i) {
        if (b.list.items[static_cast<size_t>(i)].selected) out[k++] = static_cast<INT>(i);
      }
      return k;
    }
    case LB_GETCARETINDEX: return Of(h).list.selected;
    case LB_SETCARETINDEX: {
      ListBox& b = Of(h);
      const int i = static_cast<int16_t>(wParam);
      if (!b.list.valid(i)) return LB_ERR;
      b.list.selected = i;
      Reveal(h, b);
      Paint(h);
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
      return IsSelected(h, b, i) ? 1 : 0;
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
    case LB_SETHORIZONTALEXTENT:
      Of(h).extent = wParam;
      Paint(h);
      return 0;
    case LB_GETHORIZONTALEXTENT: return Of(h).extent;
    case LB_SETTABSTOPS: {
      ListBox& b = Of(h);
      b.tabs.clear();
      auto* stops = static_cast<const INT*>(HostPtrOf(static_cast<FARPTR>(lParam), static_cast<DWORD>(wParam * 2)));
      if (wParam && !stops) return FALSE;
      for (WPARAM i = 0; i < wParam; ++i) b.tabs.push_back(stops[i]);
      // No stops at all is a stop every two dialog units.
      if (b.tabs.empty()) b.tabs.push_back(2);
      Paint(h);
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
