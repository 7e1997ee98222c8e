// USER's own state: windows, classes, queues, timers, hooks and input.
#pragma once

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/scheduler.h"
#include "platform/user/user.h"

namespace pcv::user {

using namespace win16;

struct WndClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = 0;
  HMODULE module = 0;  // classes belong to a module; global ones are found by all
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;
  std::string menuName;
  WORD menuId = 0;  // a MAKEINTRESOURCE menu
  std::vector<BYTE> extra;
  int windows = 0;
};

struct Prop {
  ATOM atom = 0;     // for a key given as an atom (or atomised)
  std::string name;  // for a key given as a string
  HANDLE data = 0;
};

struct Wnd {
  HWND handle = 0;
  WndClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = 0;  // 0 only for the desktop
  HWND owner = 0;
  WORD id = 0;  // child id, or the menu of a top-level window
  HINSTANCE instance = 0;
  Task* task = nullptr;
  std::string text;
  RECT rect{};    // window rectangle, in the parent's client coordinates
  RECT client{};  // client rectangle, in the same coordinates
  std::vector<BYTE> extra;
  std::vector<Prop> props;
  std::vector<HWND> children;  // z-order, top first
  bool destroying = false;
  bool created = false;  // WM_NCCREATE succeeded
};

// A message sent from one task to another's window, kept on the sender's
// stack until the receiver replies.
struct SendRecord {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool replied = false;
  Task* sender = nullptr;
  Task* receiver = nullptr;
  uint64_t serial = 0;
};
// A send as a queue holds it: the serial tells a record that went away
// from a later one at the same address.
struct SendRef {
  SendRecord* rec = nullptr;
  uint64_t serial = 0;
};

// A task's message queue.
struct Queue {
  Task* task = nullptr;
  std::deque<MSG> posted;
  size_t limit = 8;
  std::deque<MSG> input;  // hardware messages routed to this task
  bool quit = false;
  int quitCode = 0;
  std::deque<SendRef> incoming;
  std::vector<SendRef> handling;
  bool waiting = false;  // blocked in GetMessage or WaitMessage
  DWORD lastTime = 0;
  POINT lastPos{};
};

struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  Task* task = nullptr;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  uint64_t clockId = 0;
  bool pending = false;
  DWORD firedAt = 0;
};

struct Hook {
  HHOOK handle = 0;
  int type = 0;
  HOOKPROC proc = nullptr;
  HINSTANCE instance = 0;
  Task* task = nullptr;  // nullptr: system-wide
  Task* installer = nullptr;
};

// A hardware event waiting in the system queue.
struct HwEvent {
  UINT message = 0;  // WM_KEYDOWN/UP or WM_MOUSEMOVE/WM_xBUTTONDOWN/UP
  BYTE vk = 0;
  WORD keyData = 0;  // scan code, 0x100 extended
  bool altDown = false;
  bool ctrlDown = false;
  bool shiftDown = false;
  bool prevDown = false;
  POINT pt{};
  WORD buttons = 0;  // MK_ state after the event
  DWORD time = 0;
};

struct MessageBoxScript {
  std::string match;
  int answer = 0;
  int remaining = 0;  // 0: unlimited
};

struct UserState {
  bool booted = false;
  std::map<HWND, std::unique_ptr<Wnd>> windows;
  std::vector<std::unique_ptr<WndClass>> classes;
  HWND desktop = 0;
  WORD nextHandle = 0x1000;
  ATOM nextClassAtom = 0xC100;
  std::vector<Timer> timers;
  UINT nextTimerId = 1;
  std::vector<Hook> hooks;  // newest first
  DWORD nextHook = 1;
  // Input.
  std::deque<HwEvent> systemQueue;
  BYTE keyState[256] = {};    // as messages are read (GetKeyState)
  BYTE asyncState[256] = {};  // bit 7 down now, bit 0 pressed since asked
  bool routing = false;
  POINT cursor{};
  WORD buttons = 0;
  bool clipped = false;
  RECT clip{};
  HWND focus = 0;
  HWND active = 0;
  HTASK activeApp = 0;  // the task that has the activation, even between windows
  HWND capture = 0;
  HCURSOR cursorShape = 0;
  int cursorCount = 0;
  UINT doubleClickMs = 500;
  struct LastClick {
    HWND hwnd = 0;
    UINT message = 0;
    DWORD time = 0;
    POINT pt{};
  } lastClick;
  EventHookProc eventHook = nullptr;
  // Extensions.
  std::vector<DefProcExtension> defProcExtensions;
  PaintSource paintSource = nullptr;
  DialogMessageHandler dialogHandler = nullptr;
  ClientAreaProc clientArea = nullptr;
  std::vector<WindowObserver> observers;
  WindowShapeHooks shapeHooks;
  // Message boxes and session.
  std::vector<MessageBoxScript> boxScript;
  std::function<int(const MessageBoxRecord&)> boxHandler;
  std::vector<MessageBoxRecord> boxLog;
  std::vector<UINT> beeps;
  bool sessionEnded = false;
  DWORD sessionCode = 0;
};

UserState& State();  // boots USER (desktop, exit observer) on first use
Wnd* FindWnd(HWND h);
Queue& QueueOf(Task* t);
Queue* CurrentQueue();
// The window's procedure called directly, with the WH_CALLWNDPROC hooks.
LRESULT Deliver(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam, bool fromOtherTask);
// Runs sends other tasks made to the calling task.
void ProcessIncomingSends(Queue& q);
void WakeQueue(Task* t);
// The screen coordinates of a window's client origin.
POINT ClientOrigin(Wnd* w);
RECT ScreenRect(Wnd* w);
Wnd* TopLevelOf(Wnd* w);
// Hit testing from the desktop down: the window and its hit-test code.
HWND HitTest(POINT pt, INT* code);
// Hook chains: true when any hook of `type` applies to task `t`.
bool HasHooks(int type, Task* t);
LRESULT CallHooks(int type, Task* t, int code, WPARAM wParam, LPARAM lParam);
// Input routing for GetMessage: moves system-queue events to their tasks.
void RouteInput(Queue& self);
void ApplyKeyState(const MSG& m);
// Releases the sends a task made or was asked to handle, as it ends.
void MessagesTaskGone(Task& t);
// Called when a window goes away.
void ForgetWindowInput(HWND h);
void KillWindowTimers(HWND h);
void TaskTimersGone(Task* t);
void TaskHooksGone(Task* t);
void NotifyWindow(HWND h, WindowEvent e);
// The core of SetWindowPos; activation of the next window when one goes.
BOOL SetWindowPosOf(Wnd* w, HWND after, int x, int y, int cx, int cy, UINT flags);
void ActivateAnother(HWND gone);
// DefWindowProc's input cases.
bool DefInputProc(Wnd* w, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Records in the PC's memory that a message points at.
class PcRecord {
 public:
  explicit PcRecord(uint32_t size);
  ~PcRecord();
  PcRecord(const PcRecord&) = delete;
  PcRecord& operator=(const PcRecord&) = delete;
  void* host() const { return host_; }
  FARPTR far() const { return far_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(host_);
  }

 private:
  HGLOBAL handle_ = 0;
  void* host_ = nullptr;
  FARPTR far_ = 0;
};
// A string copied into the PC's memory.
FARPTR CopyString(PcRecord& rec, uint32_t offset, const char* s);

std::string UpperCase(std::string s);
bool SameText(const std::string& a, const std::string& b);

}  // namespace pcv::user
