#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard/clipboard.h"
#include "platform/controls/controls.h"
#include "platform/controls/test_parent.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using namespace pcv::controls::testing;

using EditCaretTest = ControlFixture;

// The width of `text` in the system font, as the control measures it.
int Width(HWND h, const std::string& text) {
  HDC dc = pcv::controls::ClientDc(h);
  const int w = LOWORD(GetTextExtent(dc, text.c_str(), static_cast<INT>(text.size())));
  pcv::controls::ReleaseClientDc(dc);
  return w;
}

// Keys as words: L R U D H E (Home, End), with '+' for Shift and '^' for
// Ctrl in front.
void Press(HWND e, const std::string& keys) {
  size_t p = 0;
  while (p < keys.size()) {
    if (keys[p] == ' ') {
      ++p;
      continue;
    }
    bool shift = false, ctrl = false;
    for (; keys[p] == '+' || keys[p] == '^'; ++p) (keys[p] == '+' ? shift : ctrl) = true;
    const char k = keys[p++];
    const BYTE vk = k == 'L' ? VK_LEFT : k == 'R' ? VK_RIGHT : k == 'U' ? VK_UP : k == 'D' ? VK_DOWN
                  : k == 'H' ? VK_HOME : VK_END;
    SetShiftCtrl(shift, ctrl);
    SendMessage(e, WM_KEYDOWN, vk, 0);
    SetShiftCtrl(false, false);
  }
}

struct KeyCase {
  const char* name;
  std::string keys;
  WORD anchor, caret;
};

class EditKeyTest : public EditCaretTest, public ::testing::WithParamInterface<KeyCase> {};

// "one\r\ntwo three\r\nx": lines start at 0, 5 and 16.
TEST_P(EditKeyTest, MovesCaret) {
  const KeyCase c = GetParam();
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND e = Child(parent, "EDIT", "one\r\ntwo three\r\nx", ES_MULTILINE, 5, 200, 60);
    SetFocus(e);
    Press(e, c.keys);
    const WORD lo = std::min(c.anchor, c.caret), hi = std::max(c.anchor, c.caret);
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(lo, hi));
    // The caret stands where its offset is drawn.
    const auto caret = pcv::user::CurrentCaret();
    EXPECT_EQ(caret.owner, e);
    EXPECT_TRUE(caret.drawn);
    const size_t lineStart = c.caret >= 16 ? 16 : c.caret >= 5 ? 5 : 0;
    const std::string text = "one\r\ntwo three\r\nx";
    EXPECT_EQ(caret.rect.left, 2 + Width(e, text.substr(lineStart, c.caret - lineStart)));
  });
  run();
}

INSTANTIATE_TEST_SUITE_P(
    Edit, EditKeyTest,
    ::testing::Values(KeyCase{"EndOfLine", "E", 3, 3}, KeyCase{"RightSkipsLineBreak", "E R", 5, 5},
                      KeyCase{"LeftSkipsLineBreak", "D H L", 3, 3},
                      KeyCase{"DownKeepsColumn", "R R D", 7, 7},
                      KeyCase{"DownToShortLineGoesToItsEnd", "E R E U D D", 17, 17},
                      KeyCase{"UpOnFirstLineStays", "R U", 1, 1},
                      KeyCase{"ShiftSelectsFromAnchor", "R +E +L", 1, 2},
                      KeyCase{"ShiftAcrossLines", "R +D", 1, 6},
                      KeyCase{"MoveDropsSelection", "+E L", 2, 2},
                      KeyCase{"CtrlEndAndHome", "^E", 17, 17}, KeyCase{"CtrlHome", "D D ^H", 0, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

TEST_F(EditCaretTest, Caret_FocusShowsItInvertedHidingRestores) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND e = Child(parent, "EDIT", "", 0, 5, 100, 20);
    HWND other = Child(parent, "EDIT", "", 0, 6, 100, 20);
    EXPECT_EQ(pcv::user::CurrentCaret().owner, 0);
    SetFocus(e);
    auto caret = pcv::user::CurrentCaret();
    ASSERT_EQ(caret.owner, e);
    EXPECT_EQ(caret.hideCount, 0);
    EXPECT_EQ(caret.rect.right - caret.rect.left, 1);
    HDC dc = pcv::controls::ClientDc(e);
    const COLORREF shown = GetPixel(dc, caret.rect.left, caret.rect.top + 1);
    EXPECT_NE(shown, GetPixel(dc, caret.rect.left + 5, caret.rect.top + 1));
    EXPECT_FALSE(HideCaret(other));  // not its caret
    EXPECT_TRUE(HideCaret(e));
    EXPECT_TRUE(HideCaret(0));
    EXPECT_EQ(GetPixel(dc, caret.rect.left, caret.rect.top + 1), GetPixel(dc, caret.rect.left + 5, caret.rect.top + 1));
    ShowCaret(e);
    EXPECT_FALSE(pcv::user::CurrentCaret().drawn);  // still hidden once
    ShowCaret(e);
    EXPECT_TRUE(pcv::user::CurrentCaret().drawn);
    EXPECT_EQ(GetPixel(dc, caret.rect.left, caret.rect.top + 1), shown);
    pcv::controls::ReleaseClientDc(dc);
    SetFocus(other);  // the caret moves with the focus
    EXPECT_EQ(pcv::user::CurrentCaret().owner, other);
    SetFocus(0);
    EXPECT_EQ(pcv::user::CurrentCaret().owner, 0);
    EXPECT_FALSE(ShowCaret(0));
    SetFocus(e);
    DestroyWindow(e);  // the caret goes with its window
    EXPECT_EQ(pcv::user::CurrentCaret().owner, 0);
  });
  run();
}

