#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/user/test_windows.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;
using pcv::user::testing::Recorded;
using pcv::user::testing::RegisterProc;
using pcv::user::testing::RegisterTraceClass;
using pcv::user::testing::Trace;

using WindowTest = pcv::user::testing::UserTest;

using Strings = std::vector<std::string>;

TEST_F(WindowTest, RegisterClass_NamesAndExtraBytes) {
  spawn("T", [&] {
    HINSTANCE inst = GetCurrentTask();  // any handle stands for the module here
    RegisterTraceClass(inst, "Frame");
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "frame";  // names are case-blind
    wc.hInstance = inst;
    EXPECT_EQ(RegisterClass(&wc), 0);
    wc.lpszClassName = "Other";
    wc.cbWndExtra = -1;
    EXPECT_EQ(RegisterClass(&wc), 0);
    wc.lpfnWndProc = nullptr;
    wc.cbWndExtra = 0;
    EXPECT_EQ(RegisterClass(&wc), 0);

    WNDCLASS got{};
    ASSERT_TRUE(GetClassInfo(inst, "FRAME", &got));
    EXPECT_EQ(got.cbWndExtra, 8);
    HWND w = CreateWindow("Frame", "one", WS_OVERLAPPED, 0, 0, 100, 100, 0, 0, inst, nullptr);
    ASSERT_NE(w, 0);
    SetWindowLong(w, 4, 0x12345678);
    EXPECT_EQ(GetWindowLong(w, 4), 0x12345678);
    EXPECT_EQ(GetWindowWord(w, 6), 0x1234);
    EXPECT_EQ(GetWindowLong(w, 5), 0);  // past the extra bytes
    char name[32];
    EXPECT_EQ(GetClassName(w, name, sizeof name), 5);
    EXPECT_STREQ(name, "Frame");
    EXPECT_FALSE(UnregisterClass("Frame", inst));  // a window still uses it
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClass("Frame", inst));
    EXPECT_FALSE(GetClassInfo(inst, "Frame", &got));
  });
  run();
}

TEST_F(WindowTest, CreateAndDestroy_MessageOrder) {
  spawn("T", [&] {
    RegisterTraceClass();
    Recorded() = {WM_NCCREATE, WM_CREATE,    WM_SIZE,        WM_MOVE,
                  WM_DESTROY,  WM_NCDESTROY, WM_PARENTNOTIFY};
    HWND p = CreateWindow("TRACE", "P", WS_OVERLAPPED, 0, 0, 200, 200, 0, 0, 0, nullptr);
    HWND c = CreateWindow("TRACE", "C", WS_CHILD, 0, 0, 50, 50, p, 7, 0, nullptr);
    ASSERT_TRUE(IsWindow(c));
    DestroyWindow(p);
    EXPECT_FALSE(IsWindow(p));
    EXPECT_FALSE(IsWindow(c));
  });
  run();
  EXPECT_EQ(Trace(), (Strings{":NCCREATE", "P:CREATE", "P:SIZE", "P:MOVE", ":NCCREATE", "C:CREATE",
                              "C:SIZE", "C:MOVE", "P:PARENTNOTIFY", "P:DESTROY", "C:DESTROY",
                              "C:NCDESTROY", "P:NCDESTROY"}));
}

LRESULT RefuseCreate(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CREATE) return -1;
  if (m == WM_DESTROY) Trace().push_back("destroy");
  if (m == WM_NCDESTROY) Trace().push_back("ncdestroy");
  return DefWindowProc(h, m, w, l);
}

// Reads the CREATESTRUCT through its far pointer, as any task could.
LRESULT ReadCreate(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CREATE) {
    auto* cs = static_cast<CREATESTRUCT*>(HostPtrOf(static_cast<FARPTR>(l), sizeof(CREATESTRUCT)));
    Trace().push_back(static_cast<const char*>(HostPtrOf(cs->lpszName)));
    Trace().push_back(static_cast<const char*>(HostPtrOf(cs->lpszClass)));
    Trace().push_back(std::to_string(cs->cx) + "x" + std::to_string(cs->cy));
  }
  return DefWindowProc(h, m, w, l);
}

