#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/test_parent.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using namespace pcv::controls::testing;
using Strings = std::vector<std::string>;

using ComboDropTest = ControlFixture;

// The notification codes as names, and the combo's state after each step.
std::string ComboDetail(HWND control, WORD code) {
  const char* names[] = {"", "SELCHANGE", "DBLCLK", "SETFOCUS", "KILLFOCUS", "EDITCHANGE",
                         "EDITUPDATE", "DROPDOWN", "CLOSEUP"};
  std::string s = std::string(" ") + (code < 9 ? names[code] : "?");
  if (code == CBN_SELCHANGE) s += " " + std::to_string(SendMessage(control, CB_GETCURSEL, 0, 0));
  return s;
}

// The drop-down list pop-up: the one visible list box window owned by the combo.
HWND DroppedList(HWND combo) {
  HWND found = 0;
  for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (GetParent(w) == combo && IsWindowVisible(w)) found = w;
  }
  return found;
}

struct DropCase {
  const char* name;
  DWORD kind;
  std::string steps;  // F(4) A(lt+Down) D(own) U(p) R(eturn) X(Esc) B(utton click) C(lick item 2) S(how) H(ide) K(ill focus)
  Strings notes;
  int selected;
  bool dropped;
};

class ComboDropKindTest : public ComboDropTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(ComboDropKindTest, DropsAndChooses) {
  const DropCase c = GetParam();
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND other = Child(parent, "BUTTON", "x", 0, 9);
    HWND cb = Child(parent, "COMBOBOX", "", c.kind, 3, 120, 120);
    for (const char* s : {"red", "green", "blue", "cyan"}) SendMessage(cb, CB_ADDSTRING, 0, Far(s));
    SetFocus(cb);
    NoteDetail() = ComboDetail;
    Notes().clear();
    for (char k : c.steps) {
      switch (k) {
        case 'F': SendMessage(cb, WM_KEYDOWN, VK_F4, 0); break;
        case 'A': SendMessage(cb, WM_SYSKEYDOWN, VK_DOWN, 0x20000000); break;
        case 'D': SendMessage(cb, WM_KEYDOWN, VK_DOWN, 0); break;
        case 'U': SendMessage(cb, WM_KEYDOWN, VK_UP, 0); break;
        case 'R': SendMessage(cb, WM_KEYDOWN, VK_RETURN, 0); break;
        case 'X': SendMessage(cb, WM_KEYDOWN, VK_ESCAPE, 0); break;
        case 'S': SendMessage(cb, CB_SHOWDROPDOWN, TRUE, 0); break;
        case 'H': SendMessage(cb, CB_SHOWDROPDOWN, FALSE, 0); break;
        case 'K': SetFocus(other); break;
        case 'B': {
          RECT r{};
          GetClientRect(cb, &r);
          SendMessage(cb, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(r.right - 3, 3));
          SendMessage(cb, WM_LBUTTONUP, 0, MAKELONG(r.right - 3, 3));
          break;
        }
        case 'C': {
          HWND list = DroppedList(cb);
          ASSERT_NE(list, 0);
          const int ih = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
          SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(5, 2 * ih + 1));
          if (IsWindow(list)) SendMessage(list, WM_LBUTTONUP, 0, MAKELONG(5, 2 * ih + 1));
          break;
        }
        default: break;
      }
      const bool dropped = SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0);
      EXPECT_EQ(dropped, DroppedList(cb) != 0) << "after " << k;
      if (dropped) EXPECT_EQ(SendMessage(DroppedList(cb), LB_GETCURSEL, 0, 0), SendMessage(cb, CB_GETCURSEL, 0, 0));
    }
    Strings notes;
    for (const std::string& n : Notes()) notes.push_back(n.substr(0, 2) + n.substr(n.find(' ')));
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(SendMessage(cb, CB_GETCURSEL, 0, 0), c.selected);
    EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDSTATE, 0, 0) != 0, c.dropped);
  });
  run();
}

// Sorted: blue 0, cyan 1, green 2, red 3 (CBS_SORT is not set: add order).
INSTANTIATE_TEST_SUITE_P(
    ComboBox, ComboDropKindTest,
    ::testing::Values(
        DropCase{"F4DropsEnterCloses", CBS_DROPDOWNLIST, "FDDR",
                 {"3: DROPDOWN", "3: SELCHANGE 0", "3: SELCHANGE 1", "3: CLOSEUP"}, 1, false},
        DropCase{"AltDownToggles", CBS_DROPDOWN, "AA", {"3: DROPDOWN", "3: CLOSEUP"}, -1, false},
        DropCase{"EscCloses", CBS_DROPDOWNLIST, "FDX", {"3: DROPDOWN", "3: SELCHANGE 0", "3: CLOSEUP"}, 0, false},
        DropCase{"ClickInListChoosesAndCloses", CBS_DROPDOWNLIST, "BC",
                 {"3: DROPDOWN", "3: SELCHANGE 2", "3: CLOSEUP"}, 2, false},
        DropCase{"ButtonOfDropDownToggles", CBS_DROPDOWN, "BB", {"3: DROPDOWN", "3: CLOSEUP"}, -1, false},
        DropCase{"ShowDropDownTwiceDropsOnce", CBS_DROPDOWN, "SSH", {"3: DROPDOWN", "3: CLOSEUP"}, -1, false},
        DropCase{"LosingFocusCloses", CBS_DROPDOWNLIST, "SK", {"3: DROPDOWN", "3: CLOSEUP", "3: KILLFOCUS"}, -1, false},
        DropCase{"KeysWhileClosedStillSelect", CBS_DROPDOWNLIST, "DDU",
                 {"3: SELCHANGE 0", "3: SELCHANGE 1", "3: SELCHANGE 0"}, 0, false},
        DropCase{"SimpleNeverDrops", CBS_SIMPLE, "FAS", {}, -1, false}),
    [](const ::testing::TestParamInfo<DropCase>& i) { return std::string(i.param.name); });

TEST_F(ComboDropTest, DroppedList_BelowFieldAndWantsEnter) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND cb = Child(parent, "COMBOBOX", "", CBS_DROPDOWNLIST, 3, 120, 100);
    SendMessage(cb, CB_ADDSTRING, 0, Far("one"));
    EXPECT_FALSE(SendMessage(cb, WM_GETDLGCODE, 0, 0) & DLGC_WANTMESSAGE);
    SendMessage(cb, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_TRUE(SendMessage(cb, WM_GETDLGCODE, 0, 0) & DLGC_WANTMESSAGE);
    HWND list = DroppedList(cb);
    ASSERT_NE(list, 0);
    RECT field{}, l{};
    GetWindowRect(cb, &field);
    GetWindowRect(list, &l);
    FarBuffer buf(sizeof(RECT));
    EXPECT_EQ(SendMessage(cb, CB_GETDROPPEDCONTROLRECT, 0, buf.far), CB_OKAY);
    RECT dropped;
    std::memcpy(&dropped, buf.host, sizeof dropped);
    EXPECT_EQ(l.left, field.left);
    EXPECT_EQ(l.right, field.right);
    EXPECT_GT(l.top, field.top);
    EXPECT_EQ(l.bottom, dropped.bottom);
    EXPECT_EQ(dropped.bottom, field.bottom);  // made 100 high: field and list
    DestroyWindow(cb);
    EXPECT_FALSE(IsWindow(list));
  });
  run();
}

}  // namespace
