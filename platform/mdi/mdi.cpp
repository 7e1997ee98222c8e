#include "platform/mdi/mdi.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/pc/pc.h"
#include "platform/user/paint.h"

namespace pcv::mdi {
namespace {

using namespace win16;

// Windows lists nine children in the Window menu.
constexpr int kMenuChildren = 9;
constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_SYSMENU | WS_CAPTION | WS_THICKFRAME |
                              WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

struct Client {
  HWND frame = 0;
  HMENU windowMenu = 0;
  UINT firstId = 0;
  int menuBase = -1;           // items of the Window menu before our list
  std::vector<HWND> children;  // in id order
  HWND active = 0;
  bool maximized = false;     // the active child is maximised
  std::string frameTitle;     // the frame's own title while a child is maximised
  bool settingTitle = false;  // the frame's title is being set from here
  bool allStyles = false;
};

struct MdiState {
  std::map<HWND, Client> clients;
};

std::map<HWND, Client>& Clients() {
  return Pc::current().state<MdiState>().clients;
}

Client* ClientOf(HWND client) {
  auto& m = Clients();
  auto it = m.find(client);
  return it == m.end() ? nullptr : &it->second;
}

std::string TextOf(HWND h) {
  char buf[256] = "";
  GetWindowText(h, buf, sizeof buf);
  return buf;
}

bool IsChildOf(const Client& c, HWND h) {
  return h && std::find(c.children.begin(), c.children.end(), h) != c.children.end();
}

// The children in z-order, top first.
std::vector<HWND> ZOrder(HWND client, const Client& c) {
  std::vector<HWND> out;
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (IsChildOf(c, h)) out.push_back(h);
  return out;
}

void RebuildMenu(Client& c) {
  if (!c.windowMenu || !IsMenu(c.windowMenu)) return;
  if (c.menuBase < 0) c.menuBase = GetMenuItemCount(c.windowMenu);
  while (GetMenuItemCount(c.windowMenu) > c.menuBase)
    DeleteMenu(c.windowMenu, c.menuBase, MF_BYPOSITION);
  if (c.children.empty()) return;
  AppendMenu(c.windowMenu, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < c.children.size() && i < static_cast<size_t>(kMenuChildren); ++i) {
    const std::string item = "&" + std::to_string(i + 1) + " " + TextOf(c.children[i]);
    AppendMenu(c.windowMenu, MF_STRING | (c.children[i] == c.active ? MF_CHECKED : 0),
               static_cast<UINT>(c.firstId + i), item.c_str());
  }
}

RECT ClientArea(HWND client) {
  RECT r;
  GetClientRect(client, &r);
  return r;
}

// The window rectangle whose client area fills the MDI client.
RECT MaximizedRect(HWND client) {
  const RECT r = ClientArea(client);
  const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
  const int cap = GetSystemMetrics(SM_CYCAPTION) - 1;
  return RECT{static_cast<INT>(-fx), static_cast<INT>(-fy - cap), static_cast<INT>(r.right + fx),
              static_cast<INT>(r.bottom + fy)};
}

void Place(HWND h, const RECT& r) {
  SetWindowPos(h, 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Normal places of children while maximised or minimised, by window.
struct Saved {
  std::map<HWND, RECT> normal;
};
std::map<HWND, RECT>& Normal() {
  return Pc::current().state<Saved>().normal;
}

void SetStyle(HWND h, DWORD add, DWORD remove) {
  SetWindowLong(
      h, GWL_STYLE,
      static_cast<LONG>((static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) | add) & ~remove));
}

void RememberNormal(HWND h, HWND client) {
  if (IsZoomed(h) || IsIconic(h)) return;
  RECT r;
  GetWindowRect(h, &r);
  POINT pts[2] = {
      {r.left,  r.top   },
      {r.right, r.bottom}
  };
  MapWindowPoints(0, client, pts, 2);
  Normal()[h] = RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
}

void ShowFrameTitle(Client& c, HWND client) {
  if (!c.frame) return;
  const std::string title =
      c.maximized && c.active ? c.frameTitle + " - [" + TextOf(c.active) + "]" : c.frameTitle;
  if (title.empty()) return;
  c.settingTitle = true;
  SetWindowText(c.frame, title.c_str());
  if (Client* again = ClientOf(client)) again->settingTitle = false;
}

void Restore(HWND client, Client& c, HWND h) {
  const bool wasMax = IsZoomed(h);
  if (!IsZoomed(h) && !IsIconic(h)) return;
  SetStyle(h, 0, WS_MINIMIZE | WS_MAXIMIZE);
  auto it = Normal().find(h);
  if (it != Normal().end()) Place(h, it->second);
  // Told even when the place did not change (a move sends its own WM_SIZE).
  RECT rc;
  GetClientRect(h, &rc);
  SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELONG(rc.right, rc.bottom));
  if (wasMax && h == c.active) {
    c.maximized = false;
    ShowFrameTitle(c, client);
  }
}

void Maximize(HWND client, Client& c, HWND h) {
  if (IsZoomed(h)) return;
  if (!c.maximized && c.frame) c.frameTitle = TextOf(c.frame);
  if (IsIconic(h)) Restore(client, c, h);
  RememberNormal(h, client);
  SetStyle(h, WS_MAXIMIZE, WS_MINIMIZE);
  Place(h, MaximizedRect(client));
  c.maximized = h == c.active || c.maximized;
  ShowFrameTitle(c, client);
}

void ArrangeIcons(HWND client, Client& c);

void Minimize(HWND client, Client& c, HWND h) {
  if (IsIconic(h)) return;
  if (IsZoomed(h)) Restore(client, c, h);
  RememberNormal(h, client);
  SetStyle(h, WS_MINIMIZE, WS_MAXIMIZE);
  SendMessage(h, WM_SIZE, SIZE_MINIMIZED, 0);
  ArrangeIcons(client, c);
}

// The active child's caption is drawn active while its frame is.
void ShowActiveCaption(const Client& c) {
  if (c.active) SendMessage(c.active, WM_NCACTIVATE, c.frame && GetActiveWindow() == c.frame, 0);
}

void Activate(HWND client, Client& c, HWND child) {
  if (child && !IsChildOf(c, child)) return;
  const HWND old = c.active;
  if (old == child) {
    if (child && GetActiveWindow() == c.frame && GetFocus() != child && !IsChild(child, GetFocus()))
      SetFocus(child);
    return;
  }
  const bool keepMax = c.maximized;
  if (old && IsWindow(old)) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    if (keepMax) Restore(client, c, old);
  }
  c.active = child;
  c.maximized = false;
  if (child) {
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (keepMax) Maximize(client, c, child);
    ShowActiveCaption(c);
  }
  RebuildMenu(c);
  if (old && IsWindow(old)) SendMessage(old, WM_MDIACTIVATE, FALSE, MAKELONG(child, old));
  if (child) {
    SendMessage(child, WM_MDIACTIVATE, TRUE, MAKELONG(child, old));
    if (c.frame && GetActiveWindow() == c.frame) SetFocus(child);
  }
}

// The child after `from` in z-order, or (prev) the bottom one; iconic and
// disabled ones are passed over unless nothing else is left.
HWND NextChild(HWND client, Client& c, HWND from, bool prev) {
  std::vector<HWND> z = ZOrder(client, c);
  if (z.size() < 2) return 0;
  auto pos = std::find(z.begin(), z.end(), from);
  if (pos == z.end()) return z.front();
  const size_t i = static_cast<size_t>(pos - z.begin());
  for (size_t step = 1; step < z.size(); ++step) {
    HWND h = prev ? z[(i + z.size() - step) % z.size()] : z[(i + step) % z.size()];
    if (IsWindowEnabled(h)) return h;
  }
  return 0;
}

LRESULT CreateChild(HWND client, Client& c, FARPTR mcsFar) {
  auto* mcs = static_cast<MDICREATESTRUCT*>(HostPtrOf(mcsFar, sizeof(MDICREATESTRUCT)));
  if (!mcs) return 0;
  std::string cls, title;
  // The class may be an atom (a far pointer with a zero selector).
  const char* clsName = nullptr;
  if (SELECTOROF(mcs->szClass)) {
    if (const char* p = static_cast<const char*>(HostPtrOf(mcs->szClass))) cls = p;
    clsName = cls.c_str();
  } else {
    clsName = MAKEINTRESOURCE(OFFSETOF(mcs->szClass));
  }
  if (mcs->szTitle)
    if (const char* p = static_cast<const char*>(HostPtrOf(mcs->szTitle))) title = p;
  DWORD style = mcs->style;
  style = c.allStyles ? style : (style & (WS_MINIMIZE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL));
  style |= kChildStyle;
  const RECT area = ClientArea(client);
  int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
  const int n = static_cast<int>(c.children.size());
  const int delta = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1;
  if (x == CW_USEDEFAULT) {
    const int steps = std::max(1, (area.bottom / 4) / std::max(1, delta));
    x = (n % steps) * delta;
    y = (n % steps) * delta;
  }
  if (cx == CW_USEDEFAULT) {
    cx = area.right * 3 / 4;
    cy = area.bottom * 3 / 4;
  }
  const UINT id = static_cast<UINT>(c.firstId + c.children.size());
  const bool maximize = (style & WS_MAXIMIZE) || c.maximized;
  const bool minimize = (style & WS_MINIMIZE) != 0;
  style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
  HWND h =
      CreateWindowEx(0, clsName, title.c_str(), style, x, y, cx, cy, client, static_cast<HMENU>(id),
                     mcs->hOwner, reinterpret_cast<void*>(static_cast<uintptr_t>(mcsFar)));
  if (!h) return 0;
  Client* again = ClientOf(client);
  if (!again) return 0;
  again->children.push_back(h);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  if (minimize) {
    Minimize(client, *again, h);
    RebuildMenu(*again);
  } else {
    Activate(client, *again, h);
    if (maximize && IsWindow(h)) Maximize(client, *again, h);
  }
  return IsWindow(h) ? static_cast<LRESULT>(h) : 0;
}

// Takes a child that goes out of the list, activating the next one.
void Forget(HWND client, Client& c, HWND child) {
  if (!IsChildOf(c, child)) return;
  if (c.active == child) {
    const bool wasMax = c.maximized;
    HWND next = NextChild(client, c, child, false);
    if (wasMax) Restore(client, c, child);
    if (next) {
      Activate(client, c, next);
      if (wasMax) Maximize(client, c, next);
    } else {
      SendMessage(child, WM_MDIACTIVATE, FALSE, MAKELONG(0, child));
      c.active = 0;
      c.maximized = false;
      ShowFrameTitle(c, client);
    }
  }
  // The ids stay dense: the last child takes the id of the one that goes.
  auto pos = std::find(c.children.begin(), c.children.end(), child);
  const size_t index = static_cast<size_t>(pos - c.children.begin());
  c.children.erase(pos);
  if (index < c.children.size()) {
    HWND last = c.children.back();
    c.children.pop_back();
    c.children.insert(c.children.begin() + static_cast<std::ptrdiff_t>(index), last);
    SetWindowWord(last, GWW_ID, static_cast<WORD>(c.firstId + index));
  }
  Normal().erase(child);
  RebuildMenu(c);
}

void DestroyChild(HWND client, Client& c, HWND child) {
  if (!IsChildOf(c, child)) return;
  Forget(client, c, child);
  DestroyWindow(child);
}

void Tile(HWND client, Client& c, WPARAM how) {
  if (c.maximized && c.active) Restore(client, c, c.active);
  std::vector<HWND> list;
  bool icons = false;
  for (HWND h : ZOrder(client, c)) {
    if (IsIconic(h)) {
      icons = true;
      continue;
    }
    if ((how & MDITILE_SKIPDISABLED) && !IsWindowEnabled(h)) continue;
    list.push_back(h);
  }
  if (list.empty()) return;
  RECT area = ClientArea(client);
  // A row for the icons is kept free at the bottom.
  if (icons)
    area.bottom = static_cast<INT>(
        std::max<int>(area.bottom / 2, area.bottom - GetSystemMetrics(SM_CYICONSPACING)));
  const int n = static_cast<int>(list.size());
  // Columns of windows, close to a square grid: floor(sqrt(n)) windows in
  // each column, the last column taking what does not divide evenly.
  // Horizontal tiling swaps the counts, so that windows lie in rows.
  int rows = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(n))));
  int cols = n / rows;
  if (how & MDITILE_HORIZONTAL) std::swap(rows, cols);
  int k = 0;
  for (int col = 0; col < cols && k < n; ++col) {
    const int count = col == cols - 1 ? n - k : rows;
    const int x0 = area.right * col / cols, x1 = area.right * (col + 1) / cols;
    for (int j = 0; j < count; ++j, ++k) {
      const int y0 = area.bottom * j / count, y1 = area.bottom * (j + 1) / count;
      Place(list[static_cast<size_t>(k)], RECT{static_cast<INT>(x0), static_cast<INT>(y0),
                                               static_cast<INT>(x1), static_cast<INT>(y1)});
    }
  }
}

