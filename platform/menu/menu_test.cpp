#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog/test_keys.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/menu/menu.h"
#include "platform/resource/rc.h"
#include "platform/user/paint.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::dialog::testing::Press;
using Strings = std::vector<std::string>;

const pcv::resource::ResourceScript kScript{R"rc(
1 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open", 101
        MENUITEM "&Save", 102, GRAYED
        MENUITEM SEPARATOR
        MENUITEM "E&xit\tAlt+F4", 103
    END
    POPUP "&Edit"
    BEGIN
        MENUITEM "&Copy", 201, CHECKED
    END
END
)rc"};

const pcv::ModuleDef kMenuTest{.name = "MENUTEST", .fileName = "MENUTEST.DLL",
                               .kind = pcv::ModuleKind::Library, .resources = &kScript};
pcv::ModuleRegistration reg(kMenuTest);

Strings& Log() {
  static Strings log;
  return log;
}

LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITMENU: Log().push_back("INITMENU"); break;
    case WM_INITMENUPOPUP: Log().push_back("INITMENUPOPUP"); break;
    case WM_MENUSELECT:
      if (LOWORD(l) == 0xFFFF) Log().push_back("SELECT -1");
      else if (LOWORD(l) & MF_POPUP) Log().push_back("SELECT popup");
      else Log().push_back("SELECT " + std::to_string(w));
      break;
    case WM_COMMAND: Log().push_back("COMMAND " + std::to_string(w)); return 0;
    case WM_SYSCOMMAND:
      if (w == SC_CLOSE || w == SC_MOVE) {
        Log().push_back("SYSCOMMAND " + std::to_string(w));
        return 0;
      }
      break;
    case WM_MENUCHAR:
      // 'q' closes the menu, 'z' chooses the fourth item, others are ignored.
      Log().push_back("MENUCHAR " + std::string(1, static_cast<char>(w)) + " " + std::to_string(LOWORD(l)));
      return w == 'q' ? MAKELONG(0, 1) : w == 'z' ? MAKELONG(3, 2) : 0;
    default: break;
  }
  return DefWindowProc(h, m, w, l);
}

std::vector<int>& FilterCodes() {
  static std::vector<int> codes;
  return codes;
}
LRESULT FilterHook(int code, WPARAM w, LPARAM l) {
  FilterCodes().push_back(code);
  return CallNextHookEx(0, code, w, l);
}

class MenuTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(kMenuTest);
    Log().clear();
    FilterCodes().clear();
  }
  static HINSTANCE Load() { return LoadLibrary("C:\\WINDOWS\\MENUTEST.DLL"); }
  static HWND Owner(HMENU menu = 0) {
    WNDCLASS wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "MenuOwner";
    RegisterClass(&wc);
    HWND h = CreateWindow("MenuOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, 0, menu, 0, nullptr);
    SetActiveWindow(h);
    return h;
  }
  static void Pump() {
    MSG m{};
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
};

TEST_F(MenuTest, LoadMenu_ItemsStatesAndEdits) {
  spawn("T", [&] {
    HMENU bar = LoadMenu(Load(), MAKEINTRESOURCE(1));
    ASSERT_NE(bar, 0);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, 0);
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(bar, 0), 0xFFFF);  // a pop-up has no command
    EXPECT_EQ(GetMenuItemID(file, 3), 103u);
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), (4u << 8) | MF_POPUP);
    EXPECT_EQ(GetMenuState(bar, 102, MF_BYCOMMAND), MF_GRAYED);  // found inside the pop-up
    EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(CheckMenuItem(bar, 201, MF_UNCHECKED), static_cast<int>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(bar, 201, MF_CHECKED), static_cast<int>(MF_UNCHECKED));
    EXPECT_EQ(EnableMenuItem(file, 102, MF_ENABLED), static_cast<int>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(file, 999, MF_GRAYED), -1);
    EXPECT_EQ(CheckMenuItem(file, 999, MF_CHECKED), -1);
    EXPECT_TRUE(InsertMenu(file, 103, MF_BYCOMMAND | MF_STRING, 104, "&Print"));
    EXPECT_EQ(GetMenuItemID(file, 3), 104u);
    EXPECT_TRUE(ModifyMenu(file, 104, MF_BYCOMMAND | MF_STRING, 105, "P&review"));
    char text[32];
    EXPECT_EQ(GetMenuString(file, 105, text, sizeof text, MF_BYCOMMAND), 8);
    EXPECT_STREQ(text, "P&review");
    EXPECT_TRUE(DeleteMenu(file, 3, MF_BYPOSITION));
    EXPECT_FALSE(DeleteMenu(file, 105, MF_BYCOMMAND));
    HMENU edit = GetSubMenu(bar, 1);
    EXPECT_TRUE(DeleteMenu(bar, 1, MF_BYPOSITION));  // the pop-up goes with it
    EXPECT_FALSE(IsMenu(edit));
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(file));
  });
  run();
}

