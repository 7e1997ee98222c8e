#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/controls/test_parent.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/resource/resource.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using namespace pcv::controls::testing;
using Strings = std::vector<std::string>;

using ControlTest = ControlFixture;

void Click(HWND h) {
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(3, 3));
  SendMessage(h, WM_LBUTTONUP, 0, MAKELONG(3, 3));
}

struct ButtonCase {
  const char* name;
  DWORD style;
  int clicks;
  std::vector<int> checks;  // BM_GETCHECK after each click
  LRESULT dlgCode;
};

class ButtonTest : public ControlTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonTest, Clicks) {
  const ButtonCase c = GetParam();
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND b = Child(parent, "BUTTON", "&Go", c.style, 10);
    ASSERT_NE(b, 0);
    EXPECT_EQ(SendMessage(b, WM_GETDLGCODE, 0, 0), c.dlgCode);
    std::vector<int> checks;
    for (int i = 0; i < c.clicks; ++i) {
      Click(b);
      checks.push_back(static_cast<int>(SendMessage(b, BM_GETCHECK, 0, 0)));
    }
    EXPECT_EQ(checks, c.checks);
    EXPECT_EQ(Notes(), Strings(c.clicks, "10:0"));  // BN_CLICKED each time
    EXPECT_EQ(GetFocus(), b);
  });
  run();
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ButtonTest,
    ::testing::Values(
        ButtonCase{"Push", BS_PUSHBUTTON, 2, {0, 0}, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON},
        ButtonCase{"DefPush", BS_DEFPUSHBUTTON, 1, {0}, DLGC_BUTTON | DLGC_DEFPUSHBUTTON},
        ButtonCase{"CheckBoxStaysForOwner", BS_CHECKBOX, 2, {0, 0}, DLGC_BUTTON},
        ButtonCase{"AutoCheckBoxToggles", BS_AUTOCHECKBOX, 3, {1, 0, 1}, DLGC_BUTTON},
        ButtonCase{"Auto3StateCycles", BS_AUTO3STATE, 4, {1, 2, 0, 1}, DLGC_BUTTON},
        ButtonCase{"RadioStaysForOwner", BS_RADIOBUTTON, 1, {0}, DLGC_BUTTON | DLGC_RADIOBUTTON},
        ButtonCase{"AutoRadioChecks", BS_AUTORADIOBUTTON, 2, {1, 1}, DLGC_BUTTON | DLGC_RADIOBUTTON},
        ButtonCase{"OwnerDraw", BS_OWNERDRAW, 1, {0}, DLGC_BUTTON}),
    [](const ::testing::TestParamInfo<ButtonCase>& i) { return std::string(i.param.name); });

TEST_F(ControlTest, Button_AutoRadioUnchecksItsGroupOnly) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    // Created in this order, each put below the last, as a dialog does.
    std::vector<HWND> r;
    const DWORD styles[] = {WS_GROUP, 0, 0, WS_GROUP};
    for (int i = 0; i < 4; ++i) {
      r.push_back(Child(parent, "BUTTON", "r", BS_AUTORADIOBUTTON | styles[i], 20 + i));
      SetWindowPos(r.back(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    SendMessage(r[3], BM_SETCHECK, 1, 0);
    Click(r[0]);
    Click(r[2]);
    EXPECT_EQ(SendMessage(r[0], BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessage(r[2], BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(SendMessage(r[3], BM_GETCHECK, 0, 0), 1);  // another group
    // A 3-state value on a two-state box reads as checked.
    HWND box = Child(parent, "BUTTON", "b", BS_CHECKBOX, 30);
    SendMessage(box, BM_SETCHECK, 2, 0);
    EXPECT_EQ(SendMessage(box, BM_GETCHECK, 0, 0), 1);
  });
  run();
}

TEST_F(ControlTest, Button_ReleaseOutsideIsNoClickSpaceIsOne) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND b = Child(parent, "BUTTON", "b", BS_AUTOCHECKBOX, 11);
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(3, 3));
    EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessage(b, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(200, 3));
    EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessage(b, WM_LBUTTONUP, 0, MAKELONG(200, 3));
    EXPECT_TRUE(Notes().empty());
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 0);
    SendMessage(b, WM_KEYDOWN, VK_SPACE, 0);
    SendMessage(b, WM_KEYUP, VK_SPACE, 0);
    EXPECT_EQ(Notes(), Strings{"11:0"});
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 1);
  });
  run();
}

