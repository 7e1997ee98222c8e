#include "xhost/vosta16/event_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/user/user.h"
#include "xhost/vosta16/test_fixture.h"

namespace pcv::vosta16 {
namespace {

EventRecord Motion(int x, int y) {
  EventRecord r{};
  r.kind = kPointerEvent;
  r.message = kMotion;
  r.pointer.x = static_cast<int16_t>(x);
  r.pointer.y = static_cast<int16_t>(y);
  return r;
}

EventRecord Key(BYTE vk) {
  EventRecord r{};
  r.kind = kKeyEvent;
  r.message = 0x100;
  r.key.virtualKey = vk;
  return r;
}

DWORD HistoryLength(const EventQueueView& q) {
  return (q.get(kHistoryTailAt) + kQueueSlots - q.get(kHistoryHeadAt)) % kQueueSlots;
}

// The writer as a table: each row writes its events into an empty ring.
TEST(EventQueueTest, Writer_MergesMotionsAndDropsWhenFull) {
  struct Row {
    const char* what;
    std::vector<EventRecord> events;
    DWORD waiting;
    DWORD history;
  };
  std::vector<EventRecord> burst;
  for (int i = 0; i < 1000; ++i) burst.push_back(Motion(i, i / 2));
  std::vector<EventRecord> full(300, Key(0x41));
  const Row rows[] = {
      {"1000 motions unread", burst, 1, 255},
      {"motion, key, motion", {Motion(1, 1), Key(0x41), Motion(2, 2)}, 3, 2},
      {"300 keys", full, 255, 0},
  };
  for (const Row& row : rows) {
    std::vector<BYTE> block(kEventQueueBytes, 0xCC);
    EventQueueView q(block.data());
    q.reset();
    for (const EventRecord& e : row.events) q.write(e);
    EXPECT_EQ(q.waiting(), row.waiting) << row.what;
    EXPECT_EQ(HistoryLength(q), row.history) << row.what;
    EXPECT_EQ(q.get(kSizeAt), 256u);
  }
  // The merged motion holds the last position; the history the last 255.
  std::vector<BYTE> block(kEventQueueBytes);
  EventQueueView q(block.data());
  q.reset();
  for (const EventRecord& e : burst) q.write(e);
  EXPECT_EQ(+q.slot(0).pointer.x, 999);
  EXPECT_EQ(+q.slot(0).pointer.y, 499);
  const MotionEntry oldest = q.history(q.get(kHistoryHeadAt));
  EXPECT_EQ(+oldest.x, 1000 - 255);
  // A full ring keeps its lastWasMotion as it was and refuses the event.
  std::vector<BYTE> fullBlock(kEventQueueBytes);
  EventQueueView f(fullBlock.data());
  f.reset();
  for (int i = 0; i < 255; ++i) EXPECT_TRUE(f.write(Key(0x41)));
  EXPECT_FALSE(f.write(Key(0x42)));
  EXPECT_EQ(+f.lastWasMotion(), 0);
}

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProc(h, m, w, l);
}

// A PC with VOSTA16 loaded by a server task that holds the queue.
class Vosta16InputTest : public testing::Vosta16Test {
 protected:
  static constexpr UINT kWake = WM_USER + 7;

  // Runs `body` in a server task that set up the queue.
  template <class F>
  void AsServer(F body) {
    InTask([body] {
      const FARPTR far = WIN16INITEVENTHOOK(0, kWake);
      ASSERT_NE(far, 0u);
      auto* base = static_cast<BYTE*>(HostPtrOf(far, kEventQueueBytes));
      ASSERT_NE(base, nullptr);
      body(EventQueueView(base));
      WIN16RELEASEEVENTHOOK();
    });
  }