// A template in memory ends, at the latest, where its segment does: the
// block after it is never read as more items.
TEST_F(MenuTest, LoadMenuIndirect_StopsAtTheSegmentsEnd) {
  spawn("T", [&] {
    // 32 bytes: the header, then one item without MF_END that fills the block.
    HGLOBAL a = GlobalAlloc(GMEM_FIXED, 32);
    HGLOBAL b = GlobalAlloc(GMEM_FIXED, 32);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(GetSelectorLimit(a), 31u);
    ASSERT_EQ(GetSelectorBase(b), GetSelectorBase(a) + 32) << "the blocks lie side by side";
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(a));
    const uint8_t head[] = {0, 0, 0, 0, 0, 0, 1, 0};  // version, header size, flags, id
    std::memcpy(p, head, sizeof head);
    std::memcpy(p + 8, "abcdefghijklmnopqrstuvw", 24);
    // What would complete it lies in the next block.
    const uint8_t rest[] = {MF_END, 0, 2, 0, 'x', 0};
    std::memcpy(GlobalLock(b), rest, sizeof rest);
    EXPECT_EQ(LoadMenuIndirect(p), 0);
    // The same template with its end inside the segment loads.
    p[4] = MF_END;
    HMENU m = LoadMenuIndirect(p);
    ASSERT_NE(m, 0);
    EXPECT_EQ(GetMenuItemCount(m), 1);
    DestroyMenu(m);
    GlobalUnlock(a), GlobalUnlock(b);
    GlobalFree(a), GlobalFree(b);
  });
  run();
}

TEST_F(MenuTest, SystemMenu_CopyPerWindowAndRevert) {
  spawn("T", [&] {
    HWND w = Owner();
    HMENU sys = GetSystemMenu(w, FALSE);
    ASSERT_NE(sys, 0);
    EXPECT_EQ(GetSystemMenu(w, FALSE), sys);
    EXPECT_EQ(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND), MF_STRING);
    AppendMenu(sys, MF_STRING, 0x100, "&About");
    EXPECT_EQ(GetMenuItemCount(sys), 10);
    EXPECT_EQ(GetSystemMenu(w, TRUE), 0);
    EXPECT_FALSE(IsMenu(sys));
  });
  run();
}

struct TrackCase {
  const char* name;
  const char* keys;
  Strings log;
};

