#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/test_parent.h"
#include "platform/gdi/gdi.h"
#include "platform/user/paint.h"
#include "platform/kernel/kernel.h"
#include "ui/tabs/ktrtabs.h"
#include "testsupport/pc_fixture.h"

namespace pcv::tabs {
namespace {

using namespace win16;
using controls::testing::Far;
using controls::testing::FarBuffer;
using controls::testing::MakeParent;
using controls::testing::Notes;
using Strings = std::vector<std::string>;

TEST(ShowTextTest, ShowText_PrefixRules) {
  struct Row {
    const char* given;
    bool noPrefix;
    const char* shown;
    int mnemonic;
  };
  const Row rows[] = {
      {"Save && Exit", false, "Save & Exit", -1}, {"E&xit", false, "Exit", 1},
      {"Tail&", false, "Tail", -1},               {"&a&b", false, "ab", 0},
      {"&&&x", false, "&x", 1},                    {"E&xit", true, "E&xit", -1},
  };
  for (const Row& r : rows) {
    const ShownText s = ShowText(r.given, r.noPrefix);
    EXPECT_EQ(s.text, r.shown) << r.given;
    EXPECT_EQ(s.mnemonic, r.mnemonic) << r.given;
  }
}

class TabsTest : public testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(KtrTabsModule());
    Notes().clear();
  }
  // The library, a parent and a control of `style` (child and visible).
  static HWND Make(DWORD style, int w = 200, int h = 120) {
    EXPECT_GE(LoadLibrary("C:\\WINDOWS\\KTRTABS.DLL"), 32);
    HWND parent = MakeParent();
    HWND t = CreateWindow("KTR Tabs", "", WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent, 900, 0, nullptr);
    EXPECT_NE(t, 0);
    Notes().clear();
    return t;
  }
  static RECT TabRect(HWND t, int i, UINT msg = KTM_GETTABRECT) {
    FarBuffer b(8);
    EXPECT_EQ(SendMessage(t, msg, static_cast<WPARAM>(i), b.far), 0);
    RECT r;
    std::memcpy(&r, b.host, 8);
    return r;
  }
  static void Add(HWND t, std::initializer_list<const char*> texts) {
    for (const char* s : texts) SendMessage(t, KTM_ADDTAB, 0, Far(s));
  }
  static void ClickAt(HWND t, int i) {
    const RECT r = TabRect(t, i);
    SendMessage(t, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
};

TEST_F(TabsTest, InsertTab_DuplicatesComparedCaseBlindAgainstShownText) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP);
    EXPECT_EQ(SendMessage(t, KTM_ADDTAB, 0, Far("Apply")), 0);
    EXPECT_EQ(SendMessage(t, KTM_ADDTAB, 0, Far("APPLY")), -2);
    EXPECT_EQ(Notes(), Strings{"900:1"});  // KTN_ADDFAILED
    // The given text keeps its '&' in the comparison: a second "Apply".
    EXPECT_EQ(SendMessage(t, KTM_ADDTAB, 0, Far("&Apply")), 1);
    FarBuffer b(16);
    EXPECT_EQ(SendMessage(t, KTM_GETTEXT, 1, b.far), 5);
    EXPECT_STREQ(b.host, "Apply");
    EXPECT_EQ(SendMessage(t, KTM_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessage(t, KTM_FINDTAB, 0, Far("APPLY")), 0);
    EXPECT_EQ(SendMessage(t, KTM_FINDTAB, 0, Far("none")), 0xFFFF);
    EXPECT_EQ(SendMessage(t, KTM_ADDTAB, 0, 0), -2);  // unreadable text
    EXPECT_EQ(SendMessage(t, KTM_FINDTAB, 0, 0), 0xFFFF);
  });
  run();
}