LRESULT DrawItemParent(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_DRAWITEM) {
    auto* di = static_cast<DRAWITEMSTRUCT*>(HostPtrOf(static_cast<FARPTR>(l), sizeof(DRAWITEMSTRUCT)));
    Notes().push_back("DRAWITEM " + std::to_string(di->CtlType) + " " + std::to_string(di->CtlID) + " " +
                      std::to_string(di->itemAction) + " " + std::to_string(di->itemState));
    return TRUE;
  }
  return ParentProc(h, m, w, l);
}

TEST_F(ControlTest, Button_OwnerDrawAsksItsParent) {
  spawn("T", [&] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DrawItemParent;
    wc.lpszClassName = "DrawParent";
    RegisterClass(&wc);
    HWND parent = CreateWindow("DrawParent", "p", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0, nullptr);
    HWND b = Child(parent, "BUTTON", "", BS_OWNERDRAW, 2004);
    Notes().clear();
    SendMessage(b, WM_PAINT, 0, 0);
    SendMessage(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(3, 3));
    SendMessage(b, WM_LBUTTONUP, 0, MAKELONG(3, 3));
  });
  run();
  // Focus, then the press shown selected, the release, the click.
  EXPECT_EQ(Notes(), (Strings{"DRAWITEM 4 2004 1 0", "DRAWITEM 4 2004 4 16", "DRAWITEM 4 2004 2 17",
                              "DRAWITEM 4 2004 2 16", "2004:0"}));
}

std::string EditDetail(HWND control, WORD code) {
  if (code != EN_UPDATE && code != EN_CHANGE) return "";
  char buf[64];
  GetWindowText(control, buf, sizeof buf);
  return std::string(" '") + buf + "' m" + std::to_string(SendMessage(control, EM_GETMODIFY, 0, 0));
}

struct EditCase {
  const char* name;
  DWORD style;
  int limit;  // 0: default
  std::string keys;  // characters; '<' is Backspace
  std::string text;
  Strings notes;
};

class EditTest : public ControlTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditTest, Typing) {
  const EditCase c = GetParam();
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND e = Child(parent, "EDIT", "", WS_BORDER | c.style, 7, 120, 20);
    ASSERT_NE(e, 0);
    if (c.limit) SendMessage(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
    NoteDetail() = EditDetail;
    Notes().clear();
    for (char k : c.keys) SendMessage(e, WM_CHAR, k == '<' ? VK_BACK : static_cast<BYTE>(k), 0);
    char buf[64];
    GetWindowText(e, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.text);
    EXPECT_EQ(Notes(), c.notes);
  });
  run();
}

