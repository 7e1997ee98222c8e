// Tab sets: pages read from their compiled templates, page switching with
// its notifications, the one-page cache and the mnemonics of hidden pages.
#include "ui/vsui/tab_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/test_parent.h"
#include "platform/dialog/dialog.h"
#include "platform/resource/resource.h"
#include "ui/vsui/testing/vsui_fixture.h"

namespace pcv::vsui {
namespace {

using testing::VsuiTest;

// Two templates that differ only in what comes before the first item: a
// font and a menu by number, or neither.
const resource::ResourceScript kScript{R"rc(
1 DIALOG 0, 0, 120, 60
STYLE WS_CHILD
MENU 77
FONT 8, "MS Sans Serif"
BEGIN
    PUSHBUTTON "&Add", 300, 4, 6, 40, 14
    LTEXT "No prefix &here", 301, 4, 24, 80, 9, SS_NOPREFIX
    EDITTEXT 302, 4, 36, 80, 12
END

2 DIALOG 0, 0, 120, 60
STYLE WS_CHILD
BEGIN
    PUSHBUTTON "&Add", 300, 4, 6, 40, 14
    LTEXT "No prefix &here", 301, 4, 24, 80, 9, SS_NOPREFIX
    EDITTEXT 302, 4, 36, 80, 12
END

10 DIALOG 0, 0, 200, 120
STYLE WS_POPUP | WS_VISIBLE | WS_CAPTION
CAPTION "Owner"
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "", 950, "KTR Tabs", 0x41, 4, 4, 192, 112
END
)rc"};

const ModuleDef kPages{
    .name = "PAGES", .fileName = "PAGES.DLL", .kind = ModuleKind::Library, .resources = &kScript};
ModuleRegistration kPagesReg(kPages);

std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

BOOL OwnerProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && wParam == 1999) {
    Notes().push_back(std::to_string(LOWORD(lParam)) + ":" + std::to_string(HIWORD(lParam)));
    return TRUE;
  }
  return msg == WM_INITDIALOG;
}

class TabSetTest : public VsuiTest {
 protected:
  void SetUp() override {
    VsuiTest::SetUp();
    installModule(kPages);
    Notes().clear();
  }
};

std::string Joined() {
  std::string s;
  for (const std::string& n : Notes()) s += (s.empty() ? "" : " ") + n;
  Notes().clear();
  return s;
}

TEST_F(TabSetTest, LoadPageTemplate_ReadsTheCompiledBytes) {
  spawn("ui", [] {
    HINSTANCE inst = LoadLibrary("C:\\WINDOWS\\PAGES.DLL");
    ASSERT_GE(inst, 32);
    const auto* raw =
        resource::RawResource(inst, MAKEINTRESOURCE(1), MAKEINTRESOURCE(resource::RT_DIALOG));
    ASSERT_NE(raw, nullptr);
    const std::vector<uint8_t>& b = *raw;
    // Style, item count, then x, y, cx, cy; the menu as 0xFF and its number.
    EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24, 0x40000040u);
    EXPECT_EQ(b[4], 3);
    EXPECT_EQ(b[9] | b[10] << 8, 120);
    EXPECT_EQ(b[11] | b[12] << 8, 60);
    EXPECT_EQ(b[13], 0xFF);
    EXPECT_EQ(b[14] | b[15] << 8, 77);

    PageRecord withFont{}, plain{};
    withFont.instance = plain.instance = inst;
    withFont.templateName = MAKEINTRESOURCE(1);
    plain.templateName = MAKEINTRESOURCE(2);
    ASSERT_EQ(LoadPageTemplate(&withFont), 1);
    ASSERT_EQ(LoadPageTemplate(&plain), 1);
    EXPECT_EQ(withFont.items, 3);
    EXPECT_EQ(withFont.width, 120);
    EXPECT_EQ(withFont.height, 60);
    for (PageRecord* p : {&withFont, &plain}) {
      ItemFields f{};
      char cls[kItemClassMax], text[kItemTextMax];
      const uint8_t* data = nullptr;
      const uint8_t* next =
          ParseDialogItem(p->firstItem, p->templateBase + p->templateSize, &f, cls, text, &data);
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(f.x, 4);
      EXPECT_EQ(f.y, 6);
      EXPECT_EQ(f.cx, 40);
      EXPECT_EQ(f.id, 300);
      EXPECT_STREQ(cls, "Button");
      EXPECT_STREQ(text, "&Add");
      EXPECT_EQ(data, nullptr);
      next = ParseDialogItem(next, p->templateBase + p->templateSize, &f, cls, text, &data);
      EXPECT_STREQ(cls, "Static");
      EXPECT_EQ(f.style & SS_NOPREFIX, SS_NOPREFIX);
    }
    FreePageTemplate(&withFont);
    FreePageTemplate(&plain);
    EXPECT_EQ(withFont.resource, 0);
  });
  run();
}

