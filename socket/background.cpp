// The background task: the program VKMAIN that the first VKSTARTUP starts
// and the last VKCLEANUP ends.  It owns the library's hidden window, runs
// the 55 ms timer that serves the deadline list and chooses the network
// software once for every task.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/environment.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "socket/backend.h"
#include "socket/settings.h"
#include "socket/state.h"
#include "platform/user/user.h"

namespace pcv::vostsock {

namespace {

constexpr UINT kTimerMs = 55;
// NEWT's module usage while only the library holds it.
constexpr int kNewtUsersOfOurOwn = 3;

HINSTANCE LibraryInstance() {
  kernel::LoadedModule* m = kernel::FindLoadedByDef(VostsockModule());
  return m ? (m->dgroup ? m->dgroup : m->hModule) : 0;
}

// Posts a null message to the own task and dispatches the own messages;
// the empty PeekMessage at the end lets the other tasks run.
void PumpOwn() {
  PostAppMessage(GetCurrentTask(), WM_NULL, 0, 0);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      // Not ours to take: back into the queue, and let the others run.
      PostQuitMessage(static_cast<INT>(m.wParam));
      Yield();
      return;
    }
    DispatchMessage(&m);
  }
}

bool StartFailed() {
  MessageBox(0, "Failed to initialize Vostsock system", "PC-Vosta Fatal Error",
                  MB_ICONSTOP);
  return false;
}

// Notifications of sockets and host look-ups; true when the message is one.
bool Route(UINT message, WPARAM wParam, LPARAM lParam) {
  auto& st = S();
  if (message >= WM_VK_SELECT && message < WM_VK_SELECT + kMaxSockets) {
    int s = static_cast<int>(message - WM_VK_SELECT);
    const SocketEntry& e = st.sockets[s];
    if (e.kind == KIND_WINSOCK && e.winsock.handle == wParam) wakeSocketOwner(s);
    if (e.kind == KIND_NEWT && e.newtHandle == LOWORD(static_cast<DWORD>(lParam))) wakeSocketOwner(s);
    return true;
  }
  if (message >= WM_VK_HOSTLOOKUP && message < WM_VK_HOSTLOOKUP + kMaxTasks) {
    int t = static_cast<int>(message - WM_VK_HOSTLOOKUP);
    if (st.tasks[t].task) {
      st.tasks[t].lookupDone = wParam;
      st.tasks[t].lookupInfo = static_cast<DWORD>(lParam);
      wakeTask(t);
    }
    return true;
  }
  return false;
}

void Warn(const char* text) { MessageBox(0, text, "PC-Vosta Warning", MB_ICONEXCLAMATION); }

// Chooses the network software by the configured type.  A type that cannot
// be bound leaves the library with local sockets, serial ports and files.
void ChooseNetwork() {
  auto& st = S();
  std::string type = NetworkTypeSetting();
  if (type.empty()) return;
  std::string upper;
  for (char c : type) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "NONET") return;
  if (upper == "WINSOCK") {
    if (BindWinsock(st.vkdata)) {
      st.vkdata.capabilities |= VKCAP_WINSOCK | VKCAP_NETWORK;
      return;
    }
    if (!st.winsock.refusedDescription.empty()) {
      std::string text = "Failed to initialize Windows Sockets\n\nWinsock description:\n" +
                         st.winsock.refusedDescription;
      Warn(text.c_str());
      return;
    }
  }
  if (upper == "DECWIN") {
    // Internet sockets through Windows Sockets, DECnet through its back end:
    // both or neither.
    if (BindWinsock(st.vkdata)) {
      if (backendOpen("DECNET")) {
        st.vkdata.capabilities |= VKCAP_WINSOCK | VKCAP_NETWORK;
        return;
      }
      UnbindWinsock();
    }
  }
  if (upper == "NEWT" && BindNewt()) {
    st.vkdata.capabilities |= VKCAP_NEWT | VKCAP_NETWORK;
    return;
  }
  // Any other type: a resident DOS module, else the back-end DLL nb<type>.dll.
  if (upper != "WINSOCK" && upper != "NEWT" && upper != "DECWIN" && backendOpen(type)) {
    S().vkdata.capabilities |= VKCAP_NETWORK;
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, "Failed to initialize network type \"%s\"", type.c_str());
  Warn(text);
}

