#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/test_parent.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using namespace pcv::controls::testing;
using Ints = std::vector<int>;

using ListBoxTest = ControlFixture;

const char* const kFruit[] = {"apple", "banana", "cherry", "date", "elder",
                              "fig",   "grape",  "bean",   "kiwi", "lime"};

// Ten items, four of them showing.
HWND FruitBox(HWND parent, DWORD style) {
  HWND b = Child(parent, "LISTBOX", "", LBS_NOTIFY | style, 4, 100, 10);
  for (const char* f : kFruit) SendMessage(b, LB_ADDSTRING, 0, Far(f));
  const int ih = static_cast<int>(SendMessage(b, LB_GETITEMHEIGHT, 0, 0));
  MoveWindow(b, 10, 10, 100, 4 * ih, TRUE);
  // Scroll bars take their room from the client area.
  RECT c{};
  GetClientRect(b, &c);
  MoveWindow(b, 10, 10, 100 + (100 - c.right), 4 * ih + (4 * ih - c.bottom), TRUE);
  return b;
}

Ints Selection(HWND b) {
  const LRESULT n = SendMessage(b, LB_GETSELCOUNT, 0, 0);
  if (n == LB_ERR) {
    const LRESULT i = SendMessage(b, LB_GETCURSEL, 0, 0);
    return i == LB_ERR ? Ints{} : Ints{static_cast<int>(i)};
  }
  FarBuffer buf(64);
  const LRESULT got = SendMessage(b, LB_GETSELITEMS, 32, buf.far);
  const auto* p = reinterpret_cast<const int16_t*>(buf.host);
  return Ints(p, p + got);
}

// Words: cN click item N, sN Shift+click, kN Ctrl+click, mN drag to N,
// U D P(gDn) p(gUp) H E _ (space) with '+' Shift and '^' Ctrl in front,
// 'x a typed letter.
void Act(HWND b, const std::string& words) {
  const int ih = static_cast<int>(SendMessage(b, LB_GETITEMHEIGHT, 0, 0));
  size_t p = 0;
  auto y = [&](int item) {
    return static_cast<WORD>((item - SendMessage(b, LB_GETTOPINDEX, 0, 0)) * ih + 1);
  };
  while (p < words.size()) {
    if (words[p] == ' ') {
      ++p;
      continue;
    }
    const char k = words[p];
    if (k == 'c' || k == 's' || k == 'k' || k == 'm') {
      const int item = words[p + 1] - '0';
      p += 2;
      const WPARAM mods = k == 's' ? MK_SHIFT : k == 'k' ? MK_CONTROL : 0;
      if (k == 'm') {
        SendMessage(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(5, y(item)));
        SendMessage(b, WM_LBUTTONUP, 0, MAKELONG(5, y(item)));
      } else {
        SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON | mods, MAKELONG(5, y(item)));
        if (words[p] != ' ' || words.compare(p + 1, 1, "m") != 0) SendMessage(b, WM_LBUTTONUP, mods, MAKELONG(5, y(item)));
      }
      continue;
    }
    if (k == '\'') {
      SendMessage(b, WM_CHAR, static_cast<BYTE>(words[p + 1]), 0);
      p += 2;
      continue;
    }
    bool shift = false, ctrl = false;
    for (; words[p] == '+' || words[p] == '^'; ++p) (words[p] == '+' ? shift : ctrl) = true;
    const char key = words[p++];
    const BYTE vk = key == 'U' ? VK_UP : key == 'D' ? VK_DOWN : key == 'P' ? VK_NEXT : key == 'p' ? VK_PRIOR
                  : key == 'H' ? VK_HOME : key == 'E' ? VK_END : VK_SPACE;
    SetShiftCtrl(shift, ctrl);
    SendMessage(b, WM_KEYDOWN, vk, 0);
    SetShiftCtrl(false, false);
  }
}

struct PickCase {
  const char* name;
  DWORD style;
  std::string words;
  Ints selected;
  int caret, top;
  size_t selChanges;  // LBN_SELCHANGE notifications
};

