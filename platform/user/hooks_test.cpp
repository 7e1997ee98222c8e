#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/test_windows.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;
using pcv::user::InjectKey;
using pcv::user::InjectMouse;
using pcv::user::testing::RegisterProc;
using pcv::user::testing::Trace;
using Strings = std::vector<std::string>;

using HookTest = pcv::user::testing::UserTest;

LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m >= WM_USER || m == WM_NULL || (m >= WM_KEYFIRST && m <= WM_KEYLAST)) {
    Trace().push_back(pcv::Pc::current().currentTask()->name + ":" + std::to_string(m) + "/" +
                      std::to_string(w));
  }
  return DefWindowProc(h, m, w, l);
}

HWND PlainWindow() {
  RegisterProc("PLAIN", Plain);
  return CreateWindow("PLAIN", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
}

// WH_GETMESSAGE: WM_USER+1 becomes WM_NULL for whoever reads it.
HHOOK g_getMsg = 0;
LRESULT GetMsgHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* m = static_cast<MSG*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(MSG)));
  if (m && m->message == WM_USER + 1) m->message = WM_NULL;
  return CallNextHookEx(g_getMsg, code, wParam, lParam);
}

// WH_CALLWNDPROC: doubles wParam of WM_USER+2 on the way in.
HHOOK g_callWnd = 0;
LRESULT CallWndHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* c = static_cast<CWPSTRUCT*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(CWPSTRUCT)));
  if (c && c->message == WM_USER + 2) c->wParam = static_cast<WPARAM>(c->wParam * 2);
  return CallNextHookEx(g_callWnd, code, wParam, lParam);
}

TEST_F(HookTest, SystemHooks_RewriteWhatOtherTasksGet) {
  bool hooked = false, done = false;
  spawn("Hooker", [&] {
    g_getMsg = SetWindowsHookEx(WH_GETMESSAGE, GetMsgHook, 0, 0);
    g_callWnd = SetWindowsHookEx(WH_CALLWNDPROC, CallWndHook, 0, 0);
    ASSERT_NE(g_getMsg, 0u);
    hooked = true;
    while (!done) Yield();
    EXPECT_TRUE(UnhookWindowsHookEx(g_getMsg));
    EXPECT_FALSE(UnhookWindowsHookEx(g_getMsg));
  });
  spawn("App", [&] {
    while (!hooked) Yield();
    HWND w = PlainWindow();
    PostMessage(w, WM_USER + 1, 1, 0);
    PostMessage(w, WM_USER + 3, 3, 0);
    MSG m;
    for (int i = 0; i < 2; ++i) {
      GetMessage(&m, 0, 0, 0);
      DispatchMessage(&m);
    }
    SendMessage(w, WM_USER + 2, 21, 0);
    done = true;
  });
  run();
  EXPECT_EQ(Trace(), (Strings{"App:0/1", "App:1027/3", "App:1026/42"}));
}

// WH_HARDWARE: X never arrives, Q arrives as W.
LRESULT HardwareHook(int code, WPARAM, LPARAM lParam) {
  auto* hw = static_cast<HARDWAREHOOKSTRUCT*>(
      HostPtrOf(static_cast<FARPTR>(lParam), sizeof(HARDWAREHOOKSTRUCT)));
  Trace().push_back("hw:" + std::to_string(hw->wMessage) + "/" + std::to_string(hw->wParam) + "/" +
                    std::to_string(LOWORD(static_cast<DWORD>(hw->lParam))));
  if (hw->wParam == 'X') return 1;
  if (hw->wParam == 'Q') hw->wParam = 'W';
  return 0;
}

TEST_F(HookTest, HardwareHook_DropsOneEventAndRewritesAnother) {
  spawn("App", [&] {
    HHOOK h = SetWindowsHookEx(WH_HARDWARE, HardwareHook, 0, GetCurrentTask());
    HWND w = PlainWindow();
    SetFocus(w);
    InjectKey('X', 0x2D, true);
    InjectKey('Q', 0x10, true);
    InjectKey('Q', 0x10, false);
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    // The dropped press never made the key down.
    EXPECT_EQ(GetAsyncKeyState('X'), 0);
    EXPECT_EQ(GetKeyState('W') & 0x8000, 0);
    UnhookWindowsHookEx(h);
  });
  run();
  // Key data: the scan code, 0x8000 for a release.
  EXPECT_EQ(Trace(), (Strings{"hw:256/88/45", "hw:256/81/16", "hw:257/81/32784", "App:256/87",
                              "App:257/87"}));
}

