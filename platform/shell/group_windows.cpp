#include "platform/shell/group_windows.h"

#include <cctype>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/scheduler.h"
#include "platform/mdi/mdi.h"
#include "platform/pc/pc.h"
#include "platform/user/internal.h"

namespace pcv::shell {
namespace {

using namespace win16;

constexpr int kListId = 1;
constexpr char kClass[] = "PMGroup";
// The groups the windows show, those of the Program Manager task.
struct WindowsState {
  const GroupStore* store = nullptr;
  HINSTANCE instance = 0;  // the group class belongs to it
};
WindowsState& Windows() {
  return Pc::current().currentTask()->state_of<WindowsState>();
}
const GroupStore*& Store() {
  return Windows().store;
}

std::string TextOf(HWND h) {
  char buf[256] = "";
  GetWindowText(h, buf, sizeof buf);
  return buf;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::vector<HWND> GroupWindows(HWND client) {
  std::vector<HWND> out;
  for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    char cls[16] = "";
    GetClassName(h, cls, sizeof cls);
    if (SameText(cls, kClass)) out.push_back(h);
  }
  return out;
}

HWND WindowOf(HWND client, const std::string& group) {
  for (HWND h : GroupWindows(client))
    if (SameText(TextOf(h), group)) return h;
  return 0;
}

const Group* GroupOf(HWND groupWnd) {
  if (!Store()) return nullptr;
  for (const Group& g : Store()->groups())
    if (SameText(g.name, TextOf(groupWnd))) return &g;
  return nullptr;
}

void Fill(HWND groupWnd, const Group& g) {
  HWND list = GetDlgItem(groupWnd, kListId);
  if (!list) return;
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (const GroupItem& it : g.items) {
    user::PcRecord rec(static_cast<uint32_t>(it.name.size() + 1));
    SendMessage(list, LB_ADDSTRING, 0,
                static_cast<LPARAM>(user::CopyString(rec, 0, it.name.c_str())));
  }
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
}

void RunItem(HWND groupWnd) {
  const Group* g = GroupOf(groupWnd);
  HWND list = GetDlgItem(groupWnd, kListId);
  if (!g || !list) return;
  const LRESULT sel = SendMessage(list, LB_GETCURSEL, 0, 0);
  if (sel < 0 || static_cast<size_t>(sel) >= g->items.size()) return;
  const GroupItem& it = g->items[static_cast<size_t>(sel)];
  if (WinExec(it.command.c_str(), it.minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL) < 32) {
    MessageBox(GetParent(GetParent(groupWnd)), ("Cannot run " + it.command + ".").c_str(),
               "Program Manager", MB_OK | MB_ICONEXCLAMATION);
  }
}

LRESULT GroupProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_CREATE: {
      RECT rc;
      GetClientRect(h, &rc);
      CreateWindow("LISTBOX", "",
                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0,
                   rc.right, rc.bottom, h, static_cast<HMENU>(kListId), 0, nullptr);
      break;
    }
    case WM_SIZE:
      if (HWND list = GetDlgItem(h, kListId))
        MoveWindow(list, 0, 0, LOWORD(static_cast<DWORD>(l)), HIWORD(static_cast<DWORD>(l)), TRUE);
      break;
    case WM_SETFOCUS: {
      LRESULT r = DefMDIChildProc(h, m, w, l);
      if (HWND list = GetDlgItem(h, kListId)) SetFocus(list);
      return r;
    }
    case WM_COMMAND:
      if (w == kListId && HIWORD(static_cast<DWORD>(l)) == LBN_DBLCLK) RunItem(h);
      return 0;
    case WM_CLOSE:
      // A group window closes to an icon: the group stays.
      SendMessage(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      return 0;
    default:
      break;
  }
  return DefMDIChildProc(h, m, w, l);
}

}  // namespace

void RegisterGroupClass(HINSTANCE inst) {
  WNDCLASS wc{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = GroupProc;
  wc.hInstance = inst;
  wc.hbrBackground = static_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kClass;
  RegisterClass(&wc);
  Windows().instance = inst;
}

void SyncGroupWindows(HWND client, const GroupStore& store) {
  Store() = &store;
  for (HWND h : GroupWindows(client)) {
    bool kept = false;
    for (const Group& g : store.groups()) kept = kept || SameText(g.name, TextOf(h));
    if (!kept) SendMessage(client, WM_MDIDESTROY, h, 0);
  }
  for (const Group& g : store.groups()) {
    HWND h = WindowOf(client, g.name);
    if (!h) {
      const std::string title = g.name;
      user::PcRecord rec(
          static_cast<uint32_t>(sizeof(MDICREATESTRUCT) + sizeof kClass + title.size() + 1));
      auto* mcs = rec.as<MDICREATESTRUCT>();
      mcs->szClass = user::CopyString(rec, sizeof(MDICREATESTRUCT), kClass);
      mcs->szTitle = user::CopyString(rec, sizeof(MDICREATESTRUCT) + sizeof kClass, title.c_str());
      mcs->hOwner = Windows().instance;
      mcs->x = mcs->y = mcs->cx = mcs->cy = CW_USEDEFAULT;
      // A group saved minimised comes back as an icon.
      mcs->style = (g.showCmd == SW_SHOWMINIMIZED || g.showCmd == SW_MINIMIZE ||
                    g.showCmd == SW_SHOWMINNOACTIVE)
                       ? WS_MINIMIZE
                       : 0;
      h = static_cast<HWND>(SendMessage(client, WM_MDICREATE, 0, static_cast<LPARAM>(rec.far())));
    }
    if (h) Fill(h, g);
  }
}

void ShowGroupWindow(HWND client, const std::string& group, int cmd) {
  HWND h = WindowOf(client, group);
  if (!h) return;
  switch (cmd) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      SendMessage(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      break;
    case SW_SHOWMAXIMIZED:
      SendMessage(client, WM_MDIMAXIMIZE, h, 0);
      break;
    case SW_SHOWNOACTIVATE:
      SendMessage(client, WM_MDIRESTORE, h, 0);
      break;
    case SW_SHOWNA:
      break;
    case SW_SHOW:
      SendMessage(client, WM_MDIACTIVATE, h, 0);
      break;
    default:  // 1: shown normally and activated
      SendMessage(client, WM_MDIRESTORE, h, 0);
      SendMessage(client, WM_MDIACTIVATE, h, 0);
      break;
  }
}

}  // namespace pcv::shell