INSTANTIATE_TEST_SUITE_P(
    Controls, EditTest,
    ::testing::Values(
        // EN_UPDATE comes before the change shows, with the modify flag set.
        EditCase{"UpdateThenChange", 0, 0, "ab", "ab",
                 {"7:1024 'a' m1", "7:768 'a' m1", "7:1024 'ab' m1", "7:768 'ab' m1"}},
        EditCase{"LimitGivesMaxText", 0, 2, "abc", "ab",
                 {"7:1024 'a' m1", "7:768 'a' m1", "7:1024 'ab' m1", "7:768 'ab' m1", "7:1281"}},
        EditCase{"BackspaceAtStartDoesNothing", 0, 0, "<a<", "",
                 {"7:1024 'a' m1", "7:768 'a' m1", "7:1024 '' m1", "7:768 '' m1"}},
        EditCase{"ReadOnlyTakesNothing", ES_READONLY, 0, "ab", "", {}},
        EditCase{"UpperCase", ES_UPPERCASE, 0, "x", "X", {"7:1024 'X' m1", "7:768 'X' m1"}},
        EditCase{"SingleLineIgnoresReturn", 0, 0, "\r", "", {}},
        EditCase{"MultiLineReturnIsLineBreak", ES_MULTILINE, 0, "a\rb", "a\r\nb",
                 {"7:1024 'a' m1", "7:768 'a' m1", "7:1024 'a\r\n' m1", "7:768 'a\r\n' m1",
                  "7:1024 'a\r\nb' m1", "7:768 'a\r\nb' m1"}}),
    [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

TEST_F(ControlTest, Edit_SelectionModifyPasswordAndLines) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND e = Child(parent, "EDIT", "hello", ES_PASSWORD, 8, 120, 20);
    EXPECT_EQ(SendMessage(e, EM_GETPASSWORDCHAR, 0, 0), '*');
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 0);
    SendMessage(e, EM_SETSEL, 0, MAKELONG(1, 3));
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(1, 3));
    SendMessage(e, EM_SETSEL, 0, MAKELONG(0, 0xFFFF));  // all
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(0, 5));
    SendMessage(e, EM_REPLACESEL, 0, Far("bye"));
    char buf[32];
    GetWindowText(e, buf, sizeof buf);
    EXPECT_STREQ(buf, "bye");  // the real text; only the display is masked
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 1);
    SetWindowText(e, "new");  // setting the text clears the flag
    EXPECT_EQ(SendMessage(e, EM_GETMODIFY, 0, 0), 0);
    EXPECT_EQ(SendMessage(e, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
    SendMessage(e, WM_SETFOCUS, 0, 0);
    SendMessage(e, WM_KILLFOCUS, 0, 0);

    HWND m = Child(parent, "EDIT", "one\r\ntwo\r\nthree", ES_MULTILINE | ES_WANTRETURN, 9, 120, 60);
    EXPECT_EQ(SendMessage(m, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(m, EM_LINEINDEX, 2, 0), 10);
    EXPECT_EQ(SendMessage(m, EM_LINELENGTH, 10, 0), 5);
    EXPECT_EQ(SendMessage(m, EM_LINEFROMCHAR, 6, 0), 1);
    EXPECT_TRUE(SendMessage(m, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS);
    FarBuffer line(16);
    *reinterpret_cast<WORD*>(line.host) = 16;
    EXPECT_EQ(SendMessage(m, EM_GETLINE, 1, line.far), 3);
    EXPECT_EQ(std::string(line.host, 3), "two");
  });
  run();
  // The text a control is made with changes nothing it would report.
  EXPECT_EQ(Notes(), (Strings{"8:1024", "8:768", "8:1024", "8:768", "8:256", "8:512"}));
}

TEST_F(ControlTest, ListBox_SortedFindDataAndSelection) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND lb = Child(parent, "LISTBOX", "", LBS_SORT | LBS_NOTIFY | WS_VSCROLL, 5, 100, 80);
    for (const char* s : {"pear", "Apple", "fig", "banana"}) SendMessage(lb, LB_ADDSTRING, 0, Far(s));
    FarBuffer buf(32);
    std::vector<std::string> order;
    for (int i = 0; i < SendMessage(lb, LB_GETCOUNT, 0, 0); ++i) {
      EXPECT_EQ(SendMessage(lb, LB_GETTEXT, static_cast<WPARAM>(i), buf.far), SendMessage(lb, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
      order.push_back(buf.host);
    }
    EXPECT_EQ(order, (Strings{"Apple", "banana", "fig", "pear"}));  // case-blind order
    struct Find {
      UINT msg;
      int after;
      const char* text;
      LRESULT want;
    };
    const Find finds[] = {
        {LB_FINDSTRING, -1, "B", 1},          {LB_FINDSTRING, 1, "b", 1},  // wraps back to itself
        {LB_FINDSTRINGEXACT, -1, "FIG", 2},   {LB_FINDSTRINGEXACT, -1, "fi", LB_ERR},
        {LB_FINDSTRING, -1, "z", LB_ERR},
    };
    for (const Find& f : finds) {
      EXPECT_EQ(SendMessage(lb, f.msg, static_cast<WPARAM>(f.after), Far(f.text)), f.want) << f.text;
    }
    EXPECT_EQ(SendMessage(lb, LB_SETITEMDATA, 2, 0xCAFE), 0);
    EXPECT_EQ(SendMessage(lb, LB_GETITEMDATA, 2, 0), 0xCAFE);
    EXPECT_EQ(SendMessage(lb, LB_GETITEMDATA, 9, 0), LB_ERR);
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessage(lb, LB_SETCURSEL, 3, 0), 3);
    EXPECT_EQ(SendMessage(lb, LB_DELETESTRING, 0, 0), 3);  // selection follows its item
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessage(lb, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_TRUE(Notes().empty());  // no notification for the program's own changes
    SendMessage(lb, WM_KEYDOWN, VK_DOWN, 0);
    SendMessage(lb, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(SendMessage(lb, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessage(lb, LB_SETTOPINDEX, 1, 0), 0);
    EXPECT_EQ(SendMessage(lb, LB_GETTOPINDEX, 0, 0), 1);
    SendMessage(lb, LB_SETHORIZONTALEXTENT, 300, 0);
    EXPECT_EQ(SendMessage(lb, LB_GETHORIZONTALEXTENT, 0, 0), 300);
    EXPECT_EQ(SendMessage(lb, LB_INSERTSTRING, 9, Far("x")), LB_ERR);
    SendMessage(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(lb, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(lb, LB_GETTEXT, 0, buf.far), LB_ERR);
  });
  run();
  EXPECT_EQ(Notes(), (Strings{"5:1", "5:1"}));  // LBN_SELCHANGE for each key
}

TEST_F(ControlTest, ListBox_UnsortedInsertKeepsOrder) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND lb = Child(parent, "LISTBOX", "", 0, 5, 100, 80);
    SendMessage(lb, LB_ADDSTRING, 0, Far("b"));
    SendMessage(lb, LB_ADDSTRING, 0, Far("a"));
    EXPECT_EQ(SendMessage(lb, LB_INSERTSTRING, 0, Far("[none]")), 0);
    EXPECT_EQ(SendMessage(lb, LB_INSERTSTRING, static_cast<WPARAM>(-1), Far("z")), 3);
    FarBuffer buf(16);
    SendMessage(lb, LB_GETTEXT, 2, buf.far);
    EXPECT_STREQ(buf.host, "a");
    SendMessage(lb, WM_KEYDOWN, VK_DOWN, 0);  // no LBS_NOTIFY: no notification
  });
  run();
  EXPECT_TRUE(Notes().empty());
}

