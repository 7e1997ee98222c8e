// The menu loop: pop-ups drawn on the screen over saved bits, driven by
// keys and the mouse, each message offered to WH_MSGFILTER hooks first.
#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/menu/internal.h"
#include "platform/user/paint.h"

namespace pcv::menu {

using namespace win16;

namespace {

struct Level {
  HMENU menu = 0;
  int sel = -1;
  bool bar = false;
  RECT rect{};  // screen
  HDC saveDc = 0;
  HBITMAP saved = 0;
  HGDIOBJ oldBitmap = 0;
};

int Mnemonic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '&' && text[i + 1] != '&') return std::toupper(static_cast<unsigned char>(text[i + 1]));
    if (text[i] == '&') ++i;
  }
  return 0;
}

// An item's text as it shows: no '&', a tab as spaces.
std::string Plain(const std::string& t) {
  std::string s;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '&' && i + 1 < t.size()) ++i;
    if (t[i] == '\t') s += "    ";
    else s.push_back(t[i]);
  }
  return s;
}

// The width a bar item takes: its text and 8 pixels each side.
int BarItemWidth(HDC dc, const Item& it) {
  const std::string plain = Plain(it.text);
  return LOWORD(GetTextExtent(dc, plain.c_str(), static_cast<INT>(plain.size()))) + 16;
}

bool Selectable(const Item& it) { return !(it.flags & MF_SEPARATOR); }
bool Enabled(const Item& it) { return !(it.flags & (MF_GRAYED | MF_DISABLED)); }

class Loop {
 public:
  Loop(HWND owner) : owner_(owner) { dc_ = CreateDC("DISPLAY", nullptr, nullptr, nullptr); }
  ~Loop() {
    while (!levels_.empty()) Close();
    DeleteDC(dc_);
  }

  void OpenBar(HMENU menu) {
    Level l;
    l.menu = menu;
    l.bar = true;
    POINT o{0, 0};
    ClientToScreen(owner_, &o);
    RECT client{};
    GetClientRect(owner_, &client);
    const int cy = GetSystemMetrics(SM_CYMENU);
    l.rect = RECT{o.x, static_cast<INT>(o.y - cy), static_cast<INT>(o.x + client.right), o.y};
    int x = l.rect.left;
    for (Item& it : Find(menu)->items) {
      const int w = BarItemWidth(dc_, it);
      it.rect = RECT{static_cast<INT>(x), l.rect.top, static_cast<INT>(x + w), l.rect.bottom};
      x += w;
    }
    levels_.push_back(l);
  }

  void OpenPopup(HMENU menu, int x, int y) {
    SendMessage(owner_, WM_INITMENUPOPUP, menu, MAKELONG(static_cast<WORD>(levels_.empty() ? 0 : levels_.back().sel), 0));
    Menu* m = Find(menu);
    if (!m) return;
    TEXTMETRIC tm{};
    GetTextMetrics(dc_, &tm);
    const int ih = tm.tmHeight + 4;
    int w = 60, h = 2;
    for (const Item& it : m->items) {
      w = std::max<int>(w, LOWORD(GetTextExtent(dc_, Plain(it.text).c_str(), static_cast<INT>(Plain(it.text).size()))) + 40);
      h += (it.flags & MF_SEPARATOR) ? 8 : ih;
    }
    Level l;
    l.menu = menu;
    l.rect = RECT{static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(x + w), static_cast<INT>(y + h)};
    int top = y + 1;
    for (Item& it : m->items) {
      const int ihh = (it.flags & MF_SEPARATOR) ? 8 : ih;
      it.rect = RECT{static_cast<INT>(x + 1), static_cast<INT>(top), static_cast<INT>(x + w - 1), static_cast<INT>(top + ihh)};
      top += ihh;
    }
    // The screen under the pop-up comes back when it closes.
    l.saveDc = CreateCompatibleDC(dc_);
    l.saved = CreateCompatibleBitmap(dc_, w, h);
    l.oldBitmap = SelectObject(l.saveDc, l.saved);
    BitBlt(l.saveDc, 0, 0, w, h, dc_, x, y, SRCCOPY);
    levels_.push_back(l);
    Draw(levels_.back());
  }

  void Close() {
    Level& l = levels_.back();
    if (l.saveDc) {
      BitBlt(dc_, l.rect.left, l.rect.top, l.rect.right - l.rect.left, l.rect.bottom - l.rect.top, l.saveDc, 0, 0, SRCCOPY);
      SelectObject(l.saveDc, l.oldBitmap);
      DeleteObject(l.saved);
      DeleteDC(l.saveDc);
    }
    levels_.pop_back();
  }