// WH_HARDWARE on the mouse: every motion lands ten pixels further right.
LRESULT ShiftMouse(int, WPARAM, LPARAM lParam) {
  auto* hw = static_cast<HARDWAREHOOKSTRUCT*>(
      HostPtrOf(static_cast<FARPTR>(lParam), sizeof(HARDWAREHOOKSTRUCT)));
  DWORD pos = static_cast<DWORD>(hw->lParam);
  if (hw->wMessage == WM_MOUSEMOVE) hw->lParam = MAKELONG(LOWORD(pos) + 10, HIWORD(pos));
  return 0;
}

TEST_F(HookTest, HardwareHook_RewritesAMousePosition) {
  spawn("App", [&] {
    HHOOK h = SetWindowsHookEx(WH_HARDWARE, ShiftMouse, 0, 0);
    PlainWindow();
    pcv::user::InjectMouse(5, 7, 0);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(m.pt.x, 15);
    EXPECT_EQ(m.pt.y, 7);
    EXPECT_EQ(LOWORD(static_cast<DWORD>(m.lParam)), 15);  // client coordinates of the window at 0,0
    UnhookWindowsHookEx(h);
  });
  run();
}

// The event hook sees every event first; here it drops button events.
bool EventHook(UINT msg, WORD vkWord, WORD keyData) {
  POINT pt;
  GetCursorPos(&pt);
  Trace().push_back("ev:" + std::to_string(msg) + "/" + std::to_string(vkWord & 0xFF) + "/" +
                    std::to_string(keyData) + "@" + std::to_string(pt.x));
  return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP;
}

TEST_F(HookTest, EventHook_SeesEveryEventFirstAndCanDrop) {
  spawn("App", [&] {
    HWND w = PlainWindow();
    SetFocus(w);
    EXPECT_EQ(pcv::user::SetEventHook(EventHook), nullptr);
    EXPECT_EQ(pcv::user::CurrentEventHook(), EventHook);
    InjectKey(VK_RIGHT, 0x4D, true, true);
    InjectMouse(5, 6, MK_LBUTTON);
    InjectMouse(5, 6, 0);
    Trace().push_back("--");
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message != WM_KEYDOWN) Trace().push_back("msg:" + std::to_string(m.message));
      DispatchMessage(&m);
    }
    pcv::user::SetEventHook(nullptr);
  });
  run();
  EXPECT_EQ(Trace(), (Strings{"ev:256/39/333@0", "ev:512/0/0@5", "ev:513/0/0@5", "ev:514/0/0@5",
                              "--", "App:256/39", "msg:512", "msg:15"}));  // the window's paint comes last
}

// Two keyboard hooks: the newer runs first and passes on; the older one
// discards Escape.
HHOOK g_kb1 = 0, g_kb2 = 0;
LRESULT OlderKeyHook(int code, WPARAM vk, LPARAM lParam) {
  Trace().push_back("older:" + std::to_string(vk));
  if (vk == VK_ESCAPE) return 1;
  return CallNextHookEx(g_kb1, code, vk, lParam);
}
LRESULT NewerKeyHook(int code, WPARAM vk, LPARAM lParam) {
  Trace().push_back("newer:" + std::to_string(vk) + (code == HC_NOREMOVE ? " peek" : ""));
  return CallNextHookEx(g_kb2, code, vk, lParam);
}

TEST_F(HookTest, KeyboardHooks_ChainAndDiscard) {
  spawn("App", [&] {
    HWND w = PlainWindow();
    SetFocus(w);
    g_kb1 = SetWindowsHookEx(WH_KEYBOARD, OlderKeyHook, 0, GetCurrentTask());
    g_kb2 = SetWindowsHookEx(WH_KEYBOARD, NewerKeyHook, 0, GetCurrentTask());
    InjectKey(VK_ESCAPE, 0x01, true);
    InjectKey('A', 0x1E, true);
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));  // Escape is gone already
    EXPECT_EQ(m.wParam, 'A');
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  });
  run();
  EXPECT_EQ(Trace(), (Strings{"newer:27 peek", "older:27", "newer:65 peek", "older:65", "newer:65",
                              "older:65", "App:256/65"}));
}