TEST_F(WindowTest, CreateWindow_RefusedCreateAndCreateStruct) {
  spawn("T", [&] {
    RegisterProc("NO", RefuseCreate);
    RegisterProc("READ", ReadCreate);
    EXPECT_EQ(CreateWindow("NO", "x", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(CreateWindow("NOSUCH", "x", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(CreateWindow("READ", "x", WS_CHILD, 0, 0, 10, 10, 0, 0, 0, nullptr), 0);  // no parent
    HWND w = CreateWindow("READ", "Title", WS_POPUP, 1, 2, 30, 40, 0, 0, 0, nullptr);
    EXPECT_TRUE(IsWindow(w));
  });
  run();
  EXPECT_EQ(Trace(), (Strings{"destroy", "ncdestroy", "Title", "READ", "30x40"}));
}

WNDPROC g_oldProc = nullptr;
LRESULT Subclass(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) return 99;
  return CallWindowProc(g_oldProc, h, m, w, l);
}
LRESULT Base(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER || m == WM_USER + 1) return 1;
  return DefWindowProc(h, m, w, l);
}

TEST_F(WindowTest, SetWindowLong_SubclassesThroughThunks) {
  spawn("T", [&] {
    RegisterProc("BASE", Base);
    HWND w = CreateWindow("BASE", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    LONG before = GetWindowLong(w, GWL_WNDPROC);
    // The 32-bit value is a far address in the thunk segment, stable.
    EXPECT_EQ(before, GetWindowLong(w, GWL_WNDPROC));
    EXPECT_NE(SELECTOROF(static_cast<DWORD>(before)), 0);
    g_oldProc = PROCREF(before).proc;
    EXPECT_EQ(g_oldProc, Base);
    EXPECT_EQ(SetWindowLong(w, GWL_WNDPROC, WndProcLong(Subclass)), before);
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 99);
    EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 1);  // passed on to the old one
    EXPECT_EQ(CallWindowProc(before, w, WM_USER, 0, 0), 1);
    // A value that is no procedure is refused and changes nothing.
    EXPECT_EQ(SetWindowLong(w, GWL_WNDPROC, 0x12340000), 0);
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 99);
    EXPECT_EQ(pcv::ProcOfThunk(0x12340000), nullptr);
    // MakeProcInstance hands the procedure back.
    FARPROC p = PCV_PROC(Subclass);
    EXPECT_EQ(MakeProcInstance(p, 0), p);
  });
  run();
}

TEST_F(WindowTest, WindowFields_TextIdsParentsAndOwners) {
  spawn("T", [&] {
    RegisterTraceClass(0x40);
    Recorded() = {WM_NULL};
    HWND top =
        CreateWindow("TRACE", "Main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 0x40, nullptr);
    HWND child = CreateWindow("TRACE", "Btn", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, top,
                              static_cast<HMENU>(101), 0x40, nullptr);
    HWND popup = CreateWindow("TRACE", "Pop", WS_POPUP, 0, 0, 20, 20, child, 0, 0x40, nullptr);
    char buf[8];
    EXPECT_EQ(GetWindowText(top, buf, sizeof buf), 4);
    SetWindowText(top, "A much longer title");
    EXPECT_EQ(GetWindowText(top, buf, sizeof buf), 7);  // cut to the buffer
    EXPECT_STREQ(buf, "A much ");
    EXPECT_EQ(GetWindowTextLength(top), 19);
    EXPECT_EQ(GetWindowWord(child, GWW_ID), 101);
    EXPECT_EQ(GetDlgCtrlID(child), 101);
    EXPECT_EQ(GetWindowWord(child, GWW_HINSTANCE), 0x40);
    EXPECT_EQ(GetDlgItem(top, 101), child);
    EXPECT_EQ(GetDlgItem(top, 102), 0);
    EXPECT_EQ(GetParent(child), top);
    // A pop-up's parent is its owner: the top-level window of the one given.
    EXPECT_EQ(GetParent(popup), top);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
    EXPECT_TRUE(IsChild(top, child));
    EXPECT_FALSE(IsChild(top, popup));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(child, GWL_STYLE)) & WS_CHILD, WS_CHILD);
    EXPECT_EQ(GetWindowTask(child), GetCurrentTask());
    // Visibility counts the ancestors.
    EXPECT_FALSE(IsWindowVisible(child));
    ShowWindow(top, SW_SHOWNORMAL);
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_FALSE(EnableWindow(child, FALSE));
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_TRUE(EnableWindow(child, TRUE));
    // Destroying the owner takes the owned pop-up with it.
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(popup));
  });
  run();
}

TEST_F(WindowTest, Geometry_ClientAreaAndCoordinates) {
  spawn("T", [&] {
    RegisterTraceClass();
    Recorded() = {WM_NULL};
    HWND top = CreateWindow("TRACE", "", WS_POPUP | WS_BORDER, 100, 50, 200, 100, 0, 0, 0, nullptr);
    HWND child = CreateWindow("TRACE", "", WS_CHILD, 10, 20, 30, 40, top, 0, 0, nullptr);
    RECT r;
    GetClientRect(top, &r);
    EXPECT_EQ(r.right, 198);
    EXPECT_EQ(r.bottom, 98);
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 111);  // 100 + border 1 + 10
    EXPECT_EQ(r.top, 71);
    POINT pt{0, 0};
    ClientToScreen(child, &pt);
    EXPECT_EQ(pt.x, 111);
    ScreenToClient(top, &pt);
    EXPECT_EQ(pt.x, 10);
    EXPECT_EQ(pt.y, 20);
    MoveWindow(top, 0, 0, 200, 100, TRUE);
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 11);  // children move with their parent
    RECT client = pcv::user::DefaultClientArea(WS_OVERLAPPEDWINDOW, 0, RECT{0, 0, 100, 100}, true);
    EXPECT_EQ(client.left, 4);
    EXPECT_EQ(client.top, 4 + 19 + 18);
  });
  run();
}

