#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "platform/dialog/test_keys.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/thunks.h"
#include "ui/tabs/editor.h"
#include "ui/tabs/ktrtabs.h"
#include "testsupport/pc_fixture.h"

namespace pcv::tabs {
namespace {

using namespace win16;

class EditorTest : public testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(KtrTabsModule());
  }
  static HINSTANCE Load() {
    HINSTANCE h = LoadLibrary("C:\\WINDOWS\\KTRTABS.DLL");
    EXPECT_GE(h, 32);
    return h;
  }
};

TEST_F(EditorTest, TranslateFlags_StyleAsText) {
  struct Row {
    DWORD style;
    const char* text;
  };
  const Row rows[] = {
      {0x50010031, "KTS_TABS_TOP | KTS_TABS_JUSTIFIED | KTS_TABS_SORTED "},
      {0x0A, "KTS_TABS_LEFT "},  // left wins over right
      {0x08, "KTS_TABS_RIGHT "},
      {0x00, "KTS_TABS_BOTTOM "},
      {0xC4, "KTS_TABS_BOTTOM | KTS_COLOR_BTNFACE | KTS_NOPREFIX "},
  };
  spawn("T", [&] {
    const HINSTANCE inst = Load();
    for (const Row& r : rows) {
      char buf[128];
      std::memset(buf, 'x', sizeof buf);
      EXPECT_EQ(WTRANSLATECTLFLAGS(r.style, buf, sizeof buf), std::strlen(r.text));
      EXPECT_STREQ(buf, r.text);
      std::memset(buf, 'x', sizeof buf);
      EXPECT_EQ(RWFLAGS(r.style, buf, sizeof buf), inst);  // the library's instance
      EXPECT_STREQ(buf, r.text);
    }
    // A small buffer takes what fits of each piece.
    char small[10];
    const UINT n = WTRANSLATECTLFLAGS(0x11, small, sizeof small);
    EXPECT_EQ(n, std::strlen(small));
    EXPECT_LT(n, sizeof small);
  });
  run();
}

TEST_F(EditorTest, ControlInfo_RecordsOfBothEditors) {
  spawn("T", [&] {
    Load();
    HGLOBAL info = HCTLINFO();
    ASSERT_NE(info, 0);
    EXPECT_GE(GlobalSize(info), 512u);
    auto* p = static_cast<const BYTE*>(GlobalLock(info));
    auto w = [&](int at) { return p[at] | (p[at + 1] << 8); };
    auto d = [&](int at) { return static_cast<DWORD>(w(at) | (w(at + 2) << 16)); };
    EXPECT_EQ(w(0), 64);
    EXPECT_EQ(w(2), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 4), "KTR Tabs");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 24), "KTR Tabs Custom Control");
    EXPECT_EQ(w(128), 0);
    EXPECT_EQ(w(130), 100);
    EXPECT_EQ(w(132), 100);
    EXPECT_EQ(d(134), 0x54000001u);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 138), "KTR Tabs");
    GlobalUnlock(info);
    GlobalFree(info);

    HGLOBAL rw = RWINFO();
    ASSERT_NE(rw, 0);
    EXPECT_GE(GlobalSize(rw), 560u);
    p = static_cast<const BYTE*>(GlobalLock(rw));
    EXPECT_EQ(w(0), 256);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 24), "KTR Tabs Custom Contr");  // 22 bytes
    EXPECT_EQ(d(134), 0x50000001u);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 138), "KTR Tabs Custom Contr");
    EXPECT_EQ(w(160), 0);  // tool bitmap and drop cursor
    EXPECT_EQ(w(162), 0);
    GlobalUnlock(rw);
    GlobalFree(rw);

    HGLOBAL list = LISTCLASSES(nullptr, 0, nullptr, nullptr);
    ASSERT_NE(list, 0);
    EXPECT_GE(GlobalSize(list), 34u);
    p = static_cast<const BYTE*>(GlobalLock(list));
    EXPECT_EQ(w(0), 1);
    EXPECT_EQ(ProcOfThunk(d(2)), reinterpret_cast<FARPROC>(&RWINFO));
    EXPECT_EQ(ProcOfThunk(d(6)), reinterpret_cast<FARPROC>(&RWSTYLE));
    EXPECT_EQ(ProcOfThunk(d(10)), reinterpret_cast<FARPROC>(&RWFLAGS));
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 14), "KTR Tabs");
    GlobalUnlock(list);
    GlobalFree(list);
  });
  run();
}

struct StyleCase {
  const char* name;
  DWORD style;
  const char* keys;  // pressed while the dialog runs
  BOOL result;
  DWORD stored;
};

class StyleDialogTest : public EditorTest, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(StyleDialogTest, Confirm) {
  const StyleCase c = GetParam();
  spawn("T", [&] {
    Load();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 300);
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    std::memcpy(p + kStyleOffset, &c.style, 4);
    GlobalUnlock(block);
    // The keys wait in the queue for the dialog's own loop.
    std::istringstream in(c.keys);
    std::string token;
    while (in >> token) dialog::testing::Press(token);
    EXPECT_EQ(FSHOWCTLSTYLEDLG(0, block, nullptr, nullptr), c.result);
    p = static_cast<BYTE*>(GlobalLock(block));
    DWORD stored;
    std::memcpy(&stored, p + kStyleOffset, 4);
    EXPECT_EQ(stored, c.stored);
    GlobalUnlock(block);
    GlobalFree(block);
  });
  run();
}

INSTANTIATE_TEST_SUITE_P(
    Editor, StyleDialogTest,
    ::testing::Values(
        // Left and right bits: the dialog checks "&Left", and OK keeps only it.
        StyleCase{"LeftWinsOverRight", 0x0A, "ENTER", 1, 0x02},
        StyleCase{"UnknownLowBitDropped", 0x50000101, "ENTER", 1, 0x50000001},
        StyleCase{"AllLowBitsKept", 0x500100F1, "ENTER", 1, 0x500100F1},
        StyleCase{"CancelStoresNothing", 0x50000101, "ESC", 0, 0x50000101},
        // Alt+B picks the bottom side, Alt+F the button face, Alt+V clears visible.
        StyleCase{"MnemonicsChangeTheStyle", 0x50000001, "A-b A-f A-v ENTER", 1, 0x40000044}),
    [](const ::testing::TestParamInfo<StyleCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace pcv::tabs