class ListBoxPickTest : public ListBoxTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(ListBoxPickTest, Selects) {
  const PickCase c = GetParam();
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND b = FruitBox(parent, c.style);
    SetFocus(b);
    Notes().clear();
    Act(b, c.words);
    EXPECT_EQ(Selection(b), c.selected);
    EXPECT_EQ(SendMessage(b, LB_GETCARETINDEX, 0, 0), c.caret);
    EXPECT_EQ(SendMessage(b, LB_GETTOPINDEX, 0, 0), c.top);
    EXPECT_EQ(std::count(Notes().begin(), Notes().end(), "4:1"), static_cast<long>(c.selChanges));
  });
  run();
}

INSTANTIATE_TEST_SUITE_P(
    ListBox, ListBoxPickTest,
    ::testing::Values(
        PickCase{"SingleDownFromNone", 0, "D", {0}, 0, 0, 1},
        PickCase{"SinglePageDownKeepsOneInView", 0, "D P", {3}, 3, 0, 2},
        PickCase{"SingleEndScrolls", 0, "E", {9}, 9, 6, 1},
        PickCase{"SingleEndThenPageUp", 0, "E p", {6}, 6, 6, 2},
        PickCase{"SingleLetterSearchWraps", 0, "'b 'b 'b", {1}, 1, 1, 3},
        PickCase{"SingleLetterSearchScrolls", 0, "'l", {9}, 9, 6, 1},
        PickCase{"MultipleClicksToggle", LBS_MULTIPLESEL, "c1 c3 c1", {3}, 1, 0, 3},
        PickCase{"MultipleKeysMoveFocusSpaceToggles", LBS_MULTIPLESEL, "D D _ D", {1}, 2, 0, 1},
        PickCase{"ExtendedShiftClickRange", LBS_EXTENDEDSEL, "c1 s3", {1, 2, 3}, 3, 0, 2},
        PickCase{"ExtendedClickClearsOthers", LBS_EXTENDEDSEL, "c1 s3 c2", {2}, 2, 0, 3},
        PickCase{"ExtendedCtrlClickAdds", LBS_EXTENDEDSEL, "c1 k3 k1", {3}, 1, 0, 3},
        PickCase{"ExtendedShiftKeysExtend", LBS_EXTENDEDSEL, "c2 +D +D +U", {2, 3}, 3, 1, 4},
        PickCase{"ExtendedCtrlKeysMoveFocusOnly", LBS_EXTENDEDSEL, "c2 ^D ^D ^_", {2, 4}, 4, 1, 2},
        PickCase{"ExtendedPlainKeySelectsOne", LBS_EXTENDEDSEL, "c1 s3 D", {4}, 4, 1, 3},
        PickCase{"ExtendedDragExtends", LBS_EXTENDEDSEL, "c1 m3", {1, 2, 3}, 3, 0, 2}),
    [](const ::testing::TestParamInfo<PickCase>& i) { return std::string(i.param.name); });

TEST_F(ListBoxTest, SelMessages_SeveralSelectionsOnlyAndBoundedBuffers) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND single = FruitBox(parent, 0);
    EXPECT_EQ(SendMessage(single, LB_SETSEL, 1, 2), LB_ERR);
    EXPECT_EQ(SendMessage(single, LB_GETSELCOUNT, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessage(single, LB_GETSELITEMS, 4, Far("xxxxxxxx")), LB_ERR);

    HWND b = FruitBox(parent, LBS_MULTIPLESEL);
    EXPECT_EQ(SendMessage(b, LB_SETSEL, 1, MAKELONG(0xFFFF, 0)), 0);  // every item
    EXPECT_EQ(SendMessage(b, LB_GETSELCOUNT, 0, 0), 10);
    EXPECT_EQ(SendMessage(b, LB_SETSEL, 0, 4), 0);
    EXPECT_EQ(SendMessage(b, LB_GETSEL, 4, 0), 0);
    EXPECT_EQ(SendMessage(b, LB_GETSEL, 5, 0), 1);
    EXPECT_EQ(SendMessage(b, LB_SETSEL, 1, 10), LB_ERR);
    EXPECT_EQ(SendMessage(b, LB_SELITEMRANGE, 0, MAKELONG(6, 9)), 0);
    EXPECT_EQ(Selection(b), (Ints{0, 1, 2, 3, 5}));
    // A buffer of three takes three, and nothing past it is written.
    FarBuffer buf(8);
    buf.host[6] = 0x55;
    EXPECT_EQ(SendMessage(b, LB_GETSELITEMS, 3, buf.far), 3);
    EXPECT_EQ(buf.host[6], 0x55);
    // Deleting an item keeps the others' marks.
    SendMessage(b, LB_DELETESTRING, 0, 0);
    EXPECT_EQ(Selection(b), (Ints{0, 1, 2, 4}));
  });
  run();
}