  void Select(Level& l, int index) {
    if (l.sel == index) return;
    l.sel = index;
    if (!l.bar) Draw(l);
    Menu* m = Find(l.menu);
    if (index < 0 || !m) return;
    const Item& it = m->items[static_cast<size_t>(index)];
    SendMessage(owner_, WM_MENUSELECT, (it.flags & MF_POPUP) ? it.id : it.id,
                MAKELONG(static_cast<WORD>(it.flags | (sys_ ? MF_SYSMENU : 0)), l.menu));
  }

  // The next selectable item from `from` in direction `step`, wrapping.
  int Step(const Level& l, int from, int step) const {
    const Menu* m = Find(l.menu);
    const int n = m ? static_cast<int>(m->items.size()) : 0;
    for (int k = 1; k <= n; ++k) {
      const int i = ((from < 0 ? (step > 0 ? -1 : 0) : from) + step * k % n + n * 2) % n;
      if (Selectable(m->items[static_cast<size_t>(i)])) return i;
    }
    return -1;
  }

  // Enter on an item: a pop-up opens, a command ends the loop.
  bool Activate(int levelIndex, int index, bool byKey = true) {
    Level& l = levels_[static_cast<size_t>(levelIndex)];
    Select(l, index);
    const Item& it = Find(l.menu)->items[static_cast<size_t>(index)];
    if (!Enabled(it)) return false;
    if (it.flags & MF_POPUP) {
      while (static_cast<int>(levels_.size()) > levelIndex + 1) Close();
      const RECT r = it.rect;
      if (l.bar) OpenPopup(static_cast<HMENU>(it.id), r.left, r.bottom);
      else OpenPopup(static_cast<HMENU>(it.id), r.right, r.top);
      // Opened from the keyboard, a pop-up starts on its first item.
      if (byKey && static_cast<int>(levels_.size()) == levelIndex + 2) {
        Level& opened = levels_.back();
        Select(opened, Step(opened, -1, 1));
      }
      return false;
    }
    chosen_ = it.id;
    done_ = true;
    return true;
  }

  bool Key(UINT vk) {
    Level& l = levels_.back();
    const bool onBar = l.bar;
    switch (vk) {
      case VK_ESCAPE:
        if (levels_.size() == 1) done_ = true;
        else Close();
        return true;
      case VK_MENU:
        done_ = true;
        return true;
      case VK_UP:
      case VK_DOWN:
        if (onBar) {
          if (l.sel >= 0) Activate(static_cast<int>(levels_.size()) - 1, l.sel);
        } else {
          Select(l, Step(l, l.sel, vk == VK_DOWN ? 1 : -1));
        }
        return true;
      case VK_LEFT:
      case VK_RIGHT: {
        if (!onBar && vk == VK_RIGHT && l.sel >= 0 && (Find(l.menu)->items[static_cast<size_t>(l.sel)].flags & MF_POPUP)) {
          Activate(static_cast<int>(levels_.size()) - 1, l.sel);
          return true;
        }
        if (!onBar && vk == VK_LEFT && levels_.size() > 1 && !levels_[levels_.size() - 2].bar) {
          Close();
          return true;
        }
        if (levels_.front().bar) {
          const bool wasOpen = levels_.size() > 1;
          while (levels_.size() > 1) Close();
          Level& b = levels_.front();
          Select(b, Step(b, b.sel, vk == VK_RIGHT ? 1 : -1));
          if (wasOpen && b.sel >= 0) Activate(0, b.sel);
        }
        return true;
      }
      case VK_RETURN:
        if (l.sel >= 0) Activate(static_cast<int>(levels_.size()) - 1, l.sel);
        return true;
      default: return false;
    }
  }

  void Char(int ch) {
    Level& l = levels_.back();
    const Menu* m = Find(l.menu);
    const int want = std::toupper(ch & 0xFF);
    for (size_t i = 0; m && i < m->items.size(); ++i) {
      if (Selectable(m->items[i]) && Mnemonic(m->items[i].text) == want) {
        Activate(static_cast<int>(levels_.size()) - 1, static_cast<int>(i));
        return;
      }
    }
    // No mnemonic: the owner may choose by WM_MENUCHAR.  The high word of
    // its answer is 0 to ignore the key, 1 to close the menu, 2 to choose
    // the item whose position is the low word.
    const HMENU menu = l.menu;
    const WORD flags = static_cast<WORD>((l.bar ? 0 : MF_POPUP) | (sys_ ? MF_SYSMENU : 0));
    const LRESULT r = SendMessage(owner_, WM_MENUCHAR, static_cast<WPARAM>(ch & 0xFF), MAKELONG(flags, menu));
    if (levels_.empty() || levels_.back().menu != menu) return;
    switch (HIWORD(r)) {
      case 1: done_ = true; break;
      case 2: {
        const int index = LOWORD(r);
        if (m && index < static_cast<int>(m->items.size()) && Selectable(m->items[static_cast<size_t>(index)])) {
          Activate(static_cast<int>(levels_.size()) - 1, index);
        }
        break;
      }
      default: MessageBeep(0); break;
    }
  }