LRESULT FilterHook(int code, WPARAM, LPARAM lParam) {
  auto* m = static_cast<MSG*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(MSG)));
  Trace().push_back("filter:" + std::to_string(code) + "/" + std::to_string(m->message));
  return m->message == WM_USER ? 1 : 0;
}
LRESULT SysFilterHook(int code, WPARAM, LPARAM lParam) {
  auto* m = static_cast<MSG*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(MSG)));
  Trace().push_back("sysfilter:" + std::to_string(code) + "/" + std::to_string(m->message));
  return 0;
}

TEST_F(HookTest, CallMsgFilter_SystemFilterFirstThenTheTasks) {
  spawn("App", [&] {
    HHOOK f = SetWindowsHookEx(WH_MSGFILTER, FilterHook, 0, GetCurrentTask());
    HHOOK s = SetWindowsHookEx(WH_SYSMSGFILTER, SysFilterHook, 0, GetCurrentTask());
    MSG m{};
    m.message = WM_USER;
    EXPECT_TRUE(CallMsgFilter(&m, MSGF_MENU));
    m.message = WM_USER + 1;
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_DIALOGBOX));
    UnhookWindowsHookEx(f);
    UnhookWindowsHookEx(s);
    EXPECT_FALSE(CallMsgFilter(&m, MSGF_MENU));
  });
  run();
  EXPECT_EQ(Trace(),
            (Strings{"sysfilter:2/1024", "filter:2/1024", "sysfilter:0/1025", "filter:0/1025"}));
}

TEST_F(HookTest, TaskHooks_OnlyTheirTaskAndGoneWithIt) {
  bool done = false;
  HTASK other = spawn("Other", [&] {
    PlainWindow();
    MSG m;
    // The other task's window activation is sent here while it peeks.
    while (!done) PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  });
  spawn("Setter", [&] {
    // A task hook on the other task's messages; a bad task is refused.
    EXPECT_EQ(SetWindowsHookEx(WH_GETMESSAGE, GetMsgHook, 0, 0x7777), 0u);
    g_getMsg = SetWindowsHookEx(WH_GETMESSAGE, GetMsgHook, 0, other);
    HWND mine = PlainWindow();
    PostMessage(mine, WM_USER + 1, 5, 0);
    MSG m;
    GetMessage(&m, 0, 0, 0);
    EXPECT_EQ(m.message, WM_USER + 1);  // not this task's hook
    done = true;
  });
  run();
  spawn("Later", [&] {
    HWND w = PlainWindow();
    PostMessage(w, WM_USER + 1, 6, 0);
    MSG m;
    GetMessage(&m, 0, 0, 0);
    EXPECT_EQ(m.message, WM_USER + 1);
  });
  run();
}

// A system WM_CALLWNDPROC hook that tells a third task, by a send of its
// own, about every WM_USER+5 the hooked windows get.
HWND g_server = 0;
LRESULT ForwardHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* c = static_cast<CWPSTRUCT*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(CWPSTRUCT)));
  if (c->message == WM_USER + 5) SendMessage(g_server, WM_USER + 9, c->wParam, 0);
  return 0;
}

TEST_F(HookTest, CallWndProcHook_SendsToAThirdTaskFromInsideTheHook) {
  bool up = false, done = false;
  HWND target = 0;
  spawn("Server", [&] {
    g_server = PlainWindow();
    SetWindowsHookEx(WH_CALLWNDPROC, ForwardHook, 0, 0);
    up = true;
    MSG m;
    while (!done) {
      if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
  });
  spawn("Receiver", [&] {
    while (!up) Yield();
    target = PlainWindow();
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
  });
  spawn("Sender", [&] {
    while (!target) Yield();
    LockCurrentTask(TRUE);  // a locked sender still gets its answer
    SendMessage(target, WM_USER + 5, 11, 0);
    LockCurrentTask(FALSE);
    PostMessage(target, WM_QUIT, 0, 0);
    done = true;
  });
  run();
  Strings mine;
  for (auto& t : Trace()) {
    if (t.find("/11") != std::string::npos) mine.push_back(t);
  }
  EXPECT_EQ(mine, (Strings{"Server:1033/11", "Receiver:1029/11"}));
}

}  // namespace
