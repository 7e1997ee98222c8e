#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/test_parent.h"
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

}  // namespace
}  // namespace pcv::tabs