class TrackKeysTest : public MenuTest, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(TrackKeysTest, Keys) {
  const TrackCase c = GetParam();
  spawn("T", [&] {
    HMENU bar = LoadMenu(Load(), MAKEINTRESOURCE(1));
    HWND w = Owner();
    std::istringstream in(c.keys);
    std::string token;
    while (in >> token) Press(token);
    EXPECT_TRUE(TrackPopupMenu(GetSubMenu(bar, 0), TPM_LEFTALIGN, 50, 50, 0, w, nullptr));
    Pump();
    DestroyMenu(bar);
  });
  run();
  EXPECT_EQ(Log(), c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, TrackKeysTest,
    ::testing::Values(
        // The separator is passed over; the grey item can be shown, not chosen.
        TrackCase{"DownsSkipSeparator", "DOWN DOWN DOWN ENTER",
                  {"INITMENU", "INITMENUPOPUP", "SELECT 101", "SELECT 102", "SELECT 103", "SELECT -1", "COMMAND 103"}},
        TrackCase{"UpWrapsToLast", "UP ENTER", {"INITMENU", "INITMENUPOPUP", "SELECT 103", "SELECT -1", "COMMAND 103"}},
        TrackCase{"Mnemonic", "x", {"INITMENU", "INITMENUPOPUP", "SELECT 103", "SELECT -1", "COMMAND 103"}},
        TrackCase{"GreyItemNotChosen", "s ENTER ESC",
                  {"INITMENU", "INITMENUPOPUP", "SELECT 102", "SELECT -1"}},
        TrackCase{"EscapeCancels", "DOWN ESC", {"INITMENU", "INITMENUPOPUP", "SELECT 101", "SELECT -1"}},
        // A key that is no mnemonic goes to the owner as WM_MENUCHAR.
        TrackCase{"MenuCharChooses", "z",
                  {"INITMENU", "INITMENUPOPUP", "MENUCHAR z 16", "SELECT 103", "SELECT -1", "COMMAND 103"}},
        TrackCase{"MenuCharCloses", "q DOWN", {"INITMENU", "INITMENUPOPUP", "MENUCHAR q 16", "SELECT -1"}},
        TrackCase{"MenuCharIgnored", "k DOWN ENTER",
                  {"INITMENU", "INITMENUPOPUP", "MENUCHAR k 16", "SELECT 101", "SELECT -1", "COMMAND 101"}}),
    [](const ::testing::TestParamInfo<TrackCase>& i) { return std::string(i.param.name); });

TEST_F(MenuTest, TrackPopupMenu_MouseChoosesAndFiltersSeeMenuMessages) {
  spawn("T", [&] {
    HMENU bar = LoadMenu(Load(), MAKEINTRESOURCE(1));
    HWND w = Owner();
    HHOOK hook = SetWindowsHookEx(WH_MSGFILTER, FilterHook, 0, GetCurrentTask());
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    TEXTMETRIC tm{};
    GetTextMetrics(ic, &tm);
    DeleteDC(ic);
    const int itemHeight = tm.tmHeight + 4;
    // Press and release over the first item ("&Open") of a pop-up at (50, 50).
    const int x = 70, y = 50 + 1 + itemHeight / 2;
    pcv::user::InjectMouse(x, y, 0);
    pcv::user::InjectMouse(x, y, MK_LBUTTON);
    pcv::user::InjectMouse(x, y, 0);
    TrackPopupMenu(GetSubMenu(bar, 0), 0, 50, 50, 0, w, nullptr);
    Pump();
    UnhookWindowsHookEx(hook);
    // A press outside every menu cancels.
    pcv::user::InjectMouse(300, 250, MK_LBUTTON);
    pcv::user::InjectMouse(300, 250, 0);
    TrackPopupMenu(GetSubMenu(bar, 0), 0, 50, 50, 0, w, nullptr);
    Pump();
    DestroyMenu(bar);
  });
  run();
  EXPECT_EQ(Log(), (Strings{"INITMENU", "INITMENUPOPUP", "SELECT 101", "SELECT -1", "COMMAND 101",
                            "INITMENU", "INITMENUPOPUP", "SELECT -1"}));
  ASSERT_FALSE(FilterCodes().empty());
  for (int code : FilterCodes()) EXPECT_EQ(code, MSGF_MENU);
}

TEST_F(MenuTest, MenuBar_AltMnemonicOpensPopupKeysChoose) {
  spawn("T", [&] {
    HMENU bar = LoadMenu(Load(), MAKEINTRESOURCE(1));
    HWND w = Owner(bar);
    EXPECT_EQ(GetMenu(w), bar);
    Press("A-e");
    Press("ENTER");
    Pump();
    Press("A-f");
    Press("RIGHT");  // the next pop-up, opened at once
    Press("ESC");
    Press("ESC");
    Pump();
  });
  run();
  EXPECT_EQ(Log(), (Strings{"INITMENU", "SELECT popup", "INITMENUPOPUP", "SELECT 201", "SELECT -1", "COMMAND 201",
                            "INITMENU", "SELECT popup", "INITMENUPOPUP", "SELECT 101", "SELECT popup",
                            "INITMENUPOPUP", "SELECT 201", "SELECT -1"}));
}

TEST_F(MenuTest, SystemMenu_AltSpaceOpensItCommandsAreSystemCommands) {
  spawn("T", [&] {
    HWND w = Owner();
    Press("A-SPACE");
    Press("c");  // "&Close"
    Pump();
    Press("A-SPACE");
    Press("q");  // no mnemonic: WM_MENUCHAR, marked as the system menu's
    Pump();
    Press("A-SPACE");
    Press("DOWN");
    Press("DOWN");
    Press("ENTER");  // "&Move"
    Pump();
    EXPECT_TRUE(IsWindow(w));
  });
  run();
  EXPECT_EQ(Log(), (Strings{"INITMENU", "INITMENUPOPUP", "SELECT " + std::to_string(SC_CLOSE), "SELECT -1",
                            "SYSCOMMAND " + std::to_string(SC_CLOSE), "INITMENU", "INITMENUPOPUP",
                            "MENUCHAR q " + std::to_string(MF_POPUP | MF_SYSMENU), "SELECT -1", "INITMENU",
                            "INITMENUPOPUP", "SELECT " + std::to_string(SC_RESTORE), "SELECT " + std::to_string(SC_MOVE),
                            "SELECT -1", "SYSCOMMAND " + std::to_string(SC_MOVE)}));
}

// Pixels of `color` in a screen rectangle.
int CountPixels(const RECT& r, COLORREF color) {
  HDC dc = GetWindowDC(GetDesktopWindow());
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == color;
  }
  ReleaseDC(GetDesktopWindow(), dc);
  return n;
}

