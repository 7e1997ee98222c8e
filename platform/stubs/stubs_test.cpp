#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/controls/test_parent.h"
#include "platform/dialog/test_keys.h"
#include "platform/kernel/kernel.h"
#include "platform/stubs/stubs.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::controls::testing::Far;
using pcv::controls::testing::FarBuffer;

class StubsTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    writeFile("C:\\DATA\\A.TXT", "a");
    writeFile("C:\\DATA\\B.DOC", "b");
  }
};

TEST_F(StubsTest, Zeb3d_LoadsFromSystemDirAndCountsRegistrations) {
  spawn("T", [&] {
    HINSTANCE lib = LoadLibrary("ZEB3DV2.DLL");
    ASSERT_GE(lib, 32);
    EXPECT_NE(GetProcAddress(lib, "Ctl3dRegister"), nullptr);
    EXPECT_NE(GetProcAddress(lib, "Ctl3dDialogProc"), nullptr);
    HINSTANCE me = GetCurrentTask();
    EXPECT_FALSE(Ctl3dAutoSubclass(me));
    EXPECT_TRUE(Ctl3dRegister(me));
    EXPECT_TRUE(Ctl3dAutoSubclass(me));
    EXPECT_TRUE(Ctl3dUnregister(me));
    EXPECT_FALSE(Ctl3dUnregister(me));
    EXPECT_TRUE(Ctl3dColorChange());
    EXPECT_EQ(Ctl3dDialogProc(0, WM_INITDIALOG, 0, 0), TRUE);
    EXPECT_EQ(Ctl3dDialogProc(0, WM_COMMAND, 1, 0), FALSE);
  });
  run();
}

TEST_F(StubsTest, WinHelp_RecordsCallsAndKeys) {
  spawn("T", [&] {
    EXPECT_TRUE(WinHelp(0, "pcvosta.hlp", HELP_CONTEXT, 162));
    EXPECT_TRUE(WinHelp(0, "pcvosta.hlp", HELP_PARTIALKEY, static_cast<DWORD>(Far(""))));
    EXPECT_TRUE(WinHelp(0, "pcvosta.hlp", HELP_QUIT, 0));
  });
  run();
  const auto& log = pcv::stubs::WinHelpLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].file, "pcvosta.hlp");
  EXPECT_EQ(log[0].command, HELP_CONTEXT);
  EXPECT_EQ(log[0].data, 162u);
  EXPECT_EQ(log[1].command, HELP_PARTIALKEY);
  EXPECT_EQ(log[1].key, "");
  EXPECT_EQ(log[2].command, HELP_QUIT);
}

struct Ofn {
  OPENFILENAME o{};
  FarBuffer file{64};
  FarBuffer title{16};
  Ofn(const char* initialDir, DWORD flags) {
    o.lStructSize = sizeof o;
    o.lpstrFilter = static_cast<FARPTR>(FarFilter());
    o.nFilterIndex = 1;
    o.lpstrFile = static_cast<FARPTR>(file.far);
    o.nMaxFile = 64;
    o.lpstrFileTitle = static_cast<FARPTR>(title.far);
    o.nMaxFileTitle = 16;
    o.lpstrInitialDir = static_cast<FARPTR>(Far(initialDir));
    o.lpstrDefExt = static_cast<FARPTR>(Far("txt"));
    o.Flags = flags;
  }
  static LPARAM FarFilter() {
    // "Text Files\0*.txt\0All\0*.*\0\0"
    static const char f[] = "Text Files\0*.txt\0All\0*.*\0";
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof f + 1);
    void* p = GlobalLock(g);
    std::memcpy(p, f, sizeof f);
    return static_cast<LPARAM>(FarPtrOf(p));
  }
};

TEST_F(StubsTest, GetOpenFileName_DialogListsMatchingFilesAndReturnsThePath) {
  spawn("T", [&] {
    Ofn f("C:\\DATA", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    // Tab to the list, the first (and only) *.txt file, Enter.
    for (const char* k : {"TAB", "DOWN", "ENTER"}) pcv::dialog::testing::Press(k);
    ASSERT_TRUE(GetOpenFileName(&f.o));
    EXPECT_STREQ(f.file.host, "C:\\DATA\\A.TXT");
    EXPECT_EQ(f.o.nFileOffset, 8u);
    EXPECT_EQ(f.o.nFileExtension, 10u);
    EXPECT_STREQ(f.title.host, "A.TXT");
  });
  run();
}

TEST_F(StubsTest, FileDialogs_ScriptedAnswersAreCheckedLikeTypedOnes) {
  spawn("T", [&] {
    pcv::stubs::SetFileDialogHandler([](const std::string& title, bool save) -> std::optional<std::string> {
      if (title == "Pick") return std::nullopt;  // the user cancels
      return save ? "a" : "missing";
    });
    {
      Ofn f("C:\\DATA", OFN_FILEMUSTEXIST);
      EXPECT_FALSE(GetOpenFileName(&f.o));  // not there: the notice, then no path
      EXPECT_EQ(CommDlgExtendedError(), 0u);
      f.o.lpstrTitle = static_cast<FARPTR>(Far("Pick"));
      EXPECT_FALSE(GetOpenFileName(&f.o));
    }
    {
      // "a" gets the default extension and exists: the overwrite question.
      pcv::user::ScriptMessageBox("Save As", IDNO, 1);
      Ofn f("C:\\DATA", OFN_OVERWRITEPROMPT);
      EXPECT_FALSE(GetSaveFileName(&f.o));
      pcv::user::ScriptMessageBox("Save As", IDYES, 1);
      EXPECT_TRUE(GetSaveFileName(&f.o));
      EXPECT_STREQ(f.file.host, "C:\\DATA\\A.TXT");
      // A buffer too small: the size needed in its first word.
      f.o.nMaxFile = 4;
      pcv::user::ScriptMessageBox("Save As", IDYES, 1);
      EXPECT_FALSE(GetSaveFileName(&f.o));
      EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
      WORD need;
      std::memcpy(&need, f.file.host, 2);
      EXPECT_EQ(need, 14);
      f.o.lStructSize = 10;
      EXPECT_FALSE(GetSaveFileName(&f.o));
      EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    }
  });
  run();
  const auto& boxes = pcv::user::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_NE(boxes[0].text.find("File not found"), std::string::npos);
  EXPECT_NE(boxes[1].text.find("already exists"), std::string::npos);
}

}  // namespace