  static int Wakeups() {
    int n = 0;
    MSG m;
    while (PeekMessage(&m, 0, kWake, kWake, PM_REMOVE)) ++n;
    return n;
  }
};

TEST_F(Vosta16InputTest, EventHook_OneWakeupPerArming) {
  AsServer([](EventQueueView q) {
    user::InjectKey(0x41, 0x1E, true);
    user::InjectKey(0x41, 0x1E, false);
    user::InjectMouse(10, 20, 0);
    EXPECT_EQ(q.waiting(), 3u);
    EXPECT_EQ(Wakeups(), 1);
    user::InjectMouse(11, 21, 0);
    EXPECT_EQ(Wakeups(), 0) << "no second wake-up before WIN16ENABLEMESSAGE";
    WIN16ENABLEMESSAGE();
    user::InjectMouse(12, 22, 0);
    EXPECT_EQ(Wakeups(), 1);
    EXPECT_EQ(q.waiting(), 3u) << "the motions merged into one slot";
    const EventRecord down = q.slot(0);
    EXPECT_EQ(+down.kind, kKeyEvent);
    EXPECT_EQ(+down.message, 0x100);
    EXPECT_EQ(+down.key.virtualKey, 0x41);
    EXPECT_EQ(+down.key.keyData, 0x001E);
    EXPECT_EQ(+q.slot(2).pointer.x, 12);
    EXPECT_EQ(+q.slot(2).pointer.y, 22);
  });
}

TEST_F(Vosta16InputTest, EventHook_ButtonsAndChords) {
  AsServer([](EventQueueView q) {
    auto hook = user::CurrentEventHook();
    ASSERT_NE(hook, nullptr);
    EXPECT_FALSE(hook(WM_LBUTTONDOWN, 0, 0));
    EXPECT_FALSE(hook(WM_LBUTTONDOWN, 0, 0));  // not queued: still down
    EXPECT_FALSE(hook(WM_LBUTTONDBLCLK, 0, 0));
    EXPECT_EQ(q.waiting(), 1u);
    EXPECT_FALSE(hook(WM_LBUTTONUP, 0, 0));
    EXPECT_FALSE(hook(WM_RBUTTONDOWN, 0, 0));
    EXPECT_EQ(q.waiting(), 3u);
    EXPECT_TRUE(hook(0x5203, 0, 0)) << "a chord does not reach Windows";
    ASSERT_EQ(q.waiting(), 4u) << "only the left button was up";
    EXPECT_EQ(+q.slot(3).message, WM_LBUTTONDOWN);
    EXPECT_TRUE(hook(0x5989, 0, 0));
    ASSERT_EQ(q.waiting(), 6u);
    EXPECT_EQ(+q.slot(4).message, WM_LBUTTONUP);
    EXPECT_EQ(+q.slot(5).message, WM_RBUTTONUP);
  });
}

TEST_F(Vosta16InputTest, Keys_LockKeysAndModifiers) {
  AsServer([](EventQueueView q) {
    BYTE state[256] = {};
    state[0x14] = 0x01;  // Caps Lock on
    state[0x90] = 0x01;  // Num Lock on
    SetKeyboardState(state);
    WIN16INITLOCKKEYSTATES();
    ASSERT_EQ(q.waiting(), 4u);
    const struct {
      WORD message;
      BYTE vk;
      WORD keyData;
    } want[] = {{0x100, 0x14, 0x043A}, {0x101, 0x14, 0x043A}, {0x100, 0x90, 0x0545},
                {0x101, 0x90, 0x0545}};
    for (DWORD i = 0; i < 4; ++i) {
      EXPECT_EQ(+q.slot(i).message, want[i].message) << i;
      EXPECT_EQ(+q.slot(i).key.virtualKey, want[i].vk) << i;
      EXPECT_EQ(+q.slot(i).key.keyData, want[i].keyData) << i;
      EXPECT_EQ(+q.slot(i).key.modifiers, 0) << i;
    }
    user::InjectKey(VK_MENU, 0x38, true);
    user::InjectKey(0x73, 0x3E, true);  // F4 with Alt
    user::InjectKey(0x73, 0x3E, false);
    user::InjectKey(VK_MENU, 0x38, false);
    user::InjectKey(VK_SHIFT, 0x2A, true);
    user::InjectKey(0x41, 0x1E, true);  // A with Shift
    EXPECT_EQ(+q.slot(5).key.modifiers, 4);
    EXPECT_EQ(+q.slot(9).key.virtualKey, 0x41);
    EXPECT_EQ(+q.slot(9).key.modifiers, 0) << "only the listed keys carry modifiers";
  });
}

TEST_F(Vosta16InputTest, Hooks_GrabsRedrawAndLowerItem) {
  WNDCLASS wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "V16PLAIN";
  static std::vector<LPARAM> redraws;
  static int forwarded;
  static HTASK lockedDuring;
  redraws.clear();
  forwarded = 0;
  AsServer([&wc](EventQueueView) {
    RegisterClass(&wc);
    static WNDPROC serverProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_USER + 9) ++forwarded, lockedDuring = IsTaskLocked();
      return DefWindowProc(h, m, w, l);
    };
    WNDCLASS sc{};
    sc.lpfnWndProc = serverProc;
    sc.lpszClassName = "V16SERVER";
    RegisterClass(&sc);
    static WNDPROC redrawProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_SETREDRAW) redraws.push_back(l);
      return DefWindowProc(h, m, w, l);
    };
    WNDCLASS rc{};
    rc.lpfnWndProc = redrawProc;
    rc.lpszClassName = "V16REDRAW";
    RegisterClass(&rc);
    HWND server = CreateWindow("V16SERVER", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    HWND grab = CreateWindow("V16PLAIN", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, 0, 0, 0, nullptr);
    HWND other =
        CreateWindow("V16REDRAW", "", WS_OVERLAPPEDWINDOW, 60, 0, 50, 50, 0, 0, 0, nullptr);
    WIN16SETGETMSGHOOK(server, WM_USER + 9);
    WIN16SETCALLWNDPROCHOOK(server, WM_USER + 9);

    // Grabs: the pointer grab turns another window's click into WM_NULL.
    EXPECT_EQ(WIN16GRABPOINTER(grab), 0);
    PostMessage(other, WM_LBUTTONDOWN, 1, MAKELONG(3, 4));
    MSG m{};
    ASSERT_TRUE(PeekMessage(&m, other, 0, 0, PM_REMOVE));
    EXPECT_EQ(+m.message, WM_NULL);
    EXPECT_EQ(+m.wParam, 0);
    EXPECT_EQ(+m.lParam, 0);
    PostMessage(grab, WM_LBUTTONDOWN, 1, 0);
    ASSERT_TRUE(PeekMessage(&m, grab, 0, 0, PM_REMOVE));
    EXPECT_EQ(+m.message, WM_LBUTTONDOWN) << "the grab window gets its own clicks";
    EXPECT_EQ(WIN16GRABPOINTER(0), grab);
    WIN16GRABKEYBOARD(grab);
    PostMessage(other, WM_KEYDOWN, 0x41, 0);
    ASSERT_TRUE(PeekMessage(&m, other, 0, 0, PM_REMOVE));
    EXPECT_EQ(+m.message, WM_NULL);
    WIN16SETGETMSGHOOK(server, WM_USER + 9);
    EXPECT_EQ(WIN16GRABKEYBOARD(0), 0) << "setting the message hook ends the keyboard grab";

    // WM_SETREDRAW: the window sees lParam 0 once, the server hears of it.
    forwarded = 0;
    SendMessage(other, WM_SETREDRAW, FALSE, 0);
    ASSERT_EQ(redraws.size(), 1u);
    EXPECT_EQ(redraws[0], 0);
    EXPECT_EQ(forwarded, 1);

    // A locked task is unlocked while the server takes the message, and
    // locked again after.
    LockCurrentTask(TRUE);
    forwarded = 0;
    SendMessage(other, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_EQ(forwarded, 1);
    EXPECT_EQ(lockedDuring, 0);
    EXPECT_EQ(IsTaskLocked(), GetCurrentTask());
    LockCurrentTask(FALSE);

    // "&Lower" goes on a system menu once, after maximize, and goes again.
    HMENU sys = CreatePopupMenu();
    AppendMenu(sys, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
    AppendMenu(sys, MF_STRING, SC_CLOSE, "&Close");
    SendMessage(other, WM_INITMENUPOPUP, static_cast<WPARAM>(sys), MAKELONG(0, 1));
    SendMessage(other, WM_INITMENUPOPUP, static_cast<WPARAM>(sys), MAKELONG(0, 1));
    ASSERT_EQ(GetMenuItemCount(sys), 4);
    EXPECT_EQ(GetMenuItemID(sys, 1), 0xF820u);
    SendMessage(other, WM_MENUSELECT, 0, MAKELONG(0xFFFF, 0));
    EXPECT_EQ(GetMenuItemCount(sys), 3);
    DestroyMenu(sys);

    WIN16SETGETMSGHOOK(0, 0);
    WIN16SETCALLWNDPROCHOOK(0, 0);
    DestroyWindow(other);
    DestroyWindow(grab);
    DestroyWindow(server);
  });
}

}  // namespace
}  // namespace pcv::vosta16