TEST_F(MenuTest, MenuBar_ItemsDrawnOnTheFrame) {
  spawn("T", [&] {
    HMENU bar = LoadMenu(Load(), MAKEINTRESOURCE(1));
    HWND w = Owner(bar);
    UpdateWindow(w);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    const int cy = GetSystemMetrics(SM_CYMENU);
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    const int fileWidth = LOWORD(GetTextExtent(ic, "File", 4)) + 16;
    DeleteDC(ic);
    const RECT file{o.x, static_cast<INT>(o.y - cy), static_cast<INT>(o.x + fileWidth), static_cast<INT>(o.y - 1)};
    const RECT edit{file.right, file.top, static_cast<INT>(file.right + fileWidth), file.bottom};
    const RECT rest{static_cast<INT>(edit.right + 8), file.top, static_cast<INT>(o.x + 300), file.bottom};
    EXPECT_GT(CountPixels(file, GetSysColor(COLOR_MENUTEXT)), 10);
    EXPECT_GT(CountPixels(edit, GetSysColor(COLOR_MENUTEXT)), 10);
    EXPECT_EQ(CountPixels(rest, GetSysColor(COLOR_MENUTEXT)), 0);
    // A disabled item shows grey once the bar is drawn again.
    EnableMenuItem(bar, 1, MF_BYPOSITION | MF_GRAYED);
    DrawMenuBar(w);
    EXPECT_EQ(CountPixels(edit, GetSysColor(COLOR_MENUTEXT)), 0);
    EXPECT_GT(CountPixels(edit, GetSysColor(COLOR_GRAYTEXT)), 10);
  });
  run();
}

}  // namespace
