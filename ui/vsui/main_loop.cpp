// VSUI's main loop: one select over the program's sockets whose time-out
// is the earliest armed deadline; every window message wakes it through
// the interrupt message its window procedure posted, and the queue is
// dispatched after each wake-up.
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/resource/resource.h"
#include "platform/user/user.h"
#include "socket/client/sockclient.h"
#include "ui/sessions/command_start.h"
#include "ui/vsui/engine_state.h"
#include "ui/vsui/program.h"
#include "ui/vsui/window_procs.h"

namespace pcv::vsui {

namespace sc = pcv::sockclient;

namespace {

inline constexpr const char kUiTitle[] = "PC-Vosta UI";
constexpr UINT kKeepOnTop = 1360;

struct LoopState {
  vostsock::SocketSet readSet;
  vostsock::SocketSet writeSet;  // always empty
  std::array<DWORD, kDeadlines> deadlines{};
  std::array<SocketReader, 128> readers{};
  bool keepOnTop = false;
  bool handlersSet = false;
};

LoopState& Loop() {
  return InstanceData<LoopState>();
}

HWND MainWindow() {
  DialogRow* main = DialogAt(DG_MAIN);
  return main ? main->window : 0;
}

void OnDestroy(const QueuedMessage&) {
  Program().quit = true;
}

void OnClose(const QueuedMessage&) {
  if (!(Program().uiFlags & UIF_NOMAINWINDOW)) ConfirmQuit();
}

void OnOpenFile(const QueuedMessage& m) {
  if (!m.data) return;
  OpenFileMessage(static_cast<const char*>(m.data));
}

void HandleServerStateMessage(const QueuedMessage& m) {
  // FIXME: the starter page's Open button is refreshed here once it exists.
  switch (m.message) {
    case WM_VSUI_SERVER_READY:
      SetWaitCursor(false);
      break;
    case WM_VSUI_SERVER_BUSY:
      SetWaitCursor(true);
      break;
    default:
      SetWaitCursor(false);
      if (ui::TakeMinimizeWhenDone()) MinimizeMainWindow();
      break;
  }
}

void HandleSysCommand(const QueuedMessage& m) {
  const UINT command = static_cast<UINT>(m.wParam);
  HWND main = MainWindow();
  LoopState& loop = Loop();
  if (command == kKeepOnTop) {
    loop.keepOnTop = !loop.keepOnTop;
    CheckMenuItem(GetSystemMenu(main, FALSE), kKeepOnTop,
                  loop.keepOnTop ? MF_CHECKED : MF_UNCHECKED);
    if (IsIconic(main)) {
      SetWindowPos(main, loop.keepOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE);
    }
    return;
  }
  switch (command & 0xFFF0) {
    case SC_MINIMIZE: {
      DialogRow* row = DialogAt(DG_MAIN);
      if (row->currentPage >= 0) {
        if (DialogRow* page = DialogAt(row->currentPage);
            page && (page->flags & DF_OPEN) && !CloseDialog(page->index))
          return;
      }
      if (!IsIconic(main)) MinimizeMainWindow();
      SetWindowPos(main, loop.keepOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE);
      return;
    }
    case SC_CLOSE:
      if (m.window == main) {
        ConfirmQuit();
      } else if (DialogRow* row = FindDialogOfWindow(m.window, 0, nullptr)) {
        CloseDialog(row->index);
      }
      return;
    default:
      HandleDialogCommand(main, static_cast<WORD>(command), 0, 0);
      return;
  }
}

}  // namespace

void InstallMainLoopHandlers() {
  LoopState& loop = Loop();
  if (loop.handlersSet) return;
  loop.handlersSet = true;
  SetQueuedHandler(WM_DESTROY, OnDestroy);
  SetQueuedHandler(WM_CLOSE, OnClose);
  SetQueuedHandler(WM_SYSCOMMAND, HandleSysCommand);
  SetQueuedHandler(WM_VSUI_OPENFILE, OnOpenFile);
  SetQueuedHandler(WM_VSUI_SERVER_READY, HandleServerStateMessage);
  SetQueuedHandler(WM_VSUI_SERVER_BUSY, HandleServerStateMessage);
  SetQueuedHandler(WM_VSUI_SERVER_DONE, HandleServerStateMessage);
}

long TimeoutFromDeadlines(DWORD now, const DWORD* deadlines, int count) {
  long best = -1;
  for (int i = 0; i < count; ++i) {
    if (!deadlines[i]) continue;
    const int32_t left = static_cast<int32_t>(deadlines[i] - now);
    const long ms = left < 0 ? 0 : left;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

void SetDeadline(int which, DWORD tick) {
  if (which >= 0 && which < kDeadlines) Loop().deadlines[which] = tick;
}

void WatchSocket(int s) { WatchSocket(s, nullptr); }
void WatchSocket(int s, SocketReader reader) {
  if (s < 0 || s >= 128) return;
  Loop().readSet.add(s);
  Loop().readers[s] = reader;
}
void UnwatchSocket(int s) {
  if (s < 0 || s >= 128) return;
  Loop().readSet.remove(s);
  Loop().readers[s] = nullptr;
}

int WaitForEvents() {
  LoopState& loop = Loop();
  const long ms = TimeoutFromDeadlines(GetTickCount(), loop.deadlines.data(), kDeadlines);
  sc::TIMEVAL t{static_cast<LONG>(ms / 1000), static_cast<LONG>((ms % 1000) * 1000)};
  vostsock::SocketSet readSet = loop.readSet, writeSet = loop.writeSet;
  const int n = sc::select(128, &readSet, &writeSet, nullptr, ms < 0 ? nullptr : &t);
  if (n < 0) return -1;
  // Each ready socket with a reader is read; any other is unexpected.
  for (int s = 0; s < 128; ++s) {
    if (!readSet.has(s) || !Loop().readers[s]) continue;
    readSet.remove(s);
    Loop().readers[s](s);
  }
  if (readSet.any()) {
    char text[64];
    std::snprintf(text, sizeof text, "unexpected select return %lx %lx",
                  static_cast<unsigned long>(readSet.w[0]),
                  static_cast<unsigned long>(readSet.w[1]));
    ShowUiMessage(text);
    for (int s = 0; s < 128; ++s) {
      if (readSet.has(s)) Loop().readSet.remove(s);
    }
  }
  const DWORD now = GetTickCount();
  std::array<bool, kDeadlines> due{};
  for (int i = 0; i < kDeadlines; ++i) {
    DWORD& d = Loop().deadlines[i];
    if (d && static_cast<int32_t>(d - now) <= 0) {
      d = 0;
      due[i] = true;
    }
  }
  // FIXME: the XDMCP query's end and the log page's redraw run here once
  // the host list and the log page are built.
  if (due[DL_COMMAND]) ui::CollectCommandResponse(ui::COLLECT_REPORT);
  sc::sockerrno() = sc::kEINTR;
  return -1;
}

void RunMainLoop() {
  InstallMainLoopHandlers();
  ProgramState& p = Program();
  while (!p.quit) {
    if (WaitForEvents() < 0 && sc::sockerrno() != sc::kEINTR) {
      char text[40];
      std::snprintf(text, sizeof text, "select got errno %d", sc::sockerrno());
      MessageBox(0, text, kUiTitle, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
      continue;
    }
    DispatchQueuedMessages();
  }
}

void SetWaitCursor(bool on) {
  ProgramState& p = Program();
  p.waitCursor = on ? LoadCursor(0, MAKEINTRESOURCE(IDC_WAIT)) : 0;
  POINT pt;
  GetCursorPos(&pt);
  SetCursorPos(pt.x, pt.y);
}

void MinimizeMainWindow() {
  if (!(Program().uiFlags & UIF_NOMAINWINDOW) && MainWindow())
    ShowWindow(MainWindow(), SW_MINIMIZE);
}

void RestoreMainWindow() {
  if (!(Program().uiFlags & UIF_NOMAINWINDOW) && MainWindow()) ShowWindow(MainWindow(), SW_RESTORE);
}

void ShowUiMessage(const char* text) {
  MessageBox(0, text, kUiTitle, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
}

}  // namespace pcv::vsui