TEST_F(EditCaretTest, Mouse_ClickPlacesCaretShiftAndDragSelect) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND e = Child(parent, "EDIT", "one\r\ntwo three", ES_MULTILINE, 5, 200, 60);
    TEXTMETRIC tm{};
    HDC dc = pcv::controls::ClientDc(e);
    GetTextMetrics(dc, &tm);
    pcv::controls::ReleaseClientDc(dc);
    const int row2 = 1 + tm.tmHeight + 2;
    // Just past the middle of 'w' goes after it; just before, before it.
    const int tw = 2 + Width(e, "tw"), t = 2 + Width(e, "t");
    SendMessage(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(tw - 1, row2));
    SendMessage(e, WM_LBUTTONUP, 0, MAKELONG(tw - 1, row2));
    EXPECT_EQ(GetFocus(), e);
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(7, 7));
    SendMessage(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(t + 1, row2));
    SendMessage(e, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(6, 6));
    SendMessage(e, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELONG(1, 2));  // extends to line 1's start
    SendMessage(e, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(0, 6));
    SendMessage(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(1, 2));
    SendMessage(e, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(190, row2));  // past the end of line 2
    SendMessage(e, WM_LBUTTONUP, 0, 0);
    SendMessage(e, WM_MOUSEMOVE, 0, MAKELONG(1, 2));  // the button is up: no change
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(0, 14));
  });
  run();
}

TEST_F(EditCaretTest, SingleLine_ScrollsToKeepCaretInView) {
  spawn("T", [&] {
    HWND parent = MakeParent();
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
    HWND e = Child(parent, "EDIT", text.c_str(), ES_AUTOHSCROLL, 5, 60, 20);
    SetFocus(e);
    Press(e, "E");
    auto caret = pcv::user::CurrentCaret();
    EXPECT_LE(caret.rect.left, 60);
    EXPECT_GT(caret.rect.left, 30);
    // A click at the left edge finds the first character shown, not the first.
    SendMessage(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(3, 3));
    SendMessage(e, WM_LBUTTONUP, 0, 0);
    const LRESULT scrolled = SendMessage(e, EM_GETSEL, 0, 0);
    EXPECT_GT(LOWORD(scrolled), 20);
    // Dragging left of the text scrolls back one character a move.
    SendMessage(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(3, 3));
    SendMessage(e, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(-5, 3));
    SendMessage(e, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(-6, 3));
    SendMessage(e, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(LOWORD(scrolled) - 2, LOWORD(scrolled)));
    Press(e, "H");
    EXPECT_EQ(pcv::user::CurrentCaret().rect.left, 2);
    SendMessage(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(2 + Width(e, "ab"), 3));
    SendMessage(e, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(2, 2));
  });
  run();
}

// --- The clipboard ---

void PutText(HWND owner, const std::string& text) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(text.size() + 1));
  std::memcpy(GlobalLock(g), text.c_str(), text.size() + 1);
  GlobalUnlock(g);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, g);
  CloseClipboard();
}