bool Initialise() {
  auto& st = S();
  resetTables();
  HINSTANCE inst = LibraryInstance();
  if (!st.classRegistered) {
    WNDCLASS wc{};
    wc.lpfnWndProc = &VOSTSOCKWINDOWPROC;
    wc.hInstance = inst;
    wc.lpszClassName = "vostsock";
    WNDCLASS known{};
    // A class left from an earlier load of the library is used again.
    if (!RegisterClass(&wc) && !GetClassInfo(inst, "vostsock", &known)) return false;
    st.classRegistered = true;
  }
  st.window = CreateWindow("vostsock", "vostsock", 0, 0, 0, 20, 20, 0, 0, inst, nullptr);
  if (!st.window) return false;
  st.vkdata = VKDATA{};
  st.serialList.clear();
  st.vkdata.maxSockets = kMaxSockets;
  st.vkdata.interruptMessage = WM_VK_INTERRUPT;
  st.vkdata.window = st.window;
  st.timer = SetTimer(0, 0, kTimerMs, nullptr);
  if (!st.timer) return false;
  st.dialogAtom = GlobalAddAtom("KTRDialogWindow");
  st.acceleratorAtom = GlobalAddAtom("KTRAcceleratorTable");
  if (!st.dialogAtom || !st.acceleratorAtom) return false;
  st.vkdata.gdiHeap = (st.startFlags & VKOPT_NOGDIWALK) ? 0 : FindGdiBitmapHeap();
  st.vkdata.physicalMemory = PhysicalMemoryBytes();
  st.vkdata.version = GetVersion();
  st.vkdata.capabilities = VKCAP_BASE;
  st.tick = GetTickCount();
  ChooseNetwork();
  return true;
}

void Shutdown() {
  auto& st = S();
  UnbindWinsock();
  UnbindNewt();
  if (backendBound()) backendClose(true);
  if (st.window) DestroyWindow(st.window);
  if (st.timer) KillTimer(0, st.timer);
  if (st.dialogAtom) GlobalDeleteAtom(st.dialogAtom);
  if (st.acceleratorAtom) GlobalDeleteAtom(st.acceleratorAtom);
  st.window = 0;
  st.timer = 0;
  st.dialogAtom = st.acceleratorAtom = 0;
}

}  // namespace

bool startBackground() {
  auto& st = S();
  while (st.starting) PumpOwn();
  // A background task told to stop (by a task that ended) is let go first:
  // it would take its window and timer with it.
  while (st.stopping && st.background > 0 && IsTask(static_cast<HTASK>(st.background))) Yield();
  st.stopping = false;
  if (st.background > 0 && IsTask(static_cast<HTASK>(st.background))) return true;
  st.starting = true;
  char path[160] = {};
  GetModuleFileName(LibraryInstance(), path, sizeof path - 12);
  char* cut = std::strrchr(path, '\\');
  for (char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') cut = p;
  }
  std::strcpy(cut ? cut + 1 : path, "vkmain.exe");
  st.background = 0;
  UINT r = WinExec(path, SW_SHOW);
  if (r <= 32) {
    st.starting = false;
    return StartFailed();
  }
  // Until the program reports; one that died before it could has failed.
  while (st.background == 0 && kernel::FindInstance(static_cast<HINSTANCE>(r))) PumpOwn();
  st.starting = false;
  if (st.background <= 0 || !IsTask(static_cast<HTASK>(st.background))) {
    st.background = 0;
    return StartFailed();
  }
  return true;
}

void stopBackground(bool waitForEnd) {
  auto& st = S();
  // Programs of their own still hold NEWT: its notifications keep coming
  // through the library's window, so the background task stays.
  if (NewtBound() && GetModuleUsage(st.newt.dll) > kNewtUsersOfOurOwn) return;
  if (st.background <= 0) return;
  HTASK bg = static_cast<HTASK>(st.background);
  while (!PostAppMessage(bg, WM_QUIT, 0, 0)) {
    if (!IsTask(bg)) {
      st.background = 0;
      return;
    }
    Yield();
  }
  st.stopping = true;
  if (!waitForEnd) return;
  while (st.background != 0 && IsTask(bg)) Yield();
}

// VOSTSOCK.1: the background task's whole life.
INT VKMAIN(WORD) {
  auto& st = S();
  ReadLibrarySettings(st.logNmErrors, st.capabilities);
  if (!Initialise()) {
    Shutdown();
    st.background = -1;
    return 0;
  }
  st.background = static_cast<INT>(GetCurrentTask());
  for (;;) {
    MSG m;
    bool timer = false;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
      if (m.message == WM_QUIT) {
        Shutdown();
        st.background = 0;
        st.stopping = false;
        return 0;
      }
      if (m.message == WM_TIMER) {
        timer = true;
        continue;
      }
      if (m.message == WM_VK_SNMP) {
        RelaySnmp();
        continue;
      }
      if (Route(m.message, m.wParam, m.lParam)) continue;
      DispatchMessage(&m);
    }
    if (timer) helperTimerTick();
    WaitMessage();
  }
}

// VOSTSOCK.34
LRESULT VOSTSOCKWINDOWPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_VK_SNMP) {
    RelaySnmp();
    return 1;
  }
  if (Route(message, wParam, lParam)) return 1;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The program vkmain.exe: the number in ZEB_VK1 (any C base) goes to the
// export, which does not use it.
int VkmainWinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  WORD number = 0;
  if (auto v = dos::GetEnv("ZEB_VK1")) number = static_cast<WORD>(std::strtoul(v->c_str(), nullptr, 0));
  return VKMAIN(number);
}

}  // namespace pcv::vostsock