TEST_F(TabsTest, InsertTab_IndexesRingAndSelectionStays) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP);
    Add(t, {"b", "d"});
    EXPECT_EQ(SendMessage(t, KTM_INSERTTAB, 0, Far("a")), 0);    // new first
    EXPECT_EQ(SendMessage(t, KTM_INSERTTAB, 2, Far("c")), 2);
    EXPECT_EQ(SendMessage(t, KTM_INSERTTAB, 99, Far("e")), 4);   // past the end appends
    std::string order;
    FarBuffer b(8);
    for (int i = 0; i < 5; ++i) {
      SendMessage(t, KTM_GETTEXT, static_cast<WPARAM>(i), b.far);
      order += b.host;
    }
    EXPECT_EQ(order, "abcde");
    EXPECT_EQ(SendMessage(t, KTM_SETSEL, 1, 0), 1);
    SendMessage(t, KTM_INSERTTAB, 0, Far("z"));
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 1);  // the index, not the tab
    EXPECT_EQ(SendMessage(t, KTM_SETDATA, 2, 0x11223344), 0);
    EXPECT_EQ(SendMessage(t, KTM_GETDATA, 2, 0), 0x11223344);
    EXPECT_EQ(SendMessage(t, KTM_GETDATA, 6, 0), -1);
    EXPECT_EQ(SendMessage(t, KTM_SETDATA, 6, 1), -1);
    EXPECT_EQ(SendMessage(t, KTM_GETTEXTLEN, 0, 0), 1);
    EXPECT_EQ(SendMessage(t, KTM_GETTEXTLEN, 6, 0), -1);
    FarBuffer tiny(1);  // cannot take "z" and its NUL... within its block
    EXPECT_EQ(SendMessage(t, KTM_GETTEXT, 0, MAKELP(SELECTOROF(static_cast<FARPTR>(tiny.far)), 0xFFFF)), -1);
    EXPECT_EQ(SendMessage(t, KTM_GETTEXT, 9, b.far), -1);
  });
  run();
}

TEST_F(TabsTest, Selection_NoneBadIndexAndDeletion) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP);
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 0x0000FFFF);
    Add(t, {"one", "two", "three"});
    EXPECT_EQ(SendMessage(t, KTM_SETSEL, 5, 0), static_cast<LRESULT>(0xFFFFFFFF));
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 0xFFFF);
    SendMessage(t, KTM_ADDTAB, 0, Far("four"));
    EXPECT_EQ(SendMessage(t, KTM_SETSEL, 2, 0), 2);
    EXPECT_EQ(SendMessage(t, KTM_DELETETAB, 2, 0), 3);
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 1);
    EXPECT_EQ(SendMessage(t, KTM_DELETETAB, 7, 0), -1);
    SendMessage(t, KTM_SETSEL, 0, 0);
    EXPECT_EQ(SendMessage(t, KTM_DELETETAB, 0, 0), 2);
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 0xFFFF);
    EXPECT_EQ(SendMessage(t, KTM_SETSEL, 0xFFFF, 0), 0xFFFF);
    EXPECT_EQ(SendMessage(t, KTM_DELETEALL, 0, 0), 0);
    EXPECT_EQ(SendMessage(t, KTM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(t, KTM_ENABLETABS, 0, static_cast<LPARAM>(0xFFFFFFFF)), 0);
    // The unused numbers and the rest at or above WM_USER answer 0.
    for (UINT m : {1024u + 8, 1024u + 13, 1024u + 15, 1024u + 300}) EXPECT_EQ(SendMessage(t, m, 1, 1), 0) << m;
    EXPECT_EQ(SendMessage(t, WM_GETDLGCODE, 0, 0), 0x2001);
    EXPECT_EQ(SendMessage(t, WM_ERASEBKGND, 0, 0), 1);
  });
  run();
  EXPECT_TRUE(Notes().empty());  // KTM_SETSEL sends nothing
}

TEST_F(TabsTest, Layout_JustifiedTabsCoverTheEdgeExactly) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP | KTS_TABS_JUSTIFIED, 100, 80);
    Add(t, {"A", "B", "C"});
    const std::pair<int, int> want[] = {{0, 34}, {33, 67}, {66, 100}};
    for (int i = 0; i < 3; ++i) {
      const RECT r = TabRect(t, i);
      EXPECT_EQ(r.left, want[i].first) << i;
      EXPECT_EQ(r.right, want[i].second) << i;
      EXPECT_EQ(r.top, 0);
    }
    // 101 pixels: one spare pixel goes to the first tab.
    SetWindowPos(t, 0, 0, 0, 101, 80, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(TabRect(t, 0).right, 35);
    EXPECT_EQ(TabRect(t, 2).right, 101);
    // The text is centred in the tab's length.
    const RECT text = TabRect(t, 1, KTM_GETTEXTRECT);
    const RECT tab = TabRect(t, 1);
    EXPECT_NEAR((text.left + text.right) / 2.0, tab.left + 34 / 2.0, 1.0);
  });
  run();
}