void Cascade(HWND client, Client& c) {
  if (c.maximized && c.active) Restore(client, c, c.active);
  std::vector<HWND> list;
  for (HWND h : ZOrder(client, c))
    if (!IsIconic(h)) list.push_back(h);
  if (list.empty()) return;
  const RECT area = ClientArea(client);
  const int delta = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1;
  const int n = static_cast<int>(list.size());
  const int cx = std::max(area.right - delta * (n - 1), area.right / 2);
  const int cy = std::max(area.bottom - delta * (n - 1), area.bottom / 2);
  // The bottom one first, at the top left; the active one ends on top, last.
  for (int i = 0; i < n; ++i) {
    HWND h = list[static_cast<size_t>(n - 1 - i)];
    const int off = delta * i;
    SetWindowPos(h, HWND_TOP, off, off, cx, cy, SWP_NOACTIVATE);
  }
}

void ArrangeIcons(HWND client, Client& c) {
  const RECT area = ClientArea(client);
  const int w = GetSystemMetrics(SM_CXICONSPACING) * 3 / 2;
  const int h = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  const int perRow = std::max(1, static_cast<int>(area.right) / w);
  int i = 0;
  for (HWND child : c.children) {
    if (!IsIconic(child)) continue;
    const int x = (i % perRow) * w, y = area.bottom - (1 + i / perRow) * h;
    Place(child, RECT{static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(x + w),
                      static_cast<INT>(y + h)});
    ++i;
  }
}

