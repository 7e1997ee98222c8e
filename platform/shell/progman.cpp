// PROGMAN.EXE: Program Manager as the DDE server of application and topic
// "PROGMAN".  Its main window (class "PROGMAN") answers WM_DDE_INITIATE,
// broadcast or sent to it, from itself; runs the commands of a
// WM_DDE_EXECUTE and hands the command block back in its WM_DDE_ACK (the
// client frees it; a client that never reads the acknowledgement leaves it
// to leak, as on Windows); answers WM_DDE_REQUEST in CF_TEXT.  A conversation
// need not be initiated first: some clients post commands to the window they
// found with FindWindow.  The group windows themselves are not shown.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/kernel/scheduler.h"
#include "platform/mdi/mdi.h"
#include "platform/menu/menu.h"
#include "platform/pc/pc.h"
#include "platform/shell/dde_command.h"
#include "platform/shell/group_store.h"
#include "platform/shell/group_windows.h"
#include "platform/shell/program.h"
#include "platform/user/internal.h"
#include "platform/user/user.h"

namespace pcv::shell {
namespace {

using namespace win16;

constexpr UINT CF_TEXT = 1;
// DDEDATA's first word.
constexpr WORD kDdeResponse = 0x1000, kDdeRelease = 0x2000;
constexpr WORD kDdeAckPositive = 0x8000;

constexpr UINT kCascade = 1, kTile = 2, kArrange = 3, kFirstGroup = 1000;

struct ProgmanState {
  GroupStore store;
  HWND client = 0;  // the MDI client holding the group windows
};

ProgmanState& State() {
  return Pc::current().currentTask()->state_of<ProgmanState>();
}

std::string AtomText(ATOM a) {
  char buf[256] = "";
  if (a) GlobalGetAtomName(a, buf, sizeof buf);
  return buf;
}

bool SameName(std::string a, std::string b) {
  for (auto* s : {&a, &b})
    for (auto& c : *s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return a == b;
}

bool IsProgman(ATOM a) {
  // A zero atom asks for any application or topic.
  return !a || SameName(AtomText(a), "PROGMAN");
}

// The text of a command block, read no further than the block goes.
std::string BlockText(HGLOBAL h) {
  const char* p = static_cast<const char*>(GlobalLock(h));
  if (!p) return {};
  std::string s(p, strnlen(p, GlobalSize(h)));
  GlobalUnlock(h);
  return s;
}

bool RunCommands(const std::string& text) {
  auto cmds = ParseDdeCommands(text);
  if (!cmds) return false;
  ProgmanState& st = State();
  // Program Manager stops at the first command that fails.
  for (auto& c : *cmds) {
    const bool ok = st.store.Execute(c);
    SyncGroupWindows(st.client, st.store);
    if (!ok) return false;
    if (SameName(c.name, "ShowGroup") && !c.args.empty())
      ShowGroupWindow(st.client, c.args[0],
                      c.args.size() > 1 ? std::atoi(c.args[1].c_str()) : SW_SHOWNORMAL);
  }
  return true;
}

void Answer(HWND me, HWND client, ATOM item, const std::string& itemName) {
  auto text = State().store.Request(itemName);
  if (text) {
    HGLOBAL h =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(4 + text->size() + 1));
    if (auto* p = static_cast<BYTE*>(GlobalLock(h))) {
      // DDEDATA: the flags word, the format, then the data.
      const WORD flags = kDdeResponse | kDdeRelease;
      p[0] = static_cast<BYTE>(flags);
      p[1] = static_cast<BYTE>(flags >> 8);
      p[2] = static_cast<BYTE>(CF_TEXT);
      p[3] = 0;
      std::memcpy(p + 4, text->c_str(), text->size() + 1);
      GlobalUnlock(h);
      if (PostMessage(client, WM_DDE_DATA, me, MAKELONG(h, item))) return;
    }
    if (h) GlobalFree(h);
  }
  // No such item: a negative acknowledgement carries the atom back.
  if (!PostMessage(client, WM_DDE_ACK, me, MAKELONG(0, item))) GlobalDeleteAtom(item);
}

LRESULT ProgmanProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  const DWORD lp = static_cast<DWORD>(l);
  const HWND client = static_cast<HWND>(w);
  switch (m) {
    case WM_DDE_INITIATE:
      if (client != h && IsProgman(LOWORD(lp)) && IsProgman(HIWORD(lp))) {
        // The client deletes the atoms it is given.
        SendMessage(client, WM_DDE_ACK, h,
                    MAKELONG(GlobalAddAtom("PROGMAN"), GlobalAddAtom("PROGMAN")));
      }
      return 0;
    case WM_DDE_EXECUTE: {
      const HGLOBAL cmds = HIWORD(lp);
      const bool ok = RunCommands(BlockText(cmds));
      // The acknowledgement hands the block back to the client to free; if
      // it cannot go (the client's window is gone), nobody else would.
      if (!PostMessage(client, WM_DDE_ACK, h, MAKELONG(ok ? kDdeAckPositive : 0, cmds)))
        GlobalFree(cmds);
      return 0;
    }
    case WM_DDE_REQUEST: {
      const ATOM item = HIWORD(lp);
      if (LOWORD(lp) == CF_TEXT) {
        Answer(h, client, item, AtomText(item));
      } else if (!PostMessage(client, WM_DDE_ACK, h, MAKELONG(0, item))) {
        GlobalDeleteAtom(item);
      }
      return 0;
    }
    case WM_DDE_ACK:
      // An acknowledgement of our data: its atom is ours to delete.
      if (HIWORD(lp)) GlobalDeleteAtom(HIWORD(lp));
      return 0;
    case WM_DDE_TERMINATE:
      PostMessage(client, WM_DDE_TERMINATE, h, 0);
      return 0;
    case WM_CREATE: {
      HMENU windowMenu = GetSubMenu(GetMenu(h), 0);
      user::PcRecord rec(sizeof(CLIENTCREATESTRUCT));
      *rec.as<CLIENTCREATESTRUCT>() = CLIENTCREATESTRUCT{windowMenu, kFirstGroup};
      RECT rc;
      GetClientRect(h, &rc);
      State().client = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE,
                                    0, 0, rc.right, rc.bottom, h, static_cast<HMENU>(1), 0,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(rec.far())));
      return State().client ? 0 : -1;
    }
    case WM_COMMAND: {
      const HWND client = State().client;
      if (w == kCascade) return SendMessage(client, WM_MDICASCADE, 0, 0), 0;
      if (w == kTile) return SendMessage(client, WM_MDITILE, MDITILE_VERTICAL, 0), 0;
      if (w == kArrange) return SendMessage(client, WM_MDIICONARRANGE, 0, 0), 0;
      return DefFrameProc(h, client, m, w, l);
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefFrameProc(h, State().client, m, w, l);
  }
}

