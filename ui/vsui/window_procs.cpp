// VSUI's window and dialog procedures, and the queue they fill.
#include "ui/vsui/window_procs.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/stubs/stubs.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "ui/vsui/engine_state.h"
#include "ui/vsui/program.h"
#include "ui/vsui/tab_set.h"

namespace pcv::vsui {

namespace {

constexpr UINT kDefaultInterrupt = 0x441;
constexpr int kWindowPosSize = 14;  // the Win16 WINDOWPOS record
constexpr UINT kOwnSysCommandLimit = 0xEFFF;
constexpr UINT kServerReady = WM_VSUI_SERVER_READY, kServerBusy = WM_VSUI_SERVER_BUSY,
               kServerDone = WM_VSUI_SERVER_DONE;
inline constexpr const char kUiTitle[] = "PC-Vosta UI";
constexpr int kMainTabs = 900, kStatusFrame = 1001;

struct QueueState {
  QueuedMessage* head = nullptr;
  QueuedMessage** tail = &head;
  QueuedMessage* free = nullptr;
  int count = 0;
  UINT interrupt = kDefaultInterrupt;
  std::array<QueuedHandler, 8> handlers{};
  std::array<UINT, 8> handled{};
  // The nodes are host memory: they go with the instance.
  ~QueueState() {
    for (QueuedMessage* list : {head, free}) {
      while (list) {
        QueuedMessage* n = list->next;
        delete list;
        list = n;
      }
    }
  }
};

QueueState& Queue() {
  QueueState& q = InstanceData<QueueState>();
  return q;
}

QueuedHandler HandlerOf(UINT message) {
  QueueState& q = Queue();
  for (size_t i = 0; i < q.handlers.size(); ++i) {
    if (q.handlers[i] && q.handled[i] == message) return q.handlers[i];
  }
  return nullptr;
}

void Enqueue(HWND w, UINT m, WPARAM wp, LPARAM lp, int extra = 0) {
  if (QueuedMessage* n = QueueWindowMessage(w, m, wp, lp, extra)) PostQueuedMessage(n);
}

void QueueWindowPos(HWND w, WPARAM wp, LPARAM lp) {
  QueuedMessage* n = QueueWindowMessage(w, WM_WINDOWPOSCHANGED, wp, lp, kWindowPosSize);
  if (!n) return;
  if (const void* src = HostPtrOf(static_cast<FARPTR>(lp), kWindowPosSize)) {
    std::memcpy(n->data, src, kWindowPosSize);
  }
  n->lParam = static_cast<LPARAM>(FarPtrOf(n->data));
  PostQueuedMessage(n);
}

// WM_INITDIALOG, queued as the first initialisation with the row index.
void QueueDialogInit(HWND w, LPARAM index) {
  if (Engine().threeD) Ctl3dSubclassDlg(w, 0);
  Enqueue(w, WM_VSUI_DIALOGINIT, static_cast<WPARAM>(index), 0);
}

void HandleWindowPosChanged(const QueuedMessage& m) {
  DialogRow* row = FindDialogOfWindow(m.window, 0, nullptr);
  if (!row || IsIconic(m.window) || !IsWindowVisible(m.window) || row->currentPage < 0) return;
  if (!(row->flags & DF_LOADED)) return;
  DialogRow* page = DialogAt(row->currentPage);
  row->currentPage = -1;
  SelectPage(page);
}

void HandleMouseDown(const QueuedMessage& m) {
  // FIXME: the rubber-band selection of the clipboard commands takes left
  // clicks first once it exists.
  if (DialogRow* row = FindDialogOfWindow(m.window, 0, nullptr)) FlushPendingEdits(row);
}

bool IsMainWindow(HWND window) {
  DialogRow* main = DialogAt(DG_MAIN);
  return main && main->window == window;
}

// The main window's background: the update area outside the tab control in
// the button face, with the status line's frame drawn again over it.
bool PaintMainBackground(HWND window, HDC dc) {
  if (!dc) return false;
  const int saved = SaveDC(dc);
  if (HWND tabs = GetDlgItem(window, kMainTabs)) {
    RECT r;
    GetWindowRect(tabs, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(window, &corners[0]);
    ScreenToClient(window, &corners[1]);
    ExcludeClipRect(dc, corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  }
  RECT area;
  GetClipBox(dc, &area);
  FillRect(dc, &area, controls::SysBrush(COLOR_BTNFACE));
  RestoreDC(dc, saved);
  if (HWND frame = GetDlgItem(window, kStatusFrame)) InvalidateRect(frame, nullptr, TRUE);
  return true;
}

}  // namespace

void SetInterruptMessage(UINT message) {
  Queue().interrupt = message ? message : kDefaultInterrupt;
}

void PostInterrupt() {
  PostAppMessage(GetCurrentTask(), Queue().interrupt, 0, 0);
}

void SetQueuedHandler(UINT message, QueuedHandler handler) {
  QueueState& q = Queue();
  for (size_t i = 0; i < q.handlers.size(); ++i) {
    if (!q.handlers[i] || q.handled[i] == message) {
      q.handlers[i] = handler;
      q.handled[i] = message;
      return;
    }
  }
}

QueuedMessage* QueueWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  int extraSize) {
  QueueState& q = Queue();
  QueuedMessage* n = q.free;
  if (n) {
    q.free = n->next;
  } else {
    n = new (std::nothrow) QueuedMessage;
    if (!n) return nullptr;
  }
  *n = QueuedMessage{nullptr, 0, window, message, wParam, lParam, nullptr};
  if (extraSize > 0) {
    HGLOBAL g = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<DWORD>(extraSize));
    n->data = g ? GlobalLock(g) : nullptr;
    if (!n->data) {
      n->next = q.free;
      q.free = n;
      return nullptr;
    }
    n->flags |= 1;
  }
  return n;
}

void PostQueuedMessage(QueuedMessage* node) {
  QueueState& q = Queue();
  node->next = nullptr;
  *q.tail = node;
  q.tail = &node->next;
  ++q.count;
  PostInterrupt();
}

QueuedMessage* TakeQueuedMessage() {
  QueueState& q = Queue();
  QueuedMessage* n = q.head;
  if (!n) return nullptr;
  q.head = n->next;
  if (!q.head) q.tail = &q.head;
  --q.count;
  return n;
}

void FreeQueuedMessage(QueuedMessage* node) {
  if (!node) return;
  if ((node->flags & 1) && node->data) {
    const DWORD h = GlobalHandle(static_cast<UINT>(FarPtrOf(node->data) >> 16));
    GlobalUnlock(LOWORD(h));
    GlobalFree(LOWORD(h));
  }
  node->data = nullptr;
  node->flags = 0;
  QueueState& q = Queue();
  node->next = q.free;
  q.free = node;
}

void FreeMessageQueue() {
  while (QueuedMessage* n = TakeQueuedMessage()) FreeQueuedMessage(n);
  QueueState& q = Queue();
  while (QueuedMessage* n = q.free) {
    q.free = n->next;
    delete n;
  }
}

int QueuedMessageCount() {
  return Queue().count;
}

void DispatchQueuedMessages() {
  while (QueuedMessage* m = TakeQueuedMessage()) {
    if (QueuedHandler h = HandlerOf(m->message)) {
      h(*m);
    } else {
      switch (m->message) {
        case WM_COMMAND:
          HandleDialogCommand(m->window, static_cast<WORD>(m->wParam),
                              static_cast<HWND>(LOWORD(m->lParam)), HIWORD(m->lParam));
          break;
        case WM_HSCROLL:
        case WM_VSCROLL:
          HandleScroll(m->window, static_cast<WORD>(m->wParam), LOWORD(m->lParam),
                       static_cast<HWND>(HIWORD(m->lParam)));
          break;
        case WM_WINDOWPOSCHANGED:
          HandleWindowPosChanged(*m);
          break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
          HandleMouseDown(*m);
          break;
        case WM_VSUI_DIALOGINIT:
          DialogInit(m->window, static_cast<int>(m->wParam));
          break;
        default: {
          char text[48];
          std::snprintf(text, sizeof text, "received bogus message %u", m->message);
          MessageBox(0, text, kUiTitle, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
          break;
        }
      }
    }
    FreeQueuedMessage(m);
  }
}

LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      QueueDialogInit(window, lParam);
      return 1;
    case WM_COMMAND:
      if (IsTabSetId(static_cast<WORD>(wParam))) {
        HandleTabSetNotify(window, LOWORD(lParam), HIWORD(lParam));
        return 0;
      }
      Enqueue(window, message, wParam, lParam);
      return 1;
    case WM_SETCURSOR:
      ShowControlHelp(window, static_cast<HWND>(wParam));
      break;
    case WM_ERASEBKGND:
      if (IsMainWindow(window) && PaintMainBackground(window, static_cast<HDC>(wParam))) return 1;
      break;
    case WM_CLOSE:
    case WM_DESTROY:
      if (IsMainWindow(window)) {
        // Without a main window to show, or with no server to stop, closing
        // it ends the program without a question.
        ProgramState& p = Program();
        if ((p.uiFlags & UIF_NOMAINWINDOW) || p.serverState != SERVER_RUNNING) p.quit = true;
        Enqueue(window, message, wParam, lParam);
        if (message == WM_CLOSE) return 1;
      }
      break;
    case WM_SYSCOMMAND: {
      const UINT command = static_cast<UINT>(wParam) & 0xFFF0;
      if (command == SC_MINIMIZE || command == SC_CLOSE || wParam <= kOwnSysCommandLimit) {
        Enqueue(window, message, wParam, lParam);
        return 1;
      }
      break;
    }
    case WM_WINDOWPOSCHANGED:
      QueueWindowPos(window, wParam, lParam);
      break;
    case WM_VSUI_OPENFILE:
      HandleOpenFileAtOnce(static_cast<HGLOBAL>(lParam));
      break;
    case WM_VSUI_STARTARG:
      HandleStartArgument(static_cast<HGLOBAL>(lParam));
      break;
    case WM_VSUI_COLORMAP:
      HandleColormapAtOnce(static_cast<HGLOBAL>(wParam));
      break;
    case kServerReady:
    case kServerBusy:
      SetServerState(message == kServerReady ? SERVER_RUNNING : SERVER_BUSY);
      Enqueue(window, message, wParam, lParam);
      break;
    case kServerDone:
    case WM_VSUI_DIALOGINIT:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      Enqueue(window, message, wParam, lParam);
      break;
    default:
      break;
  }
  return DefDlgProc(window, message, wParam, lParam);
}

