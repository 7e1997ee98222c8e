// ZEBTRACE.EXE: the X protocol tracer's program.  An MDI frame with its menu,
// accelerators and toolbar; the "LISTEN", connection, listing and message
// windows as MDI children; the direct link with the local X server, whose
// reports arrive as WM_COMMAND 4096.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/dos/files.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/mdi/mdi.h"
#include "platform/menu/menu.h"
#include "platform/pc/pc.h"
#include "platform/resource/rc.h"
#include "platform/resource/resource.h"
#include "platform/shell/program.h"
#include "platform/user/internal.h"
#include "platform/user/user.h"
#include "tools/list_text.h"
#include "tools/tracer/connection_slots.h"
#include "tools/tracer/direct_link.h"
#include "tools/tracer/listing_search.h"
#include "tools/tracer/progress_window.h"
#include "tools/tracer/socket_proxy.h"
#include "tools/tracer/toolbar_state.h"
#include "tools/tracer/trace_file.h"
#include "tools/tracer/tracer_errors.h"
#include "tools/tracer/tracer_settings.h"
#include "tools/tracer/win16_file_io.h"
#include "tools/tracer/win16_tracer_host.h"

namespace pcv::tracer {
namespace {

using namespace win16;

constexpr char kFrameClass[] = "KTR-ZEB-ZEBTrace";
constexpr char kToolbarClass[] = "vktoolbar";
constexpr char kListenClass[] = "mdi_listen";
constexpr char kConnectClass[] = "mdi_connect";
constexpr char kMessageClass[] = "mdi_message";
constexpr char kListingClass[] = "mdi_listing";
constexpr int kToolbarHeight = 35;
constexpr int kListWidth = 220;
constexpr UINT kPollTimer = 111, kHelloTimer = 112;
constexpr UINT kPollIdleMs = 100, kPollBusyMs = 20;
constexpr WORD kFirstChild = 10000;

const resource::ResourceScript kResources{R"rc(
vkmenu MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Load Trace...", 2030
        MENUITEM "&Close Trace", 2004
        MENUITEM SEPARATOR
        MENUITEM "&Connections..", 2018
        MENUITEM "&File Defaults..", 2043
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 2005
    END
    POPUP "&Trace"
    BEGIN
        MENUITEM "&Re-Filter Trace", 2021
        MENUITEM "Print Trace &As...", 2003
        MENUITEM "&New Edit Window", 2000
        MENUITEM "Clear &Messages", 2031
    END
    POPUP "&Search"
    BEGIN
        MENUITEM "&Find...\tF2", 2011
        MENUITEM "&Next String\tF3", 2012
        MENUITEM "&Prev String\tShift-F3", 2013
        MENUITEM "Next Request\tF4", 2022
        MENUITEM "Prev Request\tShift-F4", 2023
        MENUITEM "Next Reply\tF5", 2024
        MENUITEM "Prev Reply\tShift-F5", 2025
        MENUITEM "Next Event\tF6", 2026
        MENUITEM "Prev Event\tShift-F6", 2027
        MENUITEM "Next Error\tF7", 2028
        MENUITEM "Prev Error\tShift-F7", 2029
        MENUITEM "Next Bookmark\tF8", 2037
        MENUITEM "Prev Bookmark\tShift-F8", 2038
    END
    POPUP "&Window"
    BEGIN
        MENUITEM "&Tile", 2014
        MENUITEM "&Cascade", 2015
        MENUITEM "Arrange &Icons", 2016
        MENUITEM "Close &All", 2017
    END
    POPUP "&Help"
    BEGIN
        MENUITEM "&Index", 2040
        MENUITEM "&Help Contents", 2041
        MENUITEM "&Help on Help", 2042
        MENUITEM SEPARATOR
        MENUITEM "&About ZEBTrace...", 2001
    END
END

IWD_DLG_SEARCH DIALOG 40, 30, 200, 62
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
CAPTION "Find using Search String"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "Search for:", -1, 6, 8, 40, 8
    EDITTEXT 3012, 48, 6, 146, 12, ES_AUTOHSCROLL
    CHECKBOX "&Case Sensitive", 3015, 6, 24, 80, 10, WS_TABSTOP
    DEFPUSHBUTTON "&Next", 3013, 6, 42, 50, 14, WS_GROUP
    PUSHBUTTON "&Previous", 3014, 74, 42, 50, 14
    PUSHBUTTON "Cancel", 2, 144, 42, 50, 14
END

IVK_ACCEL ACCELERATORS
BEGIN
    VK_F2, 2011, VIRTKEY
    VK_F3, 2012, VIRTKEY
    VK_F3, 2013, VIRTKEY, SHIFT
    VK_F4, 2022, VIRTKEY
    VK_F4, 2023, VIRTKEY, SHIFT
    VK_F5, 2024, VIRTKEY
    VK_F5, 2025, VIRTKEY, SHIFT
    VK_F6, 2026, VIRTKEY
    VK_F6, 2027, VIRTKEY, SHIFT
    VK_F7, 2028, VIRTKEY
    VK_F7, 2029, VIRTKEY, SHIFT
    VK_F8, 2037, VIRTKEY
    VK_F8, 2038, VIRTKEY, SHIFT
    VK_DELETE, 2006, VIRTKEY, SHIFT
    VK_INSERT, 2007, VIRTKEY, CONTROL
    VK_INSERT, 2008, VIRTKEY, SHIFT
END
)rc"};

class ZebtraceHost;

struct Program {
  Win16FileIo io;
  std::unique_ptr<ZebtraceHost> host;
  std::unique_ptr<TracerState> tracer;
  HINSTANCE instance = 0;
  HWND frame = 0, client = 0, toolbar = 0, listen = 0, messages = 0, progress = 0, find = 0;
  HWND connectWindow[kConnectionSlots] = {};
  HWND listingWindow[kConnectionSlots] = {};
  HWND buttons[5][2] = {};
  int charWidth = 8, lineHeight = 16;
};

Program& P() { return Pc::current().currentTask()->state_of<Program>(); }

HWND CreateChild(const char* cls, const std::string& title, int cxChars, int lines, DWORD style) {
  Program& p = P();
  user::PcRecord rec(static_cast<uint32_t>(sizeof(MDICREATESTRUCT) + 16 + title.size() + 1));
  auto* mcs = rec.as<MDICREATESTRUCT>();
  mcs->szClass = user::CopyString(rec, sizeof(MDICREATESTRUCT), cls);
  mcs->szTitle = user::CopyString(rec, sizeof(MDICREATESTRUCT) + 16, title.c_str());
  mcs->hOwner = p.instance;
  mcs->x = mcs->y = 10;
  mcs->cx = cxChars * p.charWidth;
  mcs->cy = lines * p.lineHeight;
  mcs->style = style;
  HWND h = static_cast<HWND>(SendMessage(p.client, WM_MDICREATE, 0, static_cast<LPARAM>(rec.far())));
  if (!h) VKReportError(*p.tracer, kErrCreateChild, kModProc, __LINE__);
  return h;
}

int SlotOf(HWND h) {
  Program& p = P();
  for (int i = 0; i < kConnectionSlots; ++i)
    if (p.connectWindow[i] == h || p.listingWindow[i] == h) return i;
  return -1;
}

std::string FileTitle(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PairTitle(const char* kind, int slot) {
  const TracerState& t = *P().tracer;
  const TraceConnection& c = t.connections[slot];
  return std::string(kind) + " " + (c.active && t.listenActive ? "*Active*" : "(Passive)") + " " +
         FileTitle(c.path);
}

void RefreshTitles() {
  Program& p = P();
  for (int i = 0; i < kConnectionSlots; ++i) {
    if (p.connectWindow[i]) SetWindowText(p.connectWindow[i], PairTitle("CONNECT", i).c_str());
    if (p.listingWindow[i]) SetWindowText(p.listingWindow[i], PairTitle("LISTING", i).c_str());
  }
}

void UpdateToolbar() {
  Program& p = P();
  if (!p.toolbar) return;
  const auto look = VKToolbarLook(*p.tracer);
  for (size_t i = 0; i < look.size(); ++i) {
    HWND primary = p.buttons[i][0], alternate = p.buttons[i][1];
    const bool alt = look[i].alternate && alternate;
    ShowWindow(primary, alt ? SW_HIDE : SW_SHOW);
    if (alternate) ShowWindow(alternate, alt ? SW_SHOW : SW_HIDE);
    EnableWindow(alt ? alternate : primary, look[i].enabled);
  }
}

// The listing window's list box follows the connection's lines and selection.
void SyncListing(int slot) {
  Program& p = P();
  HWND w = p.listingWindow[slot];
  if (!w) return;
  HWND list = GetDlgItem(w, 1);
  const TraceConnection& c = p.tracer->connections[slot];
  int shown = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  if (shown > static_cast<int>(c.listingLines.size()) ||
      (shown > 0 && c.listingLines.size() > 0 &&
       tools::ListText(list, 0) != c.listingLines[0])) {
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    shown = 0;
  }
  for (size_t i = static_cast<size_t>(shown); i < c.listingLines.size(); ++i)
    tools::SendText(list, LB_ADDSTRING, 0, c.listingLines[i]);
  SendMessage(list, LB_SETCURSEL, c.listingSelection, 0);
  RECT rc;
  GetClientRect(w, &rc);
  rc.left = kListWidth;
  InvalidateRect(w, &rc, TRUE);
}

class ZebtraceHost : public Win16TracerHost {
 public:
  void ConnectionWindow(int slot, bool open) override {
    Program& p = P();
    if (open && !p.connectWindow[slot]) {
      p.connectWindow[slot] = CreateChild(kConnectClass, PairTitle("CONNECT", slot), 36, 12, 0);
    } else if (!open && p.connectWindow[slot]) {
      HWND w = p.connectWindow[slot];
      p.connectWindow[slot] = 0;
      SendMessage(p.client, WM_MDIDESTROY, w, 0);
      RefreshTitles();
    }
  }
  void CountersChanged(int slot) override {
    Program& p = P();
    if (HWND w = p.connectWindow[slot]) {
      RECT rc{static_cast<INT>(20 * p.charWidth), 0, static_cast<INT>(20 * p.charWidth + 500),
              static_cast<INT>(9 * p.lineHeight)};
      InvalidateRect(w, &rc, TRUE);
    }
    SyncListing(slot);
  }
  void ToolbarChanged() override { UpdateToolbar(); }
  void ProgressTotal(long total) override {
    Program& p = P();
    if (!p.progress) {
      p.progress = CreateWindow(kProgressClass, "Filtering Progress", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE,
                                100, 150, 400, 100, 0, 0, p.instance, nullptr);
      if (!p.progress) VKReportError(*p.tracer, kErrCreateFrame, kModProc, __LINE__);
    }
    if (p.progress) SendMessage(p.progress, WM_COMMAND, kProgressTotal, total);
  }
  void ProgressDone(long done) override {
    if (HWND w = P().progress) SendMessage(w, WM_COMMAND, kProgressCount, done);
  }
  void ProgressEnd() override {
    Program& p = P();
    if (p.progress) SendMessage(p.progress, WM_CLOSE, 0, 0);
    p.progress = 0;
  }
  void DispatchPending() override {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      // The frame closed meanwhile: the quit is the main loop's.
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        return;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  void DebugOutput(std::string_view text) override {
    OutputDebugString(std::string(text).c_str());
  }
  bool MessageWindowLine(std::string_view line) override {
    HWND w = P().messages;
    if (!w) return false;
    const std::string s(line);
    tools::SendText(GetDlgItem(w, 1), LB_ADDSTRING, 0, s);
    return true;
  }
};

// Closes a connection the way its link needs: the proxy's sockets, or the
// X server told to release its client.
void ClosePair(TraceConnection& c, bool endConnection, bool closeListing) {
  if (c.clientSocket >= 0 || c.serverSocket >= 0)
    VKProxyClosePair(c, endConnection, closeListing);
  else
    VKLocalClosePair(c, endConnection, closeListing);
}

// A listing window for the slot, when it has none yet.
void OpenListingWindow(int slot) {
  Program& p = P();
  if (!p.listingWindow[slot])
    p.listingWindow[slot] = CreateChild(kListingClass, PairTitle("LISTING", slot), 80, 18, 0);
}

void CloseListingWindow(int slot) {
  Program& p = P();
  if (HWND w = p.listingWindow[slot]) {
    p.listingWindow[slot] = 0;
    SendMessage(p.client, WM_MDIDESTROY, w, 0);
  }
}

// After any engine call: windows follow the slots' state.
void FollowSlots() {
  Program& p = P();
  for (int i = 0; i < kConnectionSlots; ++i) {
    const TraceConnection& c = p.tracer->connections[i];
    if (c.hasListingWindow) {
      OpenListingWindow(i);
      SyncListing(i);
    } else {
      CloseListingWindow(i);
    }
  }
  RefreshTitles();
  UpdateToolbar();
}

void SetListen(bool active) {
  Program& p = P();
  TracerState& t = *p.tracer;
  if (t.settings.messageConnect) {
    if (active)
      VKLocalResume(t);
    else
      VKLocalSuspend(t);
  } else if (active) {
    SetTimer(p.frame, kPollTimer, kPollIdleMs, nullptr);
  } else {
    KillTimer(p.frame, kPollTimer);
  }
  t.listenActive = active;
  if (p.listen) SetWindowText(p.listen, active ? "LISTEN *Active*" : "LISTEN (Passive)");
  RefreshTitles();
  UpdateToolbar();
}

void StartListen() {
  Program& p = P();
  TracerState& t = *p.tracer;
  if (!t.listenStarted) {
    bool ok = false;
    if (t.settings.messageConnect) {
      ok = VKStartLocalTrace(t, FindWindow("KTR-ZEB-Server", nullptr) != 0);
      if (ok) SetTimer(p.frame, kHelloTimer, 5000, nullptr);
    } else {
      ok = VKCreateListenSocket(t);
    }
    if (ok) {
      t.listenStarted = true;
      p.listen = CreateChild(kListenClass, "LISTEN", 10, 10, WS_MINIMIZE);
      EnableMenuItem(GetMenu(p.frame), 2018, MF_BYCOMMAND | MF_GRAYED);
      SetListen(true);
    }
  }
  UpdateToolbar();
}

void StopListen() {
  Program& p = P();
  TracerState& t = *p.tracer;
  if (!t.listenStarted) return;
  const char* ask = t.settings.messageConnect
                        ? "You will lose context of running applications.\r\n Are you sure you "
                          "would like to continue?"
                        : "Shutting down Listening will terminate active clients.\r\n Are you "
                          "sure you would like to continue?";
  if (t.current >= 0 &&
      MessageBox(p.frame, ask, "ZEBTrace - Stop Listen", MB_YESNO | MB_ICONHAND) != IDYES)
    return;
  t.listenStarted = false;
  t.listenActive = false;
  if (t.settings.messageConnect) {
    VKLocalStopTrace(t);
  } else {
    KillTimer(p.frame, kPollTimer);
    VKCloseListenSocket(t);
  }
  if (p.listen) SendMessage(p.client, WM_MDIDESTROY, p.listen, 0);
  p.listen = 0;
  EnableMenuItem(GetMenu(p.frame), 2018, MF_BYCOMMAND | MF_ENABLED);
  FollowSlots();
}

void ShowListing(bool show) {
  TracerState& t = *P().tracer;
  t.listingOnConnect = show;
  for (TraceConnection& c : t.connections) {
    if (!c.inUse || !c.active) continue;
    if (show && !c.hasListingWindow) VKOpenLiveListing(c);
    if (!show && c.hasListingWindow) ClosePair(c, false, true);
  }
  FollowSlots();
}

void ServerCommand(LPARAM l) {
  TracerState& t = *P().tracer;
  const uint16_t code = LOWORD(static_cast<DWORD>(l));
  if (code == kNotifyData) {
    HGLOBAL block = HIWORD(static_cast<DWORD>(l));
    if (const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block))) {
      VKLocalDataBlock(t, bytes, GlobalSize(block));
      GlobalUnlock(block);
    }
    GlobalFree(block);
    FollowSlots();
    return;
  }
  VKServerNotify(t, code);
}

constexpr int kFindText = 3012, kFindNext = 3013, kFindPrev = 3014, kFindCase = 3015;

void FindButtons(HWND dialog) {
  const bool any = GetWindowTextLength(GetDlgItem(dialog, kFindText)) > 0;
  EnableWindow(GetDlgItem(dialog, kFindNext), any);
  EnableWindow(GetDlgItem(dialog, kFindPrev), any);
}

BOOL FindProc(HWND dialog, UINT m, WPARAM w, LPARAM l) {
  Program& p = P();
  TracerState& t = *p.tracer;
  switch (m) {
    case WM_INITDIALOG:
      SendDlgItemMessage(dialog, kFindText, EM_LIMITTEXT, kSearchTextMax, 0);
      tools::SendText(GetDlgItem(dialog, kFindText), WM_SETTEXT, 0, t.searchText);
      CheckDlgButton(dialog, kFindCase, t.caseInsensitive ? 0 : 1);
      FindButtons(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (w) {
        case kFindText:
          if (HIWORD(static_cast<DWORD>(l)) == EN_CHANGE) FindButtons(dialog);
          return TRUE;
        case kFindCase:
          CheckDlgButton(dialog, kFindCase, IsDlgButtonChecked(dialog, kFindCase) ? 0 : 1);
          return TRUE;
        case kFindNext:
        case kFindPrev: {
          char text[kSearchTextMax + 1] = "";
          GetDlgItemText(dialog, kFindText, text, sizeof text);
          t.searchText = text;
          t.caseInsensitive = !IsDlgButtonChecked(dialog, kFindCase);
          SendMessage(p.frame, WM_COMMAND, w == kFindNext ? kCmdNextString : kCmdPrevString, 0);
          return TRUE;
        }
        case IDCANCEL:
          DestroyWindow(dialog);
          p.find = 0;
          return TRUE;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

LRESULT FrameCommand(HWND h, WPARAM w, LPARAM l) {
  Program& p = P();
  TracerState& t = *p.tracer;
  switch (w) {
    case kServerCommandId: ServerCommand(l); return 0;
    case 2019: StartListen(); return 0;
    case 2020: StopListen(); return 0;
    case 2032: if (t.listenStarted) SetListen(true); return 0;
    case 2033: if (t.listenStarted) SetListen(false); return 0;
    case 2034: ShowListing(true); return 0;
    case 2035: ShowListing(false); return 0;
    case 2004:
      if (t.current >= 0) {
        TraceConnection& c = t.connections[t.current];
        ClosePair(c, true, true);
        FollowSlots();
      }
      return 0;
    case 2005: PostMessage(h, WM_CLOSE, 0, 0); return 0;
    case 2031:
      if (p.messages) SendMessage(GetDlgItem(p.messages, 1), LB_RESETCONTENT, 0, 0);
      return 0;
    case 2014: SendMessage(p.client, WM_MDITILE, MDITILE_VERTICAL, 0); return 0;
    case 2015: SendMessage(p.client, WM_MDICASCADE, 0, 0); return 0;
    case 2016: SendMessage(p.client, WM_MDIICONARRANGE, 0, 0); return 0;
    case 2017: return 0;  // Close All: nothing
    case 2011:  // Find: a dialog without an owner, brought up again when open
      if (t.listenStarted && t.listenActive) SetListen(false);
      if (p.find)
        BringWindowToTop(p.find);
      else
        p.find = CreateDialog(p.instance, "IWD_DLG_SEARCH", 0, FindProc);
      return 0;
    case kCmdNextString: case kCmdPrevString: case kCmdNextRequest: case kCmdPrevRequest:
    case kCmdNextReply: case kCmdPrevReply: case kCmdNextEvent: case kCmdPrevEvent:
    case kCmdNextError: case kCmdPrevError: case kCmdNextBookmark: case kCmdPrevBookmark: {
      if (t.listenStarted && t.listenActive) SetListen(false);
      const int slot = VKSearchSlot(t);
      if (VKSearchListing(t, static_cast<uint16_t>(w)) && slot >= 0) SyncListing(slot);
      return 0;
    }
    default:
      return DefFrameProc(h, p.client, WM_COMMAND, w, l);
  }
}

void WriteSettings() { VKWriteSettings(P().tracer->settings); }

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Program& p = P();
  switch (m) {
    case WM_CREATE: {
      p.frame = h;
      HMENU menu = GetMenu(h);
      user::PcRecord rec(sizeof(CLIENTCREATESTRUCT));
      *rec.as<CLIENTCREATESTRUCT>() =
          CLIENTCREATESTRUCT{GetSubMenu(menu, GetMenuItemCount(menu) - 2), kFirstChild};
      RECT rc;
      GetClientRect(h, &rc);
      p.client = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0,
                              kToolbarHeight, rc.right, rc.bottom - kToolbarHeight, h,
                              static_cast<HMENU>(1), p.instance,
                              reinterpret_cast<void*>(static_cast<uintptr_t>(rec.far())));
      p.toolbar = CreateWindow(kToolbarClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, rc.right,
                               kToolbarHeight, h, static_cast<HMENU>(2), p.instance, nullptr);
      if (!p.client || !p.toolbar) return -1;
      EnableMenuItem(menu, 2018, MF_BYCOMMAND | MF_ENABLED);
      return 0;
    }
    case WM_SIZE: {
      const int cx = LOWORD(static_cast<DWORD>(l)), cy = HIWORD(static_cast<DWORD>(l));
      if (p.toolbar) MoveWindow(p.toolbar, 0, 0, cx, kToolbarHeight, TRUE);
      if (p.client) MoveWindow(p.client, 0, kToolbarHeight, cx, cy - kToolbarHeight, TRUE);
      return 0;
    }
    case WM_TIMER:
      if (w == kHelloTimer) {
        KillTimer(h, kHelloTimer);
        VKHelloCheck(*p.tracer);
      } else if (w == kPollTimer && p.tracer->listenActive) {
        const bool busy = VKPollSockets(*p.tracer);
        if (!IsWindow(h)) return 0;  // closed from a box or a replay meanwhile
        FollowSlots();
        // Still listening after the poll (its boxes pump messages).
        if (p.tracer->listenActive)
          SetTimer(h, kPollTimer, busy ? kPollBusyMs : kPollIdleMs, nullptr);
      }
      return 0;  // 113 belongs to the wait for the server
    case WM_COMMAND: return FrameCommand(h, w, l);
    case WM_CLOSE: {
      TracerState& t = *p.tracer;
      WriteSettings();
      if (!t.settings.messageConnect) {
        for (TraceConnection& c : t.connections)
          if (c.inUse) ClosePair(c, c.active, c.hasListingWindow);
        t.listenStarted = t.listenActive = false;
        KillTimer(h, kPollTimer);
        VKCloseListenSocket(t);
        VKStopSockets(t);
      }
      DestroyWindow(h);
      return 0;
    }
    case WM_QUERYENDSESSION:
      for (TraceConnection& c : p.tracer->connections)
        if (c.inUse) ClosePair(c, true, true);
      return TRUE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefFrameProc(h, p.client, m, w, l);
  }
}

LRESULT ToolbarProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Program& p = P();
  switch (m) {
    case WM_CREATE: {
      RECT rc;
      GetClientRect(h, &rc);
      const int width = rc.right / 5;
      for (size_t i = 0; i < kToolbarSlots.size(); ++i) {
        const ToolbarSlot& s = kToolbarSlots[i];
        const int x = static_cast<int>(i) * width;
        p.buttons[i][0] = CreateWindow("BUTTON", s.primaryText, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                                       x, 2, width - 1, 30, h, static_cast<HMENU>(s.primary),
                                       p.instance, nullptr);
        if (s.alternate)
          p.buttons[i][1] = CreateWindow("BUTTON", s.alternateText, WS_CHILD | BS_PUSHBUTTON, x, 2,
                                         width, 30, h, static_cast<HMENU>(s.alternate), p.instance,
                                         nullptr);
      }
      return 0;
    }
    case WM_SIZE: {
      const int width = LOWORD(static_cast<DWORD>(l)) / 5;
      for (size_t i = 0; i < kToolbarSlots.size(); ++i) {
        const int x = static_cast<int>(i) * width;
        if (p.buttons[i][0]) MoveWindow(p.buttons[i][0], x, 2, width - 1, 30, TRUE);
        if (p.buttons[i][1]) MoveWindow(p.buttons[i][1], x, 2, width, 30, TRUE);
      }
      return 0;
    }
    case WM_COMMAND:
      if (HIWORD(static_cast<DWORD>(l)) == BN_CLICKED) PostMessage(p.frame, WM_COMMAND, w, 0);
      return 0;
    default:
      return DefWindowProc(h, m, w, l);
  }
}

void PaintCounters(HWND h, int slot) {
  Program& p = P();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  const TraceConnection& c = p.tracer->connections[slot];
  const char* labels[] = {"Requests:", "Replies:", "Events:", "Errors:", nullptr,
                          "Client written:", "Server written:", "Logfile size:"};
  const long values[] = {c.numRequests, c.numReplies, c.numEvents, c.numErrors, 0,
                         c.clientBytesWritten, c.serverBytesWritten, c.writePos};
  for (int i = 0; i < 8; ++i) {
    if (!labels[i]) continue;
    const int y = (i + 1) * p.lineHeight;
    TextOut(dc, p.charWidth, y, labels[i], static_cast<int>(std::strlen(labels[i])));
    char v[16];
    const int n = std::snprintf(v, sizeof v, "%ld", values[i]);
    TextOut(dc, 20 * p.charWidth, y, v, n);
  }
  EndPaint(h, &ps);
}

void PaintDetail(HWND h, int slot) {
  Program& p = P();
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  const TraceConnection& c = p.tracer->connections[slot];
  // Beside the list box and its scroll bar.
  RECT lr{};
  GetWindowRect(GetDlgItem(h, 1), &lr);
  POINT right{lr.right, lr.top};
  ScreenToClient(h, &right);
  int y = 2;
  for (const std::string& line : c.detailLines) {
    TextOut(dc, right.x + 4, y, line.c_str(), static_cast<int>(line.size()));
    y += p.lineHeight;
  }
  EndPaint(h, &ps);
}

LRESULT ChildProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  Program& p = P();
  TracerState& t = *p.tracer;
  char cls[32] = "";
  GetClassName(h, cls, sizeof cls);
  const std::string kind = cls;
  switch (m) {
    case WM_CREATE:
      if (kind == kListingClass || kind == kMessageClass) {
        RECT rc;
        GetClientRect(h, &rc);
        const bool listing = kind == kListingClass;
        HWND list = CreateWindow(
            "LISTBOX", "",
            WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                (listing ? LBS_USETABSTOPS : 0),
            0, 0, listing ? kListWidth : rc.right, rc.bottom, h, static_cast<HMENU>(1),
            p.instance, nullptr);
        if (listing) {
          user::PcRecord stop(sizeof(INT));
          *stop.as<INT>() = 500;
          SendMessage(list, LB_SETTABSTOPS, 1, static_cast<LPARAM>(stop.far()));
        }
      }
      break;
    case WM_SIZE:
      if (HWND list = GetDlgItem(h, 1))
        MoveWindow(list, 0, 0, kind == kListingClass ? kListWidth : LOWORD(static_cast<DWORD>(l)),
                   HIWORD(static_cast<DWORD>(l)), TRUE);
      break;
    case WM_PAINT:
          if (const int slot = SlotOf(h); slot >= 0) {
        if (kind == kConnectClass) return PaintCounters(h, slot), 0;
        if (kind == kListingClass) return PaintDetail(h, slot), 0;
      }
      break;
    case WM_COMMAND:
      if (w == 1 && HIWORD(static_cast<DWORD>(l)) == LBN_SELCHANGE) {
        const int slot = SlotOf(h);
        if (slot < 0) return 0;
        TraceConnection& c = t.connections[slot];
        const int sel = static_cast<int>(SendMessage(GetDlgItem(h, 1), LB_GETCURSEL, 0, 0));
        c.listingSelection = sel;
        if (sel >= 0 && sel < static_cast<int>(c.listingLines.size()))
          VKDecodeListingLine(c, c.listingLines[static_cast<size_t>(sel)]);
        RECT rc;
        GetClientRect(h, &rc);
        rc.left = kListWidth;
        InvalidateRect(h, &rc, TRUE);
        return 0;
      }
      break;
    case WM_MDIACTIVATE:
      if (w) VKSetCurrent(t, SlotOf(h));
      break;
    case WM_QUERYOPEN:
      if (kind == kListenClass) {
        char text[300];
        std::snprintf(text, sizeof text, "Talking directly to local X Server\r\nFile directory: %.200s",
                      t.settings.traceDirectory.c_str());
        const std::string socketText = VKNetworkParametersText(t);
        MessageBox(p.frame, t.settings.messageConnect ? text : socketText.c_str(),
                   "ZEBtrace - Network Parameters", MB_OK | MB_ICONINFORMATION);
        return FALSE;
      }
      break;
    case WM_CLOSE:
      if (const int slot = SlotOf(h); slot >= 0) {
        TraceConnection& c = t.connections[slot];
        if (p.connectWindow[slot] == h) ClosePair(c, true, false);
        else ClosePair(c, false, true);
        FollowSlots();
        return 0;
      }
      if (h == p.messages) p.messages = 0;
      break;
    default:
      break;
  }
  return DefMDIChildProc(h, m, w, l);
}

bool Register(HINSTANCE inst, const char* cls, WNDPROC proc, HBRUSH bg, WORD cursor,
              LPCSTR menu = nullptr) {
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(cursor));
  wc.hIcon = LoadIcon(0, MAKEINTRESOURCE(IDI_APPLICATION));
  wc.hbrBackground = bg;
  wc.lpszMenuName = menu;
  wc.lpszClassName = cls;
  return RegisterClass(&wc) != 0;
}

int ZebtraceMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmdLine, int show) {
  Program& p = P();
  p.instance = inst;
  p.host = std::make_unique<ZebtraceHost>();
  p.tracer = std::make_unique<TracerState>(p.io, *p.host);
  TracerState& t = *p.tracer;
  const bool debug = VKDebugSwitch(cmdLine);
  if (!prev) {
    if (!Register(inst, kFrameClass, FrameProc, static_cast<HBRUSH>(COLOR_APPWORKSPACE + 1),
                  IDC_ARROW, "vkmenu")) {
      VKReportError(t, kErrRegisterFrame, kModStartup, __LINE__);
      return 0;
    }
    const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (!Register(inst, kToolbarClass, ToolbarProc, static_cast<HBRUSH>(COLOR_BTNFACE + 1),
                  IDC_ARROW) ||
        !Register(inst, kProgressClass, ProgressWndProc, white, IDC_WAIT) ||
        !Register(inst, kListenClass, ChildProc, white, IDC_ARROW) ||
        !Register(inst, kConnectClass, ChildProc, white, IDC_ARROW) ||
        !Register(inst, "mdi_edittext", ChildProc, white, IDC_ARROW) ||
        !Register(inst, kMessageClass, ChildProc, white, IDC_ARROW) ||
        !Register(inst, kListingClass, ChildProc, white, IDC_ARROW)) {
      VKReportError(t, kErrRegisterChild, kModStartup, __LINE__);
      return 0;
    }
  }
  {
    HDC dc = GetDC(0);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(0, dc);
    if (tm.tmAveCharWidth > 0) p.charWidth = tm.tmAveCharWidth;
    if (tm.tmHeight > 0) p.lineHeight = tm.tmHeight + tm.tmExternalLeading;
  }
  HWND frame = CreateWindow(kFrameClass, "ZEBtrace - Protocol Tracer for The X Window System",
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20, 20, 100 * p.charWidth,
                            24 * p.lineHeight, 0, 0, inst, nullptr);
  if (!frame) {
    VKReportError(t, kErrCreateFrame, kModStartup, __LINE__);
    return 0;
  }
  p.host->SetOwner(frame);
  HACCEL accel = LoadAccelerators(inst, "IVK_ACCEL");
  if (!accel) {
    VKReportError(t, kErrLoadAccelerator, kModStartup, __LINE__);
    return 0;
  }
  ShowWindow(frame, show);
  UpdateWindow(frame);
  VKReadSettings(t.settings, debug);
  if (!VKCheckTraceDirectory(t.settings.traceDirectory))
    MessageBox(frame,
               ("Can't access directory \"" + t.settings.traceDirectory + "\" for trace files.")
                   .c_str(),
               "ZEBtrace - Check Trace Directory", MB_OK | MB_ICONINFORMATION);
  if (t.settings.debugFlag) {
    p.messages = CreateChild(kMessageClass, "message window", 70, 15, 0);
  }
  UpdateToolbar();
  return shell::RunMessageLoop(p.client, frame, accel);
}

const ModuleDef kZebtrace{.name = "ZEBTRACE",
                          .fileName = "ZEBTRACE.EXE",
                          .kind = ModuleKind::Program,
                          .winMain = ZebtraceMain,
                          .heapSize = 8192,
                          .resources = &kResources};
const ModuleRegistration kRegistration(kZebtrace);

}  // namespace
}  // namespace pcv::tracer