  // Where a screen point is: the level and item, or false.
  bool Hit(POINT pt, int* level, int* index) const {
    for (int k = static_cast<int>(levels_.size()) - 1; k >= 0; --k) {
      const Menu* m = Find(levels_[static_cast<size_t>(k)].menu);
      for (size_t i = 0; m && i < m->items.size(); ++i) {
        const RECT& r = m->items[i].rect;
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
          *level = k, *index = static_cast<int>(i);
          return true;
        }
      }
    }
    return false;
  }

  void Mouse(UINT msg, POINT pt) {
    int level = -1, index = -1;
    const bool hit = Hit(pt, &level, &index);
    if (msg == WM_MOUSEMOVE) {
      if (hit && Selectable(Find(levels_[static_cast<size_t>(level)].menu)->items[static_cast<size_t>(index)])) {
        Select(levels_[static_cast<size_t>(level)], index);
      }
      return;
    }
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
      if (!hit) {
        done_ = true;  // a click outside cancels
        return;
      }
      if (levels_[static_cast<size_t>(level)].bar) Activate(level, index, false);
      return;
    }
    if ((msg == WM_LBUTTONUP || msg == WM_RBUTTONUP) && hit && !levels_[static_cast<size_t>(level)].bar) {
      const Item& it = Find(levels_[static_cast<size_t>(level)].menu)->items[static_cast<size_t>(index)];
      if (Selectable(it)) Activate(level, index, false);
    }
  }

  UINT Run() {
    SetCapture(owner_);
    while (!done_ && !levels_.empty()) {
      MSG m{};
      if (!GetMessage(&m, 0, 0, 0)) {
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      if (CallMsgFilter(&m, MSGF_MENU)) continue;
      switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
          if (!Key(m.wParam)) TranslateMessage(&m);
          break;
        case WM_CHAR:
        case WM_SYSCHAR:
          Char(static_cast<int>(m.wParam));
          break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
          break;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: {
          POINT pt{static_cast<INT>(static_cast<int16_t>(LOWORD(m.lParam))),
                   static_cast<INT>(static_cast<int16_t>(HIWORD(m.lParam)))};
          ClientToScreen(m.hwnd, &pt);
          Mouse(m.message, pt);
          break;
        }
        default: DispatchMessage(&m);
      }
    }
    if (GetCapture() == owner_) ReleaseCapture();
    while (!levels_.empty()) Close();
    SendMessage(owner_, WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0));
    return chosen_;
  }

  bool sys_ = false;

 private:

  void Draw(const Level& l) {
    const Menu* m = Find(l.menu);
    if (!m) return;
    FillRect(dc_, &l.rect, controls::SysBrush(COLOR_MENU));
    FrameRect(dc_, &l.rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(dc_, TRANSPARENT);
    for (size_t i = 0; i < m->items.size(); ++i) {
      const Item& it = m->items[i];
      RECT r = it.rect;
      if (it.flags & MF_SEPARATOR) {
        SelectObject(dc_, GetStockObject(BLACK_PEN));
        MoveTo(dc_, r.left, (r.top + r.bottom) / 2);
        LineTo(dc_, r.right, (r.top + r.bottom) / 2);
        continue;
      }
      const bool sel = static_cast<int>(i) == l.sel;
      if (sel) FillRect(dc_, &r, controls::SysBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc_, !Enabled(it) ? GetSysColor(COLOR_GRAYTEXT)
                        : sel        ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                     : GetSysColor(COLOR_MENUTEXT));
      const size_t tab = it.text.find('\t');
      RECT tr{static_cast<INT>(r.left + 16), r.top, static_cast<INT>(r.right - 8), r.bottom};
      const std::string left = it.text.substr(0, tab);
      DrawText(dc_, left.c_str(), static_cast<INT>(left.size()), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      if (tab != std::string::npos) {
        const std::string right = it.text.substr(tab + 1);
        DrawText(dc_, right.c_str(), static_cast<INT>(right.size()), &tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
      }
      if (it.flags & MF_CHECKED) {
        SelectObject(dc_, GetStockObject(sel ? WHITE_PEN : BLACK_PEN));
        const int cx = r.left + 5, cy = (r.top + r.bottom) / 2;
        MoveTo(dc_, cx, cy);
        LineTo(dc_, cx + 3, cy + 3);
        LineTo(dc_, cx + 9, cy - 3);
      }
    }
  }

  HWND owner_;
  HDC dc_ = 0;
  std::vector<Level> levels_;
  bool done_ = false;
  UINT chosen_ = 0;
};

// Alt+letter and clicks on the bar of a window with a menu.
bool MenuBarExtension(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  // Alt+Space opens the system menu of a window that has one.
  if (msg == WM_SYSCHAR && wParam == ' ' && !(style & WS_CHILD) && (style & WS_SYSMENU)) {
    *result = 0;
    SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
    return true;
  }
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU && lParam == ' ' && (style & WS_SYSMENU)) {
    *result = 0;
    const UINT id = RunSystemMenu(hwnd);
    if (id) PostMessage(hwnd, WM_SYSCOMMAND, id, 0);
    return true;
  }
  if (msg == WM_SYSCHAR && !(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) && GetMenu(hwnd)) {
    *result = 0;
    SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
    return true;
  }
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU && GetMenu(hwnd)) {
    *result = 0;
    const UINT id = RunMenuLoop(hwnd, GetMenu(hwnd), 0, 0, true, lParam ? -1 : 0, static_cast<int>(lParam));
    if (id) PostMessage(hwnd, WM_COMMAND, id, 0);
    return true;
  }
  if (msg == WM_NCLBUTTONDOWN && wParam == static_cast<WPARAM>(HTMENU) && GetMenu(hwnd)) {
    *result = 0;
    POINT pt{static_cast<INT>(static_cast<int16_t>(LOWORD(lParam))), static_cast<INT>(static_cast<int16_t>(HIWORD(lParam)))};
    const UINT id = RunMenuLoop(hwnd, GetMenu(hwnd), pt.x, pt.y, true, -2, 0);
    if (id) PostMessage(hwnd, WM_COMMAND, id, 0);
    return true;
  }
  return false;
}

