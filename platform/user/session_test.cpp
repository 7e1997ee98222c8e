// Message boxes, beeps, ExitWindows, accelerators and DDE between tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/paint.h"
#include "platform/user/test_windows.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;
using pcv::user::testing::RegisterProc;
using pcv::user::testing::Trace;
using Strings = std::vector<std::string>;

using SessionTest = pcv::user::testing::UserTest;

TEST_F(SessionTest, MessageBox_ScriptedByTextOrTitleElseTheDefault) {
  pcv::user::ScriptMessageBox("Save changes?", IDNO, 1);
  pcv::user::ScriptMessageBox("pc-vosta ui", IDCANCEL);
  pcv::user::ScriptMessageBox("Odd", IDYES);  // not a button of an OK box
  spawn("T", [&] {
    EXPECT_EQ(MessageBox(0, "Save changes?", "Editor", MB_YESNOCANCEL), IDNO);
    // Used up: the default button answers now.
    EXPECT_EQ(MessageBox(0, "Save changes?", "Editor", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBox(0, "Save changes?", "Editor", MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(MessageBox(0, "Quit?", "PC-Vosta UI", MB_OKCANCEL | MB_TASKMODAL), IDCANCEL);
    EXPECT_EQ(MessageBox(0, "Odd", nullptr, MB_OK), IDOK);
    EXPECT_EQ(MessageBox(0, "Retry?", "x", MB_RETRYCANCEL | MB_DEFBUTTON3), IDCANCEL);
    MessageBeep(MB_ICONEXCLAMATION);
  });
  run();
  const auto& log = pcv::user::MessageBoxLog();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_TRUE(log[0].scripted);
  EXPECT_FALSE(log[1].scripted);
  EXPECT_EQ(log[3].caption, "PC-Vosta UI");
  EXPECT_EQ(log[4].caption, "Error");  // no caption given
  EXPECT_FALSE(log[4].scripted);
  EXPECT_EQ(pcv::user::BeepLog(), (std::vector<UINT>{MB_ICONEXCLAMATION}));
  bool reported = false;
  for (auto& r : pc().reports())
    reported = reported || r.find("answer 6 is not a button") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(SessionTest, MessageBox_ScriptedUserHandler) {
  pcv::user::SetMessageBoxHandler([](const pcv::user::MessageBoxRecord& r) {
    return r.text.find("delete") != std::string::npos ? IDYES : 0;
  });
  spawn("T", [&] {
    EXPECT_EQ(MessageBox(0, "Really delete it?", "Files", MB_YESNO | MB_DEFBUTTON2), IDYES);
    EXPECT_EQ(MessageBox(0, "Keep it?", "Files", MB_YESNO | MB_DEFBUTTON2), IDNO);
  });
  run();
}

// Session end: a window whose text is "refuse" says no.
LRESULT SessionProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  char t[16] = "";
  if (m == WM_QUERYENDSESSION || m == WM_ENDSESSION) {
    GetWindowText(h, t, sizeof t);
    Trace().push_back(std::string(t) + (m == WM_QUERYENDSESSION ? ":query" : ":end=") +
                      (m == WM_ENDSESSION ? std::to_string(w) : ""));
    if (m == WM_QUERYENDSESSION) return std::strcmp(t, "refuse") != 0;
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

HWND SessionWindow(const char* text) {
  RegisterProc("SESSION", SessionProc);
  return CreateWindow("SESSION", text, WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

void PumpUntilQuit() {
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
}

TEST_F(SessionTest, ExitWindows_ARefusalCancels) {
  HWND refuser = 0;
  bool ready = false;
  HTASK other = spawn("Other", [&] {
    refuser = SessionWindow("refuse");
    ready = true;
    PumpUntilQuit();
  });
  spawn("Asker", [&] {
    SessionWindow("yes");
    while (!ready) Yield();
    EXPECT_FALSE(ExitWindows(0, 0));
    EXPECT_FALSE(pcv::user::SessionEnded());
    // Without the refuser the session ends, and the caller does not return.
    SendMessage(refuser, WM_CLOSE, 0, 0);
    EXPECT_TRUE(ExitWindows(EW_RESTARTWINDOWS, 0));
    ADD_FAILURE() << "ExitWindows came back";
  });
  run();
  EXPECT_TRUE(pcv::user::SessionEnded());
  EXPECT_EQ(pcv::user::SessionEndCode(), EW_RESTARTWINDOWS);
  // The PC stopped with the other program still in its loop: let it end.
  EXPECT_TRUE(PostAppMessage(other, WM_QUIT, 0, 0));
  run();
  // "yes" is on top and agrees; the refusal tells it the end is off.  The
  // second round, without the refuser, ends the session.
  EXPECT_EQ(Trace(), (Strings{"yes:query", "refuse:query", "yes:end=0", "yes:query", "yes:end=1"}));
}

// --- Accelerators ---

LRESULT CommandProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND || m == WM_SYSCOMMAND) {
    Trace().push_back(std::to_string(m) + ":" + std::to_string(w) + "/" +
                      std::to_string(HIWORD(static_cast<DWORD>(l))));
    return 0;
  }
  if (m == WM_MDIGETACTIVE) return static_cast<LRESULT>(GetWindow(h, GW_CHILD));
  return DefWindowProc(h, m, w, l);
}

TEST_F(SessionTest, TranslateAccelerator_VirtualAndCharacterKeys) {
  spawn("T", [&] {
    RegisterProc("CMD", CommandProc);
    HWND w = CreateWindow("CMD", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0, nullptr);
    UpdateWindow(w);  // painted before the loops below, which dispatch nothing
    const ACCEL table[] = {
        {FVIRTKEY,            VK_F1, 1501},
        {FVIRTKEY | FCONTROL, 'S',   1502},
        {0,                   'q',   1503},
        {FALT,                'x',   1504}
    };
    HACCEL acc = pcv::user::CreateAcceleratorTable(table, 4);
    ASSERT_NE(acc, 0);
    auto* raw = static_cast<const BYTE*>(GlobalLock(acc));
    EXPECT_EQ(raw[15] & FLASTENTRY, FLASTENTRY);  // the last of four 5-byte entries
    EXPECT_EQ(raw[1] | (raw[2] << 8), VK_F1);
    GlobalUnlock(acc);
    auto press = [&](BYTE vk, BYTE scan) {
      pcv::user::InjectKey(vk, scan, true);
      MSG m;
      int hits = 0;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        if (TranslateAccelerator(w, acc, &m)) {
          ++hits;
          continue;
        }
        TranslateMessage(&m);
      }
      pcv::user::InjectKey(vk, scan, false);
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) TranslateAccelerator(w, acc, &m);
      return hits;
    };
    EXPECT_EQ(press(VK_F1, 0x3B), 1);
    EXPECT_EQ(press('S', 0x1F), 0);  // without Ctrl
    pcv::user::InjectKey(VK_CONTROL, 0x1D, true);
    EXPECT_EQ(press('S', 0x1F), 1);
    EXPECT_EQ(press(VK_F1, 0x3B), 0);  // Ctrl+F1 is not F1
    pcv::user::InjectKey(VK_CONTROL, 0x1D, false);
    EXPECT_EQ(press('Q', 0x10), 1);  // the character 'q'
    pcv::user::InjectKey(VK_MENU, 0x38, true);
    EXPECT_EQ(press('X', 0x2D), 1);  // Alt+x as WM_SYSCHAR
    pcv::user::InjectKey(VK_MENU, 0x38, false);
    MSG none{};
    EXPECT_EQ(TranslateAccelerator(w, 0, &none), 0);
  });
  run();
  EXPECT_EQ(Trace(), (Strings{"273:1501/1", "273:1502/1", "273:1503/1", "273:1504/1"}));
}

TEST_F(SessionTest, TranslateMDISysAccel_CtrlF4ClosesTheActiveChild) {
  spawn("T", [&] {
    RegisterProc("CMD", CommandProc);
    HWND frame = CreateWindow("CMD", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
    HWND client =
        CreateWindow("CMD", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, frame, 0, 0, nullptr);
    CreateWindow("CMD", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, client, 0, 0, nullptr);
    UpdateWindow(frame);  // painted, children too, before a loop that dispatches nothing
    SetFocus(client);
    pcv::user::InjectKey(VK_CONTROL, 0x1D, true);
    pcv::user::InjectKey(VK_F4, 0x3E, true);
    MSG m;
    int taken = 0;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) taken += TranslateMDISysAccel(client, &m);
    EXPECT_EQ(taken, 1);
  });
  run();
  EXPECT_EQ(Trace(), (Strings{"274:61536/0"}));
}

// --- DDE ---
//
// A server answers a broadcast WM_DDE_INITIATE for its application and
// topic by sending WM_DDE_ACK, then runs WM_DDE_EXECUTE commands posted to
// it in GMEM_DDESHARE blocks and hands each block back in its WM_DDE_ACK.

std::string AtomName(ATOM a) {
  char buf[64] = "";
  GlobalGetAtomName(a, buf, sizeof buf);
  return buf;
}

LRESULT DdeServer(HWND h, UINT m, WPARAM w, LPARAM l) {
  DWORD lp = static_cast<DWORD>(l);
  switch (m) {
    case WM_DDE_INITIATE:
      if (AtomName(LOWORD(lp)) == "PROGMAN") {
        ATOM app = GlobalAddAtom("PROGMAN");
        ATOM topic = GlobalAddAtom("PROGMAN");
        SendMessage(static_cast<HWND>(w), WM_DDE_ACK, h, MAKELONG(app, topic));
      }
      return 0;
    case WM_DDE_EXECUTE: {
      HGLOBAL cmds = HIWORD(lp);
      const char* text = static_cast<const char*>(GlobalLock(cmds));
      Trace().push_back(std::string("server:") + (text ? text : "?"));
      GlobalUnlock(cmds);
      PostMessage(static_cast<HWND>(w), WM_DDE_ACK, h, MAKELONG(0x8000, cmds));
      return 0;
    }
    case WM_DDE_TERMINATE:
      PostMessage(static_cast<HWND>(w), WM_DDE_TERMINATE, h, 0);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(h, m, w, l);
  }
}

HWND g_server = 0;
LRESULT DdeClient(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DDE_ACK && !g_server) {
    DWORD lp = static_cast<DWORD>(l);
    Trace().push_back("client: ack from " + AtomName(LOWORD(lp)) + "/" + AtomName(HIWORD(lp)));
    g_server = static_cast<HWND>(w);
    GlobalDeleteAtom(LOWORD(lp));
    GlobalDeleteAtom(HIWORD(lp));
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(SessionTest, Dde_BroadcastInitiateExecuteAndTerminate) {
  g_server = 0;
  bool serving = false;
  spawn("Progman", [&] {
    RegisterProc("PROGMAN", DdeServer);
    CreateWindow("PROGMAN", "Program Manager", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    serving = true;
    PumpUntilQuit();
  });
  spawn("Client", [&] {
    while (!serving) Yield();
    RegisterProc("DDECLIENT", DdeClient);
    HWND me = CreateWindow("DDECLIENT", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ATOM app = GlobalAddAtom("PROGMAN");
    SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, me, MAKELONG(app, app));
    GlobalDeleteAtom(app);
    ASSERT_NE(g_server, 0);
    EXPECT_EQ(g_server, FindWindow("PROGMAN", nullptr));
    const char cmd[] = "[CreateGroup(PC-Vosta)]";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof cmd);
    std::memcpy(GlobalLock(block), cmd, sizeof cmd);
    GlobalUnlock(block);
    ASSERT_TRUE(PostMessage(g_server, WM_DDE_EXECUTE, me, MAKELONG(0, block)));
    MSG m;
    // The acknowledgement hands the block back: the client frees it.
    ASSERT_TRUE(GetMessage(&m, 0, WM_DDE_FIRST, WM_DDE_LAST));
    EXPECT_EQ(m.message, WM_DDE_ACK);
    DWORD lp = static_cast<DWORD>(m.lParam);
    EXPECT_EQ(LOWORD(lp), 0x8000);  // fAck
    EXPECT_EQ(HIWORD(lp), block);
    EXPECT_EQ(GlobalFree(block), 0);
    PostMessage(g_server, WM_DDE_TERMINATE, me, 0);
    ASSERT_TRUE(GetMessage(&m, 0, WM_DDE_TERMINATE, WM_DDE_TERMINATE));
    EXPECT_EQ(static_cast<HWND>(m.wParam), g_server);
  });
  run();
  EXPECT_EQ(Trace(),
            (Strings{"client: ack from PROGMAN/PROGMAN", "server:[CreateGroup(PC-Vosta)]"}));
}


// A broadcast reaches every top-level window of every task, hidden and
// disabled ones too, but no child; each server answers with a send of its
// own while the broadcast waits, and the client's handler of that answer
// sends back into the server, three sends deep across three tasks.
constexpr UINT kHello = WM_USER + 7, kAnswer = WM_USER + 8, kQuery = WM_USER + 9;
HWND g_caller = 0;
LRESULT BroadcastServer(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != kHello && m != kQuery) return DefWindowProc(h, m, w, l);
  char name[16] = "";
  GetWindowText(h, name, sizeof name);
  if (m == kHello) {
    Trace().push_back(std::string(name) + ":hello");
    const LRESULT r = SendMessage(static_cast<HWND>(w), kAnswer, h, 0);
    Trace().push_back(std::string(name) + ":answered " + std::to_string(r));
    return 0;
  }
  return static_cast<LRESULT>(std::strlen(name));  // kQuery
}
LRESULT BroadcastClient(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == kAnswer) {
    const LRESULT len = SendMessage(static_cast<HWND>(w), kQuery, 0, 0);
    Trace().push_back("client:answer of length " + std::to_string(len));
    return len * 10;
  }
  if (m == kHello) {
    Trace().push_back("client:hello");
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(SessionTest, SendMessageBroadcast_EveryTaskNestedRepliesInside) {
  int ready = 0;
  bool done = false;
  auto server = [&](const char* name, DWORD style) {
    spawn(name, [&, name, style] {
      RegisterProc("BSERVER", BroadcastServer);
      HWND top = CreateWindow("BSERVER", name, WS_POPUP | style, 0, 0, 10, 10, 0, 0, 0, nullptr);
      CreateWindow("BSERVER", "child", WS_CHILD, 0, 0, 5, 5, top, 0, 0, nullptr);
      if (style & WS_DISABLED) EnableWindow(top, FALSE);
      ++ready;
      MSG m;
      while (!done && GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
    });
  };
  server("one", WS_VISIBLE);
  server("three", WS_DISABLED);
  spawn("client", [&] {
    while (ready < 2) Yield();
    RegisterProc("BCLIENT", BroadcastClient);
    g_caller = CreateWindow("BCLIENT", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    SendMessage(HWND_BROADCAST, kHello, g_caller, 0);
    Trace().push_back("client:broadcast done");
    done = true;
    PostMessage(HWND_BROADCAST, WM_NULL, 0, 0);  // wakes the servers
  });
  run();
  // Top of the z-order first: the client's own window, then the servers
  // made before it.
  EXPECT_EQ(Trace(), (Strings{"client:hello", "three:hello", "client:answer of length 5", "three:answered 50",
                              "one:hello", "client:answer of length 3", "one:answered 30",
                              "client:broadcast done"}));
}

}  // namespace