int ProgmanMain(HINSTANCE inst, HINSTANCE prev, LPSTR, int show) {
  // One Program Manager: a second start only brings the first forward.
  if (prev) {
    if (HWND first = FindWindow("PROGMAN", nullptr)) {
      ShowWindow(first, SW_RESTORE);
      BringWindowToTop(first);
    }
    return 0;
  }
  State().store.Load();
  WNDCLASS wc{};
  wc.lpfnWndProc = ProgmanProc;
  wc.hInstance = inst;
  wc.hbrBackground = static_cast<HBRUSH>(13);  // COLOR_APPWORKSPACE + 1
  wc.lpszClassName = "PROGMAN";
  if (!RegisterClass(&wc)) return 1;
  RegisterGroupClass(inst);
  HMENU bar = CreateMenu();
  HMENU window = CreatePopupMenu();
  AppendMenu(window, MF_STRING, kCascade, "&Cascade");
  AppendMenu(window, MF_STRING, kTile, "&Tile");
  AppendMenu(window, MF_STRING, kArrange, "&Arrange Icons");
  AppendMenu(bar, MF_POPUP, window, "&Window");
  HWND main = CreateWindow("PROGMAN", "Program Manager", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0,
                           0, 400, 300, 0, bar, inst, nullptr);
  if (!main) return 1;
  SyncGroupWindows(State().client, State().store);
  ShowWindow(main, show);
  return RunMessageLoop(State().client);
}

const ModuleDef kProgman{.name = "PROGMAN",
                         .fileName = "PROGMAN.EXE",
                         .kind = ModuleKind::Program,
                         .winMain = ProgmanMain,
                         .heapSize = 4096,
                         .windowsDir = true};
const ModuleRegistration kRegistration(kProgman);

}  // namespace
}  // namespace pcv::shell