TEST_F(ControlTest, ComboBox_ListEditFieldAndNotifications) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND list = Child(parent, "COMBOBOX", "", CBS_DROPDOWNLIST, 3, 100, 80);
    for (const char* s : {"COM1", "COM2", "COM3"}) SendMessage(list, CB_ADDSTRING, 0, Far(s));
    EXPECT_EQ(SendMessage(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), Far("com2")), 1);
    char text[16];
    GetWindowText(list, text, sizeof text);
    EXPECT_STREQ(text, "COM2");
    EXPECT_EQ(SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Far("com3")), 2);
    EXPECT_EQ(SendMessage(list, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), CB_ERR);
    SendMessage(list, CB_SETCURSEL, 0, 0);
    SendMessage(list, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 1);
    EXPECT_GT(SendMessage(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 0);
    SendMessage(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 20);
    EXPECT_EQ(SendMessage(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 20);
    EXPECT_EQ(SendMessage(list, CB_INSERTSTRING, 0, Far("[none]")), 0);
    EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 2);  // the selection moved with its item

    HWND combo = Child(parent, "COMBOBOX", "", CBS_DROPDOWN, 4, 100, 80);
    SendMessage(combo, CB_LIMITTEXT, 3, 0);
    for (char ch : std::string("abcd")) SendMessage(combo, WM_CHAR, static_cast<BYTE>(ch), 0);
    GetWindowText(combo, text, sizeof text);
    EXPECT_STREQ(text, "abc");
    SendMessage(combo, WM_SETFOCUS, 0, 0);
    SendMessage(combo, WM_KILLFOCUS, 0, 0);
  });
  run();
  EXPECT_EQ(Notes(), (Strings{"3:1", "4:6", "4:5", "4:6", "4:5", "4:6", "4:5", "4:3", "4:4"}));
}

TEST_F(ControlTest, Static_IconAndScrollBarRange) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND icon = Child(parent, "STATIC", "", SS_ICON, 1021, 32, 32);
    HICON q = LoadIcon(0, MAKEINTRESOURCE(IDI_QUESTION));
    HICON x = LoadIcon(0, MAKEINTRESOURCE(IDI_EXCLAMATION));
    EXPECT_EQ(SendMessage(icon, STM_SETICON, q, 0), 0);
    EXPECT_EQ(SendMessage(icon, STM_SETICON, x, 0), q);
    EXPECT_EQ(SendMessage(icon, STM_GETICON, 0, 0), x);
    EXPECT_EQ(SendMessage(icon, WM_GETDLGCODE, 0, 0), DLGC_STATIC);

    HWND bar = Child(parent, "SCROLLBAR", "", SBS_VERT, 40, 16, 100);
    SetScrollRange(bar, SB_CTL, 0, 10, TRUE);
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 20, TRUE), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 10);  // clamped to the range
    SetScrollRange(bar, SB_CTL, 0, 4, FALSE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 4);
    int lo = -1, hi = -1;
    GetScrollRange(parent, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
  });
  run();
}

}  // namespace