TEST_F(TabsTest, Layout_SideAndPageRect) {
  spawn("T", [&] {
    // Both side bits: the control is a top control.
    HWND t = Make(KTS_TABS_LEFT | KTS_TABS_RIGHT, 200, 120);
    Add(t, {"One", "Two"});
    const RECT r0 = TabRect(t, 0), r1 = TabRect(t, 1);
    EXPECT_EQ(r0.top, 0);
    EXPECT_EQ(r0.left, 0);
    EXPECT_EQ(r1.left, r0.right - 1);  // neighbours overlap by one pixel
    const int depth = r0.bottom;
    EXPECT_GT(depth, 0);
    FarBuffer b(8);
    EXPECT_EQ(SendMessage(t, KTM_GETPAGERECT, 0, b.far), 0);
    RECT page;
    std::memcpy(&page, b.host, 8);
    EXPECT_EQ(page.left, 3);
    EXPECT_EQ(page.top, 3 + depth);
    EXPECT_EQ(page.right, 197);
    EXPECT_EQ(page.bottom, 117);
    EXPECT_EQ(SendMessage(t, KTM_GETPAGERECT, 0, 0), -1);
    EXPECT_EQ(SendMessage(t, KTM_SETHEIGHT, 30, 0), 0);
    EXPECT_EQ(TabRect(t, 0).bottom, 30);
    // The page lets the mouse through; the strip does not.
    POINT inPage{50, 60}, onStrip{5, 5};
    ClientToScreen(t, &inPage);
    ClientToScreen(t, &onStrip);
    EXPECT_EQ(static_cast<int16_t>(SendMessage(t, WM_NCHITTEST, 0, MAKELONG(inPage.x, inPage.y))), HTTRANSPARENT);
    EXPECT_EQ(SendMessage(t, WM_NCHITTEST, 0, MAKELONG(onStrip.x, onStrip.y)), HTCLIENT);

    // Left tabs are stacked from the bottom edge upwards.
    HWND left = CreateWindow("KTR Tabs", "", WS_CHILD | WS_VISIBLE | KTS_TABS_LEFT, 0, 0, 150, 100,
                             GetParent(t), 901, 0, nullptr);
    Add(left, {"Up"});
    const RECT l = TabRect(left, 0);
    EXPECT_EQ(l.bottom, 100);
    EXPECT_EQ(l.left, 0);
  });
  run();
}

TEST_F(TabsTest, Mouse_PressSelectsEnabledTabsAndAlwaysTracks) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP);
    Add(t, {"One", "Two", "Three"});
    SendMessage(t, KTM_ENABLETABS, 0, MAKELONG(2, 2));
    ClickAt(t, 1);
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), t);
    ClickAt(t, 1);  // the selected one again
    ClickAt(t, 2);  // disabled: only hot
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 1);
    EXPECT_EQ(SendMessage(t, KTM_HITTEST, 0, 0), 2);
    SendMessage(t, WM_MOUSEMOVE, 0, MAKELONG(150, 100));  // over the page
    EXPECT_EQ(SendMessage(t, KTM_HITTEST, 0, 0), 0xFFFF);
  });
  run();
  // SETFOCUS 4, SELCHANGE 3, TRACK 7.
  EXPECT_EQ(Notes(), (Strings{"900:4", "900:3", "900:7", "900:3", "900:7", "900:7", "900:7"}));
}