TEST_F(ListBoxTest, ScrollBars_FollowItemsAndExtent) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND b = FruitBox(parent, WS_VSCROLL | WS_HSCROLL);
    int lo = -1, hi = -1;
    GetScrollRange(b, SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, 6);  // ten items, four show
    SendMessage(b, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(GetScrollPos(b, SB_VERT), 6);
    const struct {
      WORD code;
      int thumb, top;
    } steps[] = {{SB_PAGEUP, 0, 2}, {SB_LINEDOWN, 0, 3}, {SB_THUMBPOSITION, 5, 5}, {SB_THUMBTRACK, 60, 6},
                 {SB_TOP, 0, 0}, {SB_LINEUP, 0, 0}, {SB_BOTTOM, 0, 6}};
    for (const auto& s : steps) {
      SendMessage(b, WM_VSCROLL, s.code, MAKELONG(s.thumb, 0));
      EXPECT_EQ(SendMessage(b, LB_GETTOPINDEX, 0, 0), s.top) << s.code;
      EXPECT_EQ(GetScrollPos(b, SB_VERT), s.top);
    }
    GetScrollRange(b, SB_HORZ, &lo, &hi);
    EXPECT_EQ(hi, 0);  // no extent yet
    SendMessage(b, LB_SETHORIZONTALEXTENT, 300, 0);
    GetScrollRange(b, SB_HORZ, &lo, &hi);
    EXPECT_EQ(hi, 200);
    SendMessage(b, WM_HSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(GetScrollPos(b, SB_HORZ), 200);
    SendMessage(b, WM_HSCROLL, SB_PAGELEFT, 0);
    EXPECT_EQ(GetScrollPos(b, SB_HORZ), 100);
  });
  run();
}

// The first column, left of x = from, where row 0 has a black pixel.
int FirstInk(HWND b, int from) {
  HDC dc = pcv::controls::ClientDc(b);
  const int ih = static_cast<int>(SendMessage(b, LB_GETITEMHEIGHT, 0, 0));
  int found = -1;
  for (int x = from; x < 200 && found < 0; ++x) {
    for (int y = 0; y < ih; ++y) {
      if (GetPixel(dc, x, y) == RGB(0, 0, 0)) {
        found = x;
        break;
      }
    }
  }
  pcv::controls::ReleaseClientDc(dc);
  return found;
}

struct TabCase {
  const char* name;
  std::vector<INT> stops;  // none: LB_SETTABSTOPS is not sent
  bool send;
  int stopDu;  // where "b" begins, in dialog units
};

class ListBoxTabTest : public ListBoxTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(ListBoxTabTest, DrawsAtStops) {
  const TabCase c = GetParam();
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND b = Child(parent, "LISTBOX", "", LBS_USETABSTOPS, 4, 200, 40);
    SendMessage(b, LB_ADDSTRING, 0, Far("i\ti\ti"));
    if (c.send) {
      FarBuffer buf(16);
      if (!c.stops.empty()) std::memcpy(buf.host, c.stops.data(), c.stops.size() * sizeof(INT));
      EXPECT_EQ(SendMessage(b, LB_SETTABSTOPS, static_cast<WPARAM>(c.stops.size()), buf.far), TRUE);
    }
    HDC dc = pcv::controls::ClientDc(b);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    pcv::controls::ReleaseClientDc(dc);
    const int first = FirstInk(b, 0);
    const int stop = 2 + c.stopDu * tm.tmAveCharWidth / 4;
    const int second = FirstInk(b, first + 3);
    // The glyph's ink starts within its left bearing of the stop.
    EXPECT_GE(second - stop, first - 2);
    EXPECT_LE(second - stop, first - 2 + 1);
  });
  run();
}

INSTANTIATE_TEST_SUITE_P(
    ListBox, ListBoxTabTest,
    ::testing::Values(TabCase{"DefaultEvery32", {}, false, 32}, TabCase{"OneValueRepeats", {20}, true, 20},
                      TabCase{"ListedStops", {12, 40}, true, 12}),
    [](const ::testing::TestParamInfo<TabCase>& i) { return std::string(i.param.name); });

}  // namespace