LRESULT ClientProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Client* c = ClientOf(h);
  switch (m) {
    case WM_CREATE: {
      auto* cs =
          static_cast<CREATESTRUCT*>(HostPtrOf(static_cast<FARPTR>(l), sizeof(CREATESTRUCT)));
      auto* ccs = cs ? static_cast<CLIENTCREATESTRUCT*>(
                           HostPtrOf(cs->lpCreateParams, sizeof(CLIENTCREATESTRUCT)))
                     : nullptr;
      Client nc;
      nc.frame = GetParent(h);
      if (ccs) {
        nc.windowMenu = ccs->hWindowMenu;
        nc.firstId = ccs->idFirstChild;
      }
      nc.allStyles = (GetWindowLong(h, GWL_STYLE) & MDIS_ALLCHILDSTYLES) != 0;
      Clients()[h] = nc;
      return 0;
    }
    case WM_NCDESTROY:
      Clients().erase(h);
      return DefWindowProc(h, m, w, l);
    default:
      break;
  }
  if (!c) return DefWindowProc(h, m, w, l);
  switch (m) {
    case WM_MDICREATE:
      return CreateChild(h, *c, static_cast<FARPTR>(l));
    case WM_MDIDESTROY:
      DestroyChild(h, *c, static_cast<HWND>(w));
      return 0;
    case WM_MDIACTIVATE:
      Activate(h, *c, static_cast<HWND>(w));
      return 0;
    case WM_MDINEXT: {
      HWND from = w ? static_cast<HWND>(w) : c->active;
      HWND next = NextChild(h, *c, from, l != 0);
      if (!next) return 0;
      // Going forward puts the window left behind at the bottom, so that
      // repeated steps visit every child.
      if (!l && from)
        SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      if (Client* again = ClientOf(h)) Activate(h, *again, next);
      return 0;
    }
    case WM_MDIGETACTIVE:
      return static_cast<LRESULT>(MAKELONG(c->active, c->maximized ? 1 : 0));
    case WM_MDIMAXIMIZE:
      if (IsChildOf(*c, static_cast<HWND>(w))) {
        Activate(h, *c, static_cast<HWND>(w));
        if (Client* again = ClientOf(h)) Maximize(h, *again, static_cast<HWND>(w));
      }
      return 0;
    case WM_MDIRESTORE:
      if (IsChildOf(*c, static_cast<HWND>(w))) Restore(h, *c, static_cast<HWND>(w));
      return 0;
    case WM_MDITILE:
      Tile(h, *c, w);
      return TRUE;
    case WM_MDICASCADE:
      Cascade(h, *c);
      return TRUE;
    case WM_MDIICONARRANGE:
      ArrangeIcons(h, *c);
      return 0;
    case WM_MDISETMENU: {
      const HMENU frameMenu = LOWORD(static_cast<DWORD>(l));
      const HMENU windowMenu = HIWORD(static_cast<DWORD>(l));
      const HMENU old = c->frame ? GetMenu(c->frame) : 0;
      if (windowMenu && windowMenu != c->windowMenu) {
        // The list leaves the old menu for the new one.
        const auto kids = c->children;
        c->children.clear();
        RebuildMenu(*c);
        c->children = kids;
        c->windowMenu = windowMenu;
        c->menuBase = -1;
        RebuildMenu(*c);
      }
      if (frameMenu && c->frame) SetMenu(c->frame, frameMenu);
      if (w && c->frame) DrawMenuBar(c->frame);
      return static_cast<LRESULT>(old);
    }
    case WM_SETFOCUS:
      if (c->active && IsWindow(c->active)) SetFocus(c->active);
      return 0;
    case WM_SIZE:
      if (c->maximized && c->active) Place(c->active, MaximizedRect(h));
      ArrangeIcons(h, *c);
      return DefWindowProc(h, m, w, l);
    case WM_PARENTNOTIFY:
      // A child destroyed directly, not through WM_MDIDESTROY.
      if (w == WM_DESTROY) Forget(h, *c, LOWORD(static_cast<DWORD>(l)));
      if (w == WM_LBUTTONDOWN || w == WM_RBUTTONDOWN || w == WM_MBUTTONDOWN) {
        POINT pt{static_cast<INT>(static_cast<int16_t>(LOWORD(static_cast<DWORD>(l)))),
                 static_cast<INT>(static_cast<int16_t>(HIWORD(static_cast<DWORD>(l))))};
        HWND hit = ChildWindowFromPoint(h, pt);
        if (IsChildOf(*c, hit) && hit != c->active) Activate(h, *c, hit);
      }
      return 0;
    default:
      return DefWindowProc(h, m, w, l);
  }
}