std::string TextOnClipboard(HWND owner) {
  OpenClipboard(owner);
  HANDLE g = GetClipboardData(CF_TEXT);
  std::string t = g ? static_cast<const char*>(GlobalLock(g)) : "(none)";
  if (g) GlobalUnlock(g);
  CloseClipboard();
  return t;
}

enum class Via { Message, Char, Key };
struct ClipCase {
  const char* name;
  DWORD style;
  Via via;
  UINT what;  // the message, the character or the key
  bool shift, ctrl;
  std::string clipboardBefore;
  std::string text, clipboard;
  WORD caret;
};

class EditClipboardTest : public EditCaretTest, public ::testing::WithParamInterface<ClipCase> {};

// "hello" with "el" selected.
TEST_P(EditClipboardTest, Transfers) {
  const ClipCase c = GetParam();
  spawn("T", [&] {
    HWND parent = MakeParent();
    HWND e = Child(parent, "EDIT", "hello", c.style, 5, 100, 20);
    PutText(parent, c.clipboardBefore);
    SetFocus(e);
    SendMessage(e, EM_SETSEL, 0, MAKELONG(1, 3));
    if (c.via == Via::Message) {
      SendMessage(e, c.what, 0, 0);
    } else if (c.via == Via::Char) {
      SendMessage(e, WM_CHAR, c.what, 0);
    } else {
      SetShiftCtrl(c.shift, c.ctrl);
      SendMessage(e, WM_KEYDOWN, c.what, 0);
      SetShiftCtrl(false, false);
    }
    char buf[32];
    GetWindowText(e, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), c.text);
    EXPECT_EQ(TextOnClipboard(parent), c.clipboard);
    EXPECT_EQ(HIWORD(SendMessage(e, EM_GETSEL, 0, 0)), c.caret);
  });
  run();
}

INSTANTIATE_TEST_SUITE_P(
    Edit, EditClipboardTest,
    ::testing::Values(
        ClipCase{"Copy", 0, Via::Message, WM_COPY, false, false, "old", "hello", "el", 3},
        ClipCase{"Cut", 0, Via::Message, WM_CUT, false, false, "old", "hlo", "el", 1},
        ClipCase{"ClearLeavesClipboard", 0, Via::Message, WM_CLEAR, false, false, "old", "hlo", "old", 1},
        ClipCase{"Paste", 0, Via::Message, WM_PASTE, false, false, "XY", "hXYlo", "XY", 3},
        ClipCase{"PasteStopsAtLineBreak", 0, Via::Message, WM_PASTE, false, false, "ab\r\ncd", "hablo",
                 "ab\r\ncd", 3},
        ClipCase{"PasteMultiLineKeepsBreak", ES_MULTILINE, Via::Message, WM_PASTE, false, false, "a\r\nb",
                 "ha\r\nblo", "a\r\nb", 5},
        ClipCase{"PasswordGivesNothingAway", ES_PASSWORD, Via::Message, WM_CUT, false, false, "old", "hello",
                 "old", 3},
        ClipCase{"ReadOnlyTakesNoCut", ES_READONLY, Via::Message, WM_CUT, false, false, "old", "hello",
                 "old", 3},
        ClipCase{"ReadOnlyCopies", ES_READONLY, Via::Message, WM_COPY, false, false, "old", "hello", "el", 3},
        ClipCase{"ReadOnlyTakesNoPaste", ES_READONLY, Via::Message, WM_PASTE, false, false, "XY", "hello",
                 "XY", 3},
        ClipCase{"CtrlC", 0, Via::Char, 0x03, false, false, "old", "hello", "el", 3},
        ClipCase{"CtrlX", 0, Via::Char, 0x18, false, false, "old", "hlo", "el", 1},
        ClipCase{"CtrlV", 0, Via::Char, 0x16, false, false, "XY", "hXYlo", "XY", 3},
        ClipCase{"ShiftDelCuts", 0, Via::Key, VK_DELETE, true, false, "old", "hlo", "el", 1},
        ClipCase{"ShiftInsPastes", 0, Via::Key, VK_INSERT, true, false, "XY", "hXYlo", "XY", 3},
        ClipCase{"CtrlInsCopies", 0, Via::Key, VK_INSERT, false, true, "old", "hello", "el", 3}),
    [](const ::testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

}  // namespace