TEST_F(TabsTest, Keys_ArrowsSkipDisabledTabsAndReportUpDown) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP);
    Add(t, {"a", "b", "c", "d"});
    SendMessage(t, KTM_ENABLETABS, 0, MAKELONG(1, 2));
    SendMessage(t, WM_KEYDOWN, VK_LEFT, 0);   // nothing selected: passed on
    SendMessage(t, WM_KEYDOWN, VK_RIGHT, 0);  // from 0 when nothing is selected
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 0);
    SendMessage(t, WM_KEYDOWN, VK_RIGHT, 0);  // over the disabled b and c
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 3);
    EXPECT_EQ(SendMessage(t, KTM_HITTEST, 0, 0), 3);
    SendMessage(t, WM_KEYDOWN, VK_RIGHT, 0);  // none further: passed on
    SendMessage(t, WM_KEYDOWN, VK_UP, 0);
    SendMessage(t, WM_KEYDOWN, VK_DOWN, 0);
    SendMessage(t, KTM_ENABLETABS, 1, static_cast<LPARAM>(0xFFFFFFFF));
    SendMessage(t, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 2);
  });
  run();
  EXPECT_EQ(Notes(), (Strings{"900:3", "900:7", "900:3", "900:7", "900:5", "900:6", "900:3", "900:7"}));
}

TEST_F(TabsTest, Layout_FixedDepthBelowTheTextKeepsTheTextInside) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP);
    Add(t, {"One"});
    EXPECT_EQ(SendMessage(t, KTM_SETHEIGHT, 4, 0), 0);
    // The offset from the strip's edge is clamped at 2, never negative.
    EXPECT_EQ(TabRect(t, 0, KTM_GETTEXTRECT).top, 2);
  });
  run();
}

TEST_F(TabsTest, DeleteAll_ForgetsSelectionAndHotTab) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP);
    Add(t, {"One", "Two"});
    SendMessage(t, KTM_SETSEL, 1, 0);
    const RECT r = TabRect(t, 0);
    SendMessage(t, WM_MOUSEMOVE, 0, MAKELONG((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    ASSERT_EQ(SendMessage(t, KTM_HITTEST, 0, 0), 0);
    EXPECT_EQ(SendMessage(t, KTM_DELETEALL, 0, 0), 0);
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 0xFFFF);
    EXPECT_EQ(SendMessage(t, KTM_HITTEST, 0, 0), 0xFFFF);
    // A tab added afterwards is not taken as selected or hot.
    Add(t, {"Three"});
    EXPECT_EQ(SendMessage(t, KTM_GETSEL, 0, 0), 0xFFFF);
    EXPECT_EQ(SendMessage(t, KTM_HITTEST, 0, 0), 0xFFFF);
  });
  run();
}

// What the screen shows, pixel by pixel, in screen coordinates.
class TabsScreenTest : public TabsTest {
 protected:
  static void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  static std::vector<COLORREF> Pixels(HWND w, const RECT& r) {
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    std::vector<COLORREF> px;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) px.push_back(GetPixel(screen, o.x + x, o.y + y));
    }
    DeleteDC(screen);
    return px;
  }
  static COLORREF Pixel(HWND w, int x, int y) { return Pixels(w, RECT{static_cast<INT>(x), static_cast<INT>(y), static_cast<INT>(x + 1), static_cast<INT>(y + 1)})[0]; }
};

TEST_F(TabsScreenTest, Paint_PageControlsRedrawWithTheirFrames) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP, 300, 200);
    Add(t, {"One", "Two"});
    // Controls on the page whose border or scroll bar lies on their frame.
    const struct {
      const char* cls;
      DWORD style;
      int items;
    } kinds[] = {{"LISTBOX", WS_BORDER, 1},
                 {"LISTBOX", WS_VSCROLL, 30},
                 {"LISTBOX", WS_BORDER | WS_VSCROLL, 30},
                 {"EDIT", WS_BORDER, 0},
                 {"STATIC", WS_BORDER, 0}};
    for (const auto& k : kinds) {
      HWND control = CreateWindow(k.cls, "x", WS_CHILD | WS_VISIBLE | k.style, 40, 60, 150, 100, GetParent(t),
                                  1000, 0, nullptr);
      for (int i = 0; i < k.items; ++i) SendMessage(control, LB_ADDSTRING, 0, Far("item"));
      Pump();
      RECT whole{};
      GetWindowRect(control, &whole);
      // The control's whole window area, frame included, on the screen.
      auto shown = [&] {
        HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
        std::vector<COLORREF> px;
        for (int y = whole.top; y < whole.bottom; ++y) {
          for (int x = whole.left; x < whole.right; ++x) px.push_back(GetPixel(screen, x, y));
        }
        DeleteDC(screen);
        return px;
      };
      const std::vector<COLORREF> before = shown();
      SendMessage(t, WM_PAINT, 0, 0);
      Pump();
      EXPECT_TRUE(shown() == before) << k.cls << " " << std::hex << k.style << ": drawn whole again";
      DestroyWindow(control);
      Pump();
    }
  });
  run();
}

