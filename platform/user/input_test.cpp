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
using pcv::user::testing::Name;
using pcv::user::testing::RegisterProc;
using pcv::user::testing::Trace;
using Strings = std::vector<std::string>;

using InputTest = pcv::user::testing::UserTest;

std::string Text(HWND h) {
  char t[16] = "";
  GetWindowText(h, t, sizeof t);
  return t;
}

// Windows whose text says how they answer WM_NCHITTEST ("T..." transparent)
// and WM_SETCURSOR ("S..." takes it); the rest is recorded.
LRESULT InputProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  std::string t = m == WM_GETTEXT || m == WM_GETTEXTLENGTH || m == WM_NCCREATE ? "" : Text(h);
  switch (m) {
    case WM_NCHITTEST:
      if (!t.empty() && t[0] == 'T') return HTTRANSPARENT;
      break;
    case WM_SETCURSOR:
      Trace().push_back(t + ":SETCURSOR(" + Text(static_cast<HWND>(w)) + "," +
                        std::to_string(static_cast<INT>(LOWORD(static_cast<DWORD>(l)))) + ")");
      if (!t.empty() && t[0] == 'S') return TRUE;
      break;
    case WM_ACTIVATEAPP:
      Trace().push_back(t + ":ACTIVATEAPP(" + std::to_string(w) + ")");
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATE:
      Trace().push_back(t + ":" + Name(m) + "(" +
                        (m == WM_ACTIVATE ? std::to_string(w) : Text(static_cast<HWND>(w))) + ")");
      break;
    default:
      if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_KEYFIRST && m <= WM_KEYLAST)) {
        Trace().push_back(t + ":" + std::to_string(m) + "(" + std::to_string(w) + "," +
                          std::to_string(static_cast<INT>(LOWORD(static_cast<DWORD>(l)))) + "," +
                          std::to_string(static_cast<INT>(HIWORD(static_cast<DWORD>(l)))) + ")");
      }
      break;
  }
  return DefWindowProc(h, m, w, l);
}

HWND Make(const char* text, DWORD style, int x, int y, int cx, int cy, HWND parent = 0,
          UINT classStyle = 0) {
  const char* cls = classStyle ? "INPUTDBL" : "INPUT";
  RegisterProc(cls, InputProc, classStyle);
  return CreateWindow(cls, text, style | WS_VISIBLE, x, y, cx, cy, parent, 0, 0, nullptr);
}

void Pump() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

TEST_F(InputTest, HitTest_TransparentHiddenAndDisabledChildren) {
  spawn("T", [&] {
    HWND p = Make("P", WS_POPUP, 0, 0, 200, 200);
    HWND below = Make("B", WS_CHILD, 0, 0, 100, 100, p);
    HWND glass = Make("Tglass", WS_CHILD, 0, 0, 100, 100, p);  // on top of B
    HWND hidden = Make("H", WS_CHILD, 100, 0, 100, 100, p);
    ShowWindow(hidden, SW_HIDE);
    HWND off = Make("D", WS_CHILD | WS_DISABLED, 100, 0, 100, 100, p);
    EXPECT_EQ(GetWindow(p, GW_CHILD), off);
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), below);
    EXPECT_EQ(WindowFromPoint(POINT{150, 50}), p);
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), p);
    EXPECT_EQ(WindowFromPoint(POINT{300, 300}), GetDesktopWindow());
    // ChildWindowFromPoint counts hidden and disabled windows.
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{150, 50}), off);
    EXPECT_EQ(ChildWindowFromPoint(p, POINT{50, 50}), glass);
    Trace().clear();
    InjectMouse(50, 60, 0);
    Pump();
    InjectMouse(150, 60, MK_LBUTTON);
    Pump();
  });
  run();
  // The transparent window passes the point to B below it; the hidden and
  // the disabled child leave it to the parent.  A child's WM_SETCURSOR goes
  // to its parent first.
  EXPECT_EQ(Trace(),
            (Strings{"B:SETCURSOR(B,1)", "P:SETCURSOR(B,1)", "B:512(0,50,60)", "P:SETCURSOR(P,1)",
                     "P:SETCURSOR(P,1)", "P:512(0,150,60)", "P:513(1,150,60)"}));
}

TEST_F(InputTest, SetCursor_ParentAnswersForItsChild) {
  spawn("T", [&] {
    HWND p = Make("Sparent", WS_POPUP, 0, 0, 200, 200);
    Make("kid", WS_CHILD, 10, 10, 50, 50, p);
    Trace().clear();
    SetCursorPos(20, 20);  // a move made by the program still reaches the windows
    Pump();
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 20);
  });
  run();
  // The parent took it: the child's own DefWindowProc went no further.
  EXPECT_EQ(Trace(),
            (Strings{"kid:SETCURSOR(kid,1)", "Sparent:SETCURSOR(kid,1)", "kid:512(0,10,10)"}));
}