TEST(ParseDialogItem, OrdinalTextClassNameCreationDataAndTruncation) {
  // x y cx cy id style, class by name, text 0xFF + 7, two bytes of data.
  std::vector<uint8_t> item = {1, 0, 2, 0, 3, 0, 4, 0, 0x2C, 0x01, 0x03, 0, 0, 0x50};
  for (char c : std::string("KTR Tabs")) item.push_back(static_cast<uint8_t>(c));
  item.insert(item.end(), {0, 0xFF, 7, 0, 2, 0xAB, 0xCD, 0x99});
  ItemFields f{};
  char cls[kItemClassMax], text[kItemTextMax];
  const uint8_t* data = nullptr;
  const uint8_t* end = item.data() + item.size();
  const uint8_t* next = ParseDialogItem(item.data(), end, &f, cls, text, &data);
  ASSERT_EQ(next, end - 1) << "the next item starts after the creation data";
  EXPECT_EQ(f.id, 300);
  EXPECT_EQ(f.style, 0x50000003u);
  EXPECT_STREQ(cls, "KTR Tabs");
  EXPECT_STREQ(text, "#7");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 0xAB);
  // An item cut short is refused, never read past its end.
  EXPECT_EQ(ParseDialogItem(item.data(), item.data() + 20, &f, cls, text, &data), nullptr);
  // A class name longer than its buffer is cut, and the reading goes on.
  std::vector<uint8_t> longName = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  longName.insert(longName.end(), 100, 'c');
  longName.insert(longName.end(), {0, 'x', 0, 0});
  next = ParseDialogItem(longName.data(), longName.data() + longName.size(), &f, cls, text, &data);
  EXPECT_EQ(next, longName.data() + longName.size());
  EXPECT_EQ(std::string(cls), std::string(kItemClassMax - 1, 'c'));
  EXPECT_STREQ(text, "x");
}