// The bar's items on the frame the painting manager draws: text with its
// mnemonic underlined, grey when disabled.
void PaintMenuBar(HWND hwnd, HDC dc, const RECT& bar) {
  const Menu* m = Find(GetMenu(hwnd));
  if (!m) return;
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  int x = bar.left;
  for (const Item& it : m->items) {
    const int w = BarItemWidth(dc, it);
    if (x >= bar.right) break;
    RECT r{static_cast<INT>(x), bar.top, static_cast<INT>(std::min<int>(x + w, bar.right)), bar.bottom};
    SetTextColor(dc, GetSysColor(Enabled(it) ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
    const size_t tab = it.text.find('\t');
    const std::string text = it.text.substr(0, tab);
    DrawText(dc, text.c_str(), static_cast<INT>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    x += w;
  }
}

void InstallExtension() {
  user::AddDefWindowProcExtension(MenuBarExtension);
  user::SetMenuBarPainter(PaintMenuBar);
}
const user::StartRegistration kRegistration(InstallExtension);

}  // namespace

// The system menu as a pop-up at the window's top left corner.
UINT RunSystemMenu(HWND owner) {
  const HMENU menu = GetSystemMenu(owner, FALSE);
  if (!Find(menu)) return 0;
  RECT r{};
  GetWindowRect(owner, &r);
  Loop loop(owner);
  loop.sys_ = true;
  SendMessage(owner, WM_INITMENU, menu, 0);
  loop.OpenPopup(menu, r.left, r.top + GetSystemMetrics(SM_CYCAPTION));
  return loop.Run();
}

// open: an index of the bar to open at once, -1 none (then `firstChar`
// picks by mnemonic), -2 the item under the point (x, y).
UINT RunMenuLoop(HWND owner, HMENU menu, int x, int y, bool bar, int open, int firstChar) {
  if (!Find(menu) || !IsWindow(owner)) return 0;
  Loop loop(owner);
  SendMessage(owner, WM_INITMENU, menu, 0);
  if (bar) {
    loop.OpenBar(menu);
    if (open == -2) {
      loop.Mouse(WM_LBUTTONDOWN, POINT{static_cast<INT>(x), static_cast<INT>(y)});
    } else if (open >= 0 && open < GetMenuItemCount(menu)) {
      loop.Activate(0, open);
    } else if (firstChar) {
      loop.Char(firstChar);
    }
  } else {
    loop.OpenPopup(menu, x, y);
  }
  return loop.Run();
}

}  // namespace pcv::menu

namespace win16 {

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!pcv::menu::Find(menu) || !IsWindow(owner)) return FALSE;
  const UINT id = pcv::menu::RunMenuLoop(owner, menu, x, y, false, -1, 0);
  if (id) PostMessage(owner, WM_COMMAND, id, 0);
  return TRUE;
}

}  // namespace win16