TEST_F(TabsScreenTest, Paint_DeletedBottomTabsLeaveNoPicture) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_BOTTOM, 300, 120);
    Add(t, {"One", "Two", "Three"});
    SendMessage(t, WM_PAINT, 0, 0);
    // The strip beyond the last tab shows its own colour.
    const COLORREF strip = Pixel(t, 297, (TabRect(t, 0).top + TabRect(t, 0).bottom) / 2);
    auto plain = [&](int l, int tp, int r, int b) {
      for (COLORREF p : Pixels(t, RECT{static_cast<INT>(l), static_cast<INT>(tp), static_cast<INT>(r), static_cast<INT>(b)})) {
        if (p != strip) return false;
      }
      return true;
    };
    const RECT last = TabRect(t, 2);
    ASSERT_FALSE(plain(last.left + 1, last.top + 1, last.right - 1, last.bottom - 1)) << "the tab is drawn";
    // The first goes: the others move left, and where the last one ended
    // nothing is left.
    EXPECT_EQ(SendMessage(t, KTM_DELETETAB, 0, 0), 2);
    const RECT now = TabRect(t, 1);
    ASSERT_LT(now.right, last.right);
    EXPECT_TRUE(plain(now.right, last.top + 1, last.right - 1, last.bottom - 1));
    // The last one goes, then the only one.
    EXPECT_EQ(SendMessage(t, KTM_DELETETAB, 1, 0), 1);
    EXPECT_TRUE(plain(now.left + 1, now.top + 1, now.right - 1, now.bottom - 1));
    const RECT only = TabRect(t, 0);
    EXPECT_EQ(SendMessage(t, KTM_DELETETAB, 0, 0), 0);
    EXPECT_TRUE(plain(only.left + 1, only.top + 1, only.right - 1, only.bottom - 1));
  });
  run();
}

TEST_F(TabsScreenTest, Paint_MnemonicUnderlineSitsUnderItsCharacter) {
  spawn("T", [&] {
    HWND t = Make(KTS_TABS_TOP, 380, 120);
    // Its bold is synthesised, a pixel wider for every character.
    HFONT font = CreateFont(13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    SendMessage(t, WM_SETFONT, font, 0);
    Add(t, {"Selected", "A &wide unselected tab"});
    SendMessage(t, KTM_SETSEL, 0, 0);
    SendMessage(t, WM_PAINT, 0, 0);
    const RECT tr = TabRect(t, 1, KTM_GETTEXTRECT);
    // Drawn centred in the normal font: where "A " ends, the 'w' begins.
    HDC dc = GetDC(t);
    HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(SendMessage(t, WM_GETFONT, 0, 0)));
    const char* shown = "A wide unselected tab";
    const int extent = LOWORD(GetTextExtent(dc, shown, static_cast<INT>(std::strlen(shown))));
    const int before = LOWORD(GetTextExtent(dc, shown, 2));
    const int start = (tr.left + tr.right) / 2 - extent / 2 + before;
    const int width = LOWORD(GetTextExtent(dc, "w", 1));
    SelectObject(dc, old);
    ReleaseDC(t, dc);
    // The text rectangle is the bold text's: the normal text starts inside it.
    ASSERT_NE(start, tr.left + before);
    const std::vector<COLORREF> row = Pixels(
        t, RECT{tr.left, static_cast<INT>(tr.bottom - 1), tr.right, tr.bottom});
    std::vector<int> black;
    for (size_t i = 0; i < row.size(); ++i) {
      if (row[i] == RGB(0, 0, 0)) black.push_back(tr.left + static_cast<int>(i));
    }
    ASSERT_FALSE(black.empty());
    EXPECT_EQ(black.front(), start);
    EXPECT_EQ(black.back(), start + width - 1);
    DestroyWindow(t);
    DeleteObject(font);
  });
  run();
}

}  // namespace
}  // namespace pcv::tabs