TEST_F(InputTest, Focus_ActivationAndFocusMessages) {
  spawn("T", [&] {
    HWND a = Make("A", WS_POPUP, 0, 0, 100, 100);
    HWND b = Make("B", WS_POPUP, 100, 0, 100, 100);
    HWND edit = Make("E", WS_CHILD, 0, 0, 10, 10, a);
    EXPECT_EQ(GetActiveWindow(), b);  // shown last
    EXPECT_EQ(GetFocus(), b);
    Trace().clear();
    EXPECT_EQ(SetFocus(edit), b);
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), a);  // activation raises it
    Trace().push_back("--");
    SetActiveWindow(b);
    EXPECT_EQ(GetFocus(), b);
    Trace().push_back("--");
    DestroyWindow(b);  // the next window becomes active
    EXPECT_EQ(GetActiveWindow(), a);
  });
  run();
  EXPECT_EQ(Trace(),
            (Strings{"B:ACTIVATE(0)", "B:KILLFOCUS()", "A:ACTIVATE(1)", "A:SETFOCUS()",
                     "A:KILLFOCUS(E)", "E:SETFOCUS(A)", "--", "A:ACTIVATE(0)", "E:KILLFOCUS()",
                     "B:ACTIVATE(1)", "B:SETFOCUS()", "--", "A:ACTIVATE(1)", "A:SETFOCUS()"}));
}

TEST_F(InputTest, ActivateApp_ToEveryTopLevelWindowOfBothTasks) {
  HWND y = 0;
  bool ready = false, done = false;
  spawn("X", [&] {
    Make("X1", WS_POPUP, 0, 0, 10, 10);
    Make("X2", WS_POPUP, 0, 0, 10, 10);
    ready = true;
    MSG m;
    while (!done) PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  });
  spawn("Y", [&] {
    while (!ready) Yield();
    Trace().clear();
    y = Make("Y", WS_POPUP, 0, 0, 10, 10);  // shown: it becomes active
    EXPECT_EQ(GetActiveWindow(), y);
    done = true;
  });
  run();
  Strings apps;
  for (auto& t : Trace()) {
    if (t.find("ACTIVATEAPP") != std::string::npos) apps.push_back(t);
  }
  // (When Y ends, X takes the activation back: what of that X still sees
  // depends on which of the two ends first.)
  ASSERT_GE(apps.size(), 3u);
  apps.resize(3);
  EXPECT_EQ(apps, (Strings{"X2:ACTIVATEAPP(0)", "X1:ACTIVATEAPP(0)", "Y:ACTIVATEAPP(1)"}));
}

TEST_F(InputTest, Keys_GoToFocusOrAsSystemKeysToActiveWindow) {
  spawn("T", [&] {
    HWND a = Make("A", WS_POPUP, 0, 0, 100, 100);
    Trace().clear();
    InjectKey(VK_MENU, 0x38, true);
    InjectKey('F', 0x21, true);
    InjectKey('F', 0x21, false);
    InjectKey(VK_MENU, 0x38, false);
    InjectKey(VK_RETURN, 0x1C, true, true);  // keypad Enter: extended
    Pump();
    SetFocus(0);
    InjectKey('G', 0x22, true);
    Pump();
    EXPECT_EQ(GetActiveWindow(), a);
  });
  run();
  // lParam high word: scan code, bit 8 extended, bit 13 Alt, bit 14 the
  // previous state, bit 15 a release.  Without a focus window the keys go to
  // the active window as system keys.
  EXPECT_EQ(Trace(),
            (Strings{"A:260(18,1,8248)", "A:260(70,1,8225)", "A:262(102,1,8225)",
                     "A:261(70,1,-8159)", "A:261(18,1,-16328)", "A:256(13,1,284)",
                     "A:258(13,1,284)", "A:KILLFOCUS()", "A:260(71,1,34)", "A:262(103,1,34)"}));
}

TEST_F(InputTest, KeyState_FollowsMessagesAsyncFollowsHardware) {
  spawn("T", [&] {
    Make("A", WS_POPUP, 0, 0, 100, 100);
    InjectKey(VK_SHIFT, 0x2A, true);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);  // not read yet
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 1, 0);  // "pressed since" is gone once asked
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 1, 1);  // toggled by the press
    InjectKey(VK_SHIFT, 0x2A, false);
    PeekMessage(&m, 0, 0, 0, PM_REMOVE);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 1);
    BYTE state[256] = {};
    state[VK_CAPITAL] = 0x01;
    SetKeyboardState(state);
    BYTE back[256];
    GetKeyboardState(back);
    EXPECT_EQ(back[VK_CAPITAL], 0x01);
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
  });
  run();
}