HWND ClientOfChild(HWND child) {
  HWND parent = GetParent(child);
  return ClientOf(parent) ? parent : 0;
}

void RegisterClient() {
  WNDCLASS wc{};
  wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
  wc.lpfnWndProc = ClientProc;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
  wc.lpszClassName = "MDICLIENT";
  RegisterClass(&wc);
}
const user::StartRegistration kRegistration(RegisterClient);

}  // namespace
}  // namespace pcv::mdi

namespace win16 {

using namespace pcv::mdi;

LRESULT DefFrameProc(HWND frame, HWND mdiClient, UINT msg, WPARAM wParam, LPARAM lParam) {
  Client* c = ClientOf(mdiClient);
  if (!c) return DefWindowProc(frame, msg, wParam, lParam);
  switch (msg) {
    case WM_COMMAND:
      // A child's entry in the Window menu.
      if (wParam >= c->firstId && wParam < c->firstId + c->children.size() &&
          !HIWORD(static_cast<DWORD>(lParam)) && !LOWORD(static_cast<DWORD>(lParam))) {
        HWND child = c->children[wParam - c->firstId];
        if (IsIconic(child)) Restore(mdiClient, *c, child);
        if (Client* again = ClientOf(mdiClient)) Activate(mdiClient, *again, child);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      SetFocus(mdiClient);
      return 0;
    case WM_SIZE:
      MoveWindow(mdiClient, 0, 0, LOWORD(static_cast<DWORD>(lParam)),
                 HIWORD(static_cast<DWORD>(lParam)), TRUE);
      return 0;
    case WM_NCACTIVATE: {
      LRESULT r = DefWindowProc(frame, msg, wParam, lParam);
      if (c->active && IsWindow(c->active)) SendMessage(c->active, WM_NCACTIVATE, wParam, 0);
      return r;
    }
    case WM_SETTEXT:
      // The frame's own title; a maximised child's name is added to it.
      if (c->maximized && c->active && !c->settingTitle) {
        const char* t =
            lParam ? static_cast<const char*>(HostPtrOf(static_cast<FARPTR>(lParam))) : "";
        c->frameTitle = t ? t : "";
        ShowFrameTitle(*c, mdiClient);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProc(frame, msg, wParam, lParam);
}

LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam) {
  const HWND client = ClientOfChild(child);
  Client* c = client ? ClientOf(client) : nullptr;
  if (!c) return DefWindowProc(child, msg, wParam, lParam);
  switch (msg) {
    case WM_SETFOCUS:
      if (c->active != child) Activate(client, *c, child);
      return 0;
    case WM_CHILDACTIVATE:
      Activate(client, *c, child);
      return 0;
    case WM_CLOSE:
      SendMessage(client, WM_MDIDESTROY, child, 0);
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(child, msg, wParam, lParam);
      if (Client* again = ClientOf(client)) {
        RebuildMenu(*again);
        if (again->maximized && again->active == child) ShowFrameTitle(*again, client);
      }
      return r;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_NEXTWINDOW:
          SendMessage(client, WM_MDINEXT, child, 0);
          return 0;
        case SC_PREVWINDOW:
          SendMessage(client, WM_MDINEXT, child, 1);
          return 0;
        case SC_MAXIMIZE:
          SendMessage(client, WM_MDIMAXIMIZE, child, 0);
          return 0;
        case SC_MINIMIZE:
          Minimize(client, *c, child);
          if (Client* again = ClientOf(client); again && again->active == child) {
            if (HWND next = NextChild(client, *again, child, false); next && !IsIconic(next))
              Activate(client, *again, next);
          }
          return 0;
        case SC_RESTORE:
          SendMessage(client, WM_MDIRESTORE, child, 0);
          if (Client* again = ClientOf(client)) Activate(client, *again, child);
          return 0;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return DefWindowProc(child, msg, wParam, lParam);
}

}  // namespace win16