TEST_F(WindowTest, ZOrder_SiblingsAndTopmost) {
  spawn("T", [&] {
    RegisterTraceClass();
    Recorded() = {WM_NULL};
    HWND p = CreateWindow("TRACE", "", WS_POPUP, 0, 0, 100, 100, 0, 0, 0, nullptr);
    HWND a = CreateWindow("TRACE", "", WS_CHILD, 0, 0, 10, 10, p, 0, 0, nullptr);
    HWND b = CreateWindow("TRACE", "", WS_CHILD, 0, 0, 10, 10, p, 0, 0, nullptr);
    HWND c = CreateWindow("TRACE", "", WS_CHILD, 0, 0, 10, 10, p, 0, 0, nullptr);
    // New windows go on top.
    EXPECT_EQ(GetWindow(p, GW_CHILD), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), 0);
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(p, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
    SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // just below b
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);

    HWND t1 = CreateWindow("TRACE", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    SetWindowPos(t1, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND t2 = CreateWindow("TRACE", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    // A later ordinary window stays below the topmost one.
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), t1);
    EXPECT_EQ(GetWindow(t1, GW_HWNDNEXT), t2);
    SetWindowPos(t1, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindowLong(t1, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  });
  run();
}

// LPARAM is 32 bits: the list is reached through a global.
std::vector<HWND>* g_list = nullptr;
BOOL Collect(HWND h, LPARAM l) {
  EXPECT_EQ(l, 42);
  g_list->push_back(h);
  return TRUE;
}
BOOL CollectGlobal(HWND h, LPARAM) {
  g_list->push_back(h);
  return g_list->size() < 2 ? TRUE : FALSE;  // stops after two
}

TEST_F(WindowTest, EnumAndFind_AcrossTasks) {
  HWND mine = 0, other = 0, kid = 0;
  HTASK otherTask = 0;
  bool ready = false, done = false;
  otherTask = spawn("Other", [&] {
    RegisterTraceClass(0, "KTR_Other", CS_GLOBALCLASS);
    other = CreateWindow("KTR_Other", "PC-Vosta", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ready = true;
    while (!done) Yield();
  });
  spawn("Mine", [&] {
    while (!ready) Yield();
    RegisterTraceClass();
    Recorded() = {WM_NULL};
    mine = CreateWindow("TRACE", "Mine", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    kid = CreateWindow("TRACE", "", WS_CHILD, 0, 0, 1, 1, mine, 0, 0, nullptr);
    HWND grandkid = CreateWindow("TRACE", "", WS_CHILD, 0, 0, 1, 1, kid, 0, 0, nullptr);
    EXPECT_EQ(FindWindow("ktr_other", nullptr), other);
    EXPECT_EQ(FindWindow("KTR_Other", "pc-vosta"), other);
    EXPECT_EQ(FindWindow(nullptr, "Mine"), mine);
    EXPECT_EQ(FindWindow("KTR_Other", "Mine"), 0);
    EXPECT_EQ(FindWindow("TRACE", nullptr), mine);  // top-level windows only
    std::vector<HWND> all;
    EnumWindows(Collect, (g_list = &all, 42));
    EXPECT_EQ(all, (std::vector<HWND>{mine, other}));
    std::vector<HWND> kids;
    EnumChildWindows(mine, Collect, (g_list = &kids, 42));
    EXPECT_EQ(kids, (std::vector<HWND>{kid, grandkid}));
    std::vector<HWND> theirs;
    EnumTaskWindows(otherTask, Collect, (g_list = &theirs, 42));
    EXPECT_EQ(theirs, (std::vector<HWND>{other}));
    std::vector<HWND> stopped;
    g_list = &stopped;
    EXPECT_FALSE(EnumChildWindows(mine, CollectGlobal, 0));
    EXPECT_EQ(stopped.size(), 2u);
    done = true;
  });
  run();
}

TEST_F(WindowTest, TaskEnd_DestroysItsWindows) {
  HWND w = 0;
  spawn("Short", [&] {
    RegisterTraceClass();
    Recorded() = {WM_DESTROY};
    w = CreateWindow("TRACE", "gone", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
  });
  run();
  EXPECT_EQ(Trace(), (Strings{"gone:DESTROY"}));
  spawn("Later", [&] { EXPECT_FALSE(IsWindow(w)); });
  run();
}

int EnumProp(HWND, LPCSTR key, HANDLE data) {
  Trace().push_back((IS_INTRESOURCE(key) ? "#atom" : std::string(key)) + "=" +
                    std::to_string(data));
  return TRUE;
}

TEST_F(WindowTest, Props_StringAndAtomKeysMeet) {
  spawn("T", [&] {
    RegisterTraceClass();
    Recorded() = {WM_NULL};
    HWND w = CreateWindow("TRACE", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ATOM dlg = GlobalAddAtom("KTRDialogWindow");
    ASSERT_NE(dlg, 0);
    EXPECT_TRUE(SetProp(w, "KTRDialogWindow", 5));
    EXPECT_EQ(GetProp(w, MAKEINTATOM(dlg)), 5);  // the string's atom finds it
    EXPECT_EQ(GetProp(w, "ktrdialogwindow"), 5);
    ATOM acc = GlobalAddAtom("KTRAcceleratorTable");
    EXPECT_TRUE(SetProp(w, MAKEINTATOM(acc), 7));
    EXPECT_EQ(GetProp(w, "KTRAcceleratorTable"), 7);  // and the other way round
    EXPECT_TRUE(SetProp(w, "KTRDialogWindow", 6));    // replaces, adds nothing
    EnumProps(w, EnumProp);
    EXPECT_EQ(RemoveProp(w, MAKEINTATOM(dlg)), 6);
    EXPECT_EQ(GetProp(w, "KTRDialogWindow"), 0);
    EXPECT_EQ(GetProp(w, "nothing"), 0);
    EXPECT_FALSE(SetProp(w, "", 1));
  });
  run();
  EXPECT_EQ(Trace(), (Strings{"KTRDialogWindow=6", "#atom=7"}));
}

std::vector<std::string>* g_events = nullptr;
void Observe(HWND h, pcv::user::WindowEvent e) {
  char t[16] = "";
  GetWindowText(h, t, sizeof t);
  g_events->push_back(std::string(t) + ":" + std::to_string(static_cast<int>(e)));
}

TEST_F(WindowTest, WindowObserver_SeesCreateChangeAndDestroy) {
  Strings events;
  g_events = &events;
  spawn("T", [&] {
    RegisterTraceClass();
    Recorded() = {WM_NULL};
    pcv::user::AddWindowObserver(Observe);
    HWND w = CreateWindow("TRACE", "W", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    MoveWindow(w, 5, 5, 10, 10, TRUE);
    MoveWindow(w, 5, 5, 10, 10, TRUE);  // no change, no word
    ShowWindow(w, SW_SHOWNA);
    DestroyWindow(w);
  });
  run();
  EXPECT_EQ(events, (Strings{"W:0", "W:1", "W:1", "W:1", "W:2"}));
}

TEST_F(WindowTest, Boot_UserAndKeyboardModules) {
  spawn("T", [&] {
    HMODULE user = GetModuleHandle("USER");
    ASSERT_NE(user, 0);
    EXPECT_EQ(GetProcAddress(user, "PostAppMessage"), PCV_PROC(PostAppMessage));
    HMODULE kbd = GetModuleHandle("KEYBOARD");
    ASSERT_NE(kbd, 0);
    EXPECT_EQ(GetProcAddress(kbd, "ToAscii"), PCV_PROC(ToAscii));
    HMODULE mouse = GetModuleHandle("MOUSE");
    auto inquire =
        reinterpret_cast<int (*)(pcv::user::MOUSEINFO*)>(GetProcAddress(mouse, "Inquire"));
    ASSERT_NE(inquire, nullptr);
    pcv::user::MOUSEINFO info{};
    EXPECT_EQ(inquire(&info), 14);
    EXPECT_EQ(info.msExists, 1);
    EXPECT_EQ(info.msNumButtons, 3);
  });
  run();
}

}  // namespace

namespace {

class SmallScreenTest : public pcv::user::testing::UserTest {
 protected:
  void configure(pcv::PcConfig& config) override { config.settings["display.size"] = "640x480"; }
};

TEST_F(SmallScreenTest, Desktop_IsTheScreen) {
  spawn("T", [&] {
    RECT r;
    GetWindowRect(GetDesktopWindow(), &r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    pcv::user::InjectMouse(5000, -20, 0);  // the cursor stays on the screen
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_EQ(pt.x, 639);
    EXPECT_EQ(pt.y, 0);
  });
  run();
}

}  // namespace
