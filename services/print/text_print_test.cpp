// Text printing on a PC: the pages it makes (read back with pdftotext and
// pdfinfo), cancel from the abort box, and every failure path giving back
// the box, the DC and the cursor.
#include "services/print/text_print.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/printer/printer.h"
#include "platform/resource/rc.h"
#include "platform/resource/resource.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"
#include "testsupport/pdf.h"

namespace {

using namespace win16;
namespace fs = std::filesystem;
using pcv::services::print_text_file;
using pcv::testing::FilesIn;
using pcv::testing::PdfLines;
using pcv::testing::PdfPages;

const pcv::resource::ResourceScript kScript{PCV_ABORTDLG_RC};
const pcv::ModuleDef kPrintTest{.name = "PRTTEST", .fileName = "PRTTEST.DLL",
                                .kind = pcv::ModuleKind::Library, .resources = &kScript};
pcv::ModuleRegistration reg(kPrintTest);

const char kDevice[] = "[windows]\r\ndevice=PC-Vosta Printer,PCVPRN, LPT1:\r\n";

class TextPrintTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(kPrintTest);
    writeFile("C:\\WINDOWS\\WIN.INI", kDevice);
    // 80 characters a line, 66 lines of text height: 65 lines a page.
    pc().config().settings["printer.page"] = "2400x3300";
    pc().config().settings["printer.cell"] = "30x50";
  }
  fs::path out() const { return root_ / "PRINTER"; }
  // Prints C:\TEMP\<name> holding `text`; the result of print_text_file.
  int print(const std::string& name, const std::string& text, const char* title = "job") {
    writeFile("C:\\TEMP\\" + name, text);
    int result = -1;
    spawn("printer", [&] {
      HINSTANCE inst = LoadLibrary("C:\\WINDOWS\\PRTTEST.DLL");
      ASSERT_GE(inst, 32);
      const HCURSOR before = GetCursor();
      result = print_text_file(inst, name.c_str(), "C:\\TEMP", title);
      EXPECT_EQ(GetCursor(), before);
      EXPECT_EQ(FindWindow(nullptr, "PrintFile"), 0);
    });
    run();
    return result;
  }
  bool exists(const std::string& dosPath) const { return fs::exists(hostPath(dosPath)); }
};

std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

TEST_F(TextPrintTest, LaysFilesOutOnPagesWithoutABlankOne) {
  struct Case {
    const char* what;
    std::string text;
    int pages;  // 0: no PDF at all
    size_t firstPageLines;
    const char* lastLine;
  };
  const std::string longLine(250, 'x');
  const Case cases[] = {
      {"250 characters at 80 a line", longLine + "\n", 1, 4, "xxxxxxxxxx"},
      {"the last line has no LF", "first\r\nlast", 1, 2, "last"},
      {"65 lines fill one page exactly", Lines(1, 65), 1, 65, "line 65"},
      {"66 lines start a second page", Lines(1, 66), 2, 65, "line 66"},
      {"an empty file prints nothing", "", 0, 0, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string title = "job" + std::to_string(++n);
    ASSERT_EQ(print("F" + std::to_string(n) + ".TXT", c.text, title.c_str()), 0);
    EXPECT_FALSE(exists("C:\\TEMP\\F" + std::to_string(n) + ".TXT"));  // deleted after printing
    const fs::path pdf = out() / (title + ".pdf");
    if (c.pages == 0) {
      EXPECT_FALSE(fs::exists(pdf));
      continue;
    }
    ASSERT_EQ(PdfPages(pdf), c.pages);
    const auto pages = PdfLines(pdf);
    ASSERT_EQ(pages.size(), static_cast<size_t>(c.pages));
    EXPECT_EQ(pages[0].size(), c.firstPageLines);
    EXPECT_EQ(pages.back().back(), c.lastLine);
  }
  // The wrapped line: 80, 80, 80 and 10 characters.
  const auto wrapped = PdfLines(out() / "job1.pdf")[0];
  EXPECT_EQ(wrapped[0].size(), 80u);
  EXPECT_EQ(wrapped[2].size(), 80u);
}

TEST_F(TextPrintTest, FailuresShowTheirBoxAndKeepTheFile) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* name;
    const char* box;
  };
  const Case cases[] = {
      {"no file", [] {}, "NONE.TXT", "Cannot access C:\\TEMP\\NONE.TXT"},
      {"no device= entry", [&] { writeFile("C:\\WINDOWS\\WIN.INI", "[windows]\r\n"); }, "KEEP.TXT",
       "Cannot print C:\\TEMP\\KEEP.TXT"},
      // A printer folder that cannot be made: the job cannot start.
      {"the job cannot start",
       [&] {
         writeFile("C:\\BLOCK", "a file where the folder would be");
         pc().config().settings["printer.folder"] = (hostC() / "BLOCK" / "OUT").string();
       },
       "KEEP.TXT", "Unable to start print job"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("C:\\WINDOWS\\WIN.INI", kDevice);
    c.arrange();
    writeFile("C:\\TEMP\\KEEP.TXT", "x\n");
    const size_t boxes = pcv::user::MessageBoxLog().size();
    int result = -1;
    spawn("printer", [&] {
      HINSTANCE inst = LoadLibrary("C:\\WINDOWS\\PRTTEST.DLL");
      const HCURSOR before = GetCursor();
      // The directory's own backslash is not doubled.
      result = print_text_file(inst, c.name, "C:\\TEMP\\", "job");
      EXPECT_EQ(GetCursor(), before);
      EXPECT_EQ(FindWindow(nullptr, "PrintFile"), 0);
    });
    run();
    EXPECT_EQ(result, 1);
    ASSERT_EQ(pcv::user::MessageBoxLog().size(), boxes + 1);
    const auto& box = pcv::user::MessageBoxLog().back();
    EXPECT_EQ(box.caption, "PC-Vosta Print Services Error");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(box.text, c.box);
    EXPECT_TRUE(exists("C:\\TEMP\\KEEP.TXT"));
  }
}

TEST_F(TextPrintTest, CancelInTheBoxAbortsTheJob) {
  writeFile("C:\\TEMP\\LONG.TXT", Lines(1, 300));
  int result = -1;
  spawn("printer", [&] {
    HINSTANCE inst = LoadLibrary("C:\\WINDOWS\\PRTTEST.DLL");
    result = print_text_file(inst, "LONG.TXT", "C:\\TEMP", "cancelled");
  });
  // The user: once the box shows, Cancel.
  spawn("user", [&] {
    HWND box = 0;
    while (!(box = FindWindow(nullptr, "PrintFile"))) Yield();
    char shown[80] = "";
    GetDlgItemText(box, 501, shown, sizeof shown);
    EXPECT_STREQ(shown, "C:\\TEMP\\LONG.TXT");
    EXPECT_EQ(GetFocus(), GetDlgItem(box, IDCANCEL));
    PostMessage(box, WM_COMMAND, IDCANCEL, MAKELONG(GetDlgItem(box, IDCANCEL), BN_CLICKED));
  });
  run();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(exists("C:\\TEMP\\LONG.TXT"));
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(out(), ec) || fs::is_empty(out(), ec));  // nothing half-printed
}

}  // namespace