TEST_F(InputTest, CaptureAndClip_MouseGoesToCaptureWithinTheClip) {
  spawn("T", [&] {
    HWND a = Make("A", WS_POPUP, 100, 100, 50, 50);
    Make("B", WS_POPUP, 0, 0, 50, 50);
    Trace().clear();
    EXPECT_EQ(SetCapture(a), 0);
    InjectMouse(10, 20, MK_RBUTTON);
    Pump();
    ReleaseCapture();
    RECT clip{0, 0, 40, 30};
    ClipCursor(&clip);
    InjectMouse(300, 300, 0);
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 39);
    EXPECT_EQ(pt.y, 29);
    ClipCursor(nullptr);
    InjectMouse(300, 300, 0);
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 300);
    Pump();
  });
  run();
  // Captured: no WM_SETCURSOR, client coordinates relative to the capture.
  EXPECT_EQ(Trace(), (Strings{"A:512(0,-90,-80)", "A:516(2,-90,-80)", "B:SETCURSOR(B,1)",
                              "B:SETCURSOR(B,1)", "B:512(2,39,29)", "B:517(0,39,29)"}));
}

TEST_F(InputTest, DoubleClick_OnlyForClassesThatAskForIt) {
  spawn("T", [&] {
    Make("D", WS_POPUP, 0, 0, 50, 50, 0, CS_DBLCLKS);
    Make("N", WS_POPUP, 100, 0, 50, 50);
    Trace().clear();
    for (int x : {10, 110}) {
      InjectMouse(x, 10, MK_LBUTTON);
      InjectMouse(x, 10, 0);
      InjectMouse(x, 10, MK_LBUTTON);
      InjectMouse(x, 10, 0);
    }
    MSG m;
    while (PeekMessage(&m, 0, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_REMOVE)) DispatchMessage(&m);
  });
  run();
  Strings buttons;
  for (auto& t : Trace()) {
    if (t.find(":51") != std::string::npos) buttons.push_back(t);
  }
  EXPECT_EQ(buttons,
            (Strings{"D:513(1,10,10)", "D:514(0,10,10)", "D:515(1,10,10)", "D:514(0,10,10)",
                     "N:513(1,10,10)", "N:514(0,10,10)", "N:513(1,10,10)", "N:514(0,10,10)"}));
}

struct AsciiCase {
  BYTE vk;
  bool shift, ctrl, caps, numLock;
  int expected;
};

TEST_F(InputTest, ToAscii_UsLayout) {
  const AsciiCase cases[] = {
      {'A',            false, false, false, false, 'a' },
      {'A',            true,  false, false, false, 'A' },
      {'A',            false, false, true,  false, 'A' },
      {'A',            true,  false, true,  false, 'a' },
      {'A',            false, true,  false, false, 1   },
      {'1',            true,  false, false, false, '!' },
      {'0',            true,  false, false, false, ')' },
      {0xBA,           false, false, false, false, ';' },
      {0xDE,           true,  false, false, false, '"' },
      {0xDB,           false, true,  false, false, 0x1B},
      {VK_RETURN,      false, false, false, false, 13  },
      {VK_RETURN,      false, true,  false, false, 10  },
      {VK_BACK,        false, false, false, false, 8   },
      {VK_NUMPAD0 + 7, false, false, false, true,  '7' },
      {VK_NUMPAD0 + 7, false, false, false, false, 0   },
      {VK_F4,          false, false, false, false, 0   },
      {VK_SHIFT,       true,  false, false, false, 0   },
      {VK_SPACE,       false, true,  false, false, ' ' },
  };
  spawn("T", [&] {
    for (const AsciiCase& c : cases) {
      BYTE ks[256] = {};
      if (c.shift) ks[VK_SHIFT] = 0x80;
      if (c.ctrl) ks[VK_CONTROL] = 0x80;
      if (c.caps) ks[VK_CAPITAL] = 0x01;
      if (c.numLock) ks[VK_NUMLOCK] = 0x01;
      DWORD out = 0xFFFF;
      int n = ToAscii(c.vk, 0x10, ks, &out, 0);
      EXPECT_EQ(n, c.expected ? 1 : 0) << "vk " << int(c.vk);
      if (c.expected) {
        EXPECT_EQ(out & 0xFF, static_cast<DWORD>(c.expected)) << "vk " << int(c.vk);
      }
      // A release gives nothing.
      EXPECT_EQ(ToAscii(c.vk, 0x8010, ks, &out, 0), 0);
    }
  });
  run();
}

}  // namespace