BOOL MAINDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CTLCOLOR:
      return static_cast<BOOL>(SetControlColors(dialog, static_cast<HDC>(wParam),
                                                static_cast<HWND>(LOWORD(lParam)), HIWORD(lParam)));
    case WM_SETCURSOR:
      ShowControlHelp(dialog, static_cast<HWND>(wParam));
      return FALSE;
    case WM_INITDIALOG:
      QueueDialogInit(dialog, lParam);
      return TRUE;
    case WM_COMMAND:
      // The tab sets of the Build/Change Connection dialog notify it as
      // they do the main window: at once.
      if (IsTabSetId(static_cast<WORD>(wParam))) {
        HandleTabSetNotify(dialog, LOWORD(lParam), HIWORD(lParam));
        return TRUE;
      }
      Enqueue(dialog, message, wParam, lParam);
      return TRUE;
    case WM_VSUI_DIALOGINIT:
      Enqueue(dialog, message, wParam, lParam);
      return TRUE;
    case WM_VSUI_OPENFILE:
      HandleOpenFileAtOnce(static_cast<HGLOBAL>(lParam));
      return TRUE;
    case WM_SYSCOMMAND:
      Enqueue(dialog, message, wParam, lParam);
      return FALSE;
    case WM_HSCROLL:
    case WM_VSCROLL:
      HandleScroll(dialog, static_cast<WORD>(wParam), LOWORD(lParam),
                   static_cast<HWND>(HIWORD(lParam)));
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace pcv::vsui