TEST_F(TabSetTest, SelectTabPage_NotifiesAndKeepsOnePageAlive) {
  spawn("ui", [] {
    HINSTANCE inst = LoadLibrary("C:\\WINDOWS\\PAGES.DLL");
    ASSERT_GE(LoadLibrary("C:\\WINDOWS\\KTRTABS.DLL"), 32);
    HWND owner = CreateDialog(inst, MAKEINTRESOURCE(10), 0, OwnerProc);
    ASSERT_NE(owner, 0);
    TabSet set{};
    EXPECT_EQ(InitTabSet(nullptr, 1999, owner, 950, 0), 0);
    EXPECT_EQ(InitTabSet(&set, 1999, 0, 950, 0), 0) << "an owner window is required";
    ASSERT_EQ(InitTabSet(&set, 1999, owner, 950, 7), 1);
    SetPageCacheLimit(&set, 1, 1);
    EXPECT_EQ(GetTabSetValue(&set), 7u);
    EXPECT_EQ(AddTabPage(&set, inst, std::string(80, 'N').c_str(), 5, PF_EVICTABLE, 0), 0)
        << "80 characters";
    EXPECT_EQ(AddTabPage(&set, inst, "NOSUCHPAGE", 5, PF_EVICTABLE, 0), 0);
    ASSERT_EQ(AddTabPage(&set, inst, MAKEINTRESOURCE(1), 1, PF_EVICTABLE, 0), 1);
    ASSERT_EQ(AddTabPage(&set, inst, MAKEINTRESOURCE(2), 2, PF_EVICTABLE, 0), 2);
    EXPECT_EQ(GetPageCount(&set), 2);
    EXPECT_EQ(Joined(), "") << "pages are made on demand";

    ASSERT_EQ(SelectTabPage(&set, 1), 1);
    EXPECT_EQ(Joined(), "1:1 1:3 1:5 65535:7");
    HWND add = GetDlgItem(owner, 300);
    ASSERT_NE(add, 0);
    EXPECT_TRUE(IsWindowVisible(add));
    // Placed inside the tab control's page, centred, below the tab control.
    RECT tabs, button;
    GetWindowRect(GetDlgItem(owner, 950), &tabs);
    GetWindowRect(add, &button);
    EXPECT_GT(button.left, tabs.left);
    EXPECT_GT(button.top, tabs.top + 10);
    EXPECT_EQ(SelectTabPage(&set, 1), 1);
    EXPECT_EQ(Joined(), "") << "the current visible page: nothing happens";

    ASSERT_EQ(SelectTabPage(&set, 2), 1);
    EXPECT_EQ(Joined(), "1:4 1:6 2:1 1:2 2:3 2:5 65535:7");
    EXPECT_EQ(FindPageRecord(&set, 1)->windows, 0) << "the page left was evicted";
    EXPECT_EQ(set.created, 1);
    ASSERT_EQ(SelectTabPage(&set, 1), 1);
    EXPECT_EQ(Joined(), "2:4 2:6 1:1 2:2 1:3 1:5 65535:7")
        << "page 1 is made again from its template";
    EXPECT_EQ(GetCurrentPage(&set), 1);

    EXPECT_EQ(RemoveTabPage(&set, 1), 1);
    EXPECT_EQ(GetCurrentPage(&set), -1);
    EXPECT_EQ(GetDlgItem(owner, 300), 0);
    EXPECT_EQ(SelectTabPage(&set, 1), 0) << "a removed page cannot be selected";
    FreeTabSetPages(&set);
    EXPECT_EQ(GetPageCount(&set), 0);
    EXPECT_EQ(GetPageCount(nullptr), -1);
    DestroyWindow(owner);
  });
  run();
}

TEST_F(TabSetTest, HiddenPage_MnemonicsDisabledAndRestored) {
  spawn("ui", [] {
    HINSTANCE inst = LoadLibrary("C:\\WINDOWS\\PAGES.DLL");
    ASSERT_GE(LoadLibrary("C:\\WINDOWS\\KTRTABS.DLL"), 32);
    HWND owner = CreateDialog(inst, MAKEINTRESOURCE(10), 0, OwnerProc);
    TabSet set{};
    ASSERT_EQ(InitTabSet(&set, 1999, owner, 950, 0), 1);
    ASSERT_EQ(AddTabPage(&set, inst, MAKEINTRESOURCE(1), 1, PF_EVICTABLE | PF_CREATENOW, 0), 1);
    EXPECT_EQ(set.created, 1) << "made when added";
    ASSERT_EQ(SelectTabPage(&set, 1), 1);
    ShowTabSet(&set, false);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(owner, 300)));
    EXPECT_EQ(Text(GetDlgItem(owner, 300)),
              "\xFE"
              "Add");
    EXPECT_EQ(Text(GetDlgItem(owner, 301)), "No prefix &here") << "SS_NOPREFIX keeps its text";
    EXPECT_EQ(GetCurrentPage(&set), 1);
    Joined();
    ShowTabSet(&set, true);
    EXPECT_EQ(Text(GetDlgItem(owner, 300)), "&Add");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(owner, 300)));
    EXPECT_EQ(Joined(), "1:4 1:6 1:3 1:5 65535:7") << "the current page is selected again";
    FreeTabSetPages(&set);
    DestroyWindow(owner);
  });
  run();
}

}  // namespace
}  // namespace pcv::vsui
