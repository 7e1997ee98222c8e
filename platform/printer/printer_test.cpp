// The printer stand-in: a printer DC's escapes and text to PDF, the abort
// procedure while pages go out, and Print Manager's raw jobs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/printer/printer.h"
#include "testsupport/pc_fixture.h"
#include "testsupport/pdf.h"

namespace {

using namespace win16;
namespace fs = std::filesystem;
using pcv::testing::FilesIn;
using pcv::testing::PdfLines;
using pcv::testing::PdfPages;

class PrinterTest : public pcv::testing::PcFixture {
 protected:
  fs::path out() const { return root_ / "PRINTER"; }
};

int g_abortCalls = 0;
int g_abortAfter = 0;  // FALSE from this call on (0: never)
BOOL CountingAbort(HDC, INT) {
  ++g_abortCalls;
  return g_abortAfter == 0 || g_abortCalls < g_abortAfter;
}

int StartDoc(HDC dc, const char* title) {
  return Escape(dc, STARTDOC, static_cast<INT>(std::strlen(title)), title, nullptr);
}

TEST_F(PrinterTest, PagesGoToOnePdfPerJobAndTheAbortProcedureRunsEachPage) {
  pc().config().settings["printer.page"] = "600x800";
  spawn("print", [&] {
    HDC dc = CreateDC("PCVPRN", "PC-Vosta Printer", "LPT1:", nullptr);
    ASSERT_NE(dc, 0);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 600);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 800);
    TEXTMETRIC tm{};
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmAveCharWidth, 30);
    EXPECT_EQ(tm.tmHeight, 50);
    g_abortCalls = 0, g_abortAfter = 0;
    EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), SP_ERROR);  // no job yet
    Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(&CountingAbort), nullptr);
    ASSERT_GT(StartDoc(dc, "first job"), 0);
    EXPECT_EQ(StartDoc(dc, "again"), SP_ERROR);
    TextOut(dc, 0, 50, "Hello, printer", 14);
    EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
    TextOut(dc, 0, 50, "second page \xE9t\xE9", 16);
    EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
    EXPECT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
    EXPECT_EQ(g_abortCalls, 2);
    // A second job of the same title gets a file of its own.
    ASSERT_GT(StartDoc(dc, "first job"), 0);
    TextOut(dc, 0, 50, "other", 5);
    EXPECT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);  // the drawn page goes out
    EXPECT_TRUE(DeleteDC(dc));
  });
  run();
  ASSERT_EQ(PdfPages(out() / "first_job.pdf"), 2);
  const auto pages = PdfLines(out() / "first_job.pdf");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], std::vector<std::string>{"Hello, printer"});
  EXPECT_EQ(pages[1], std::vector<std::string>{"second page \xC3\xA9t\xC3\xA9"});
  EXPECT_EQ(PdfPages(out() / "first_job-2.pdf"), 1);
  EXPECT_EQ(FilesIn(out(), ".part").size(), 0u);
}

TEST_F(PrinterTest, AbortedCancelledAndUnfinishedJobsLeaveNothing) {
  spawn("print", [&] {
    // The abort procedure says no at the second page: the job is gone.
    HDC dc = CreateDC("pcvprn.drv", "P", "LPT1:", nullptr);
    g_abortCalls = 0, g_abortAfter = 2;
    Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(&CountingAbort), nullptr);
    ASSERT_GT(StartDoc(dc, "aborted"), 0);
    TextOut(dc, 0, 0, "one", 3);
    EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
    TextOut(dc, 0, 0, "two", 3);
    EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), SP_APPABORT);
    EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), SP_ERROR);
    // ABORTDOC, a DC deleted with its job open and a job without pages.
    g_abortAfter = 0;
    ASSERT_GT(StartDoc(dc, "abortdoc"), 0);
    TextOut(dc, 0, 0, "x", 1);
    EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
    EXPECT_GT(Escape(dc, ABORTDOC, 0, nullptr, nullptr), 0);
    ASSERT_GT(StartDoc(dc, "empty"), 0);
    EXPECT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
    ASSERT_GT(StartDoc(dc, "open"), 0);
    TextOut(dc, 0, 0, "x", 1);
    EXPECT_GT(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 0);
    DeleteDC(dc);
    EXPECT_EQ(CreateDC("NOSUCH", "P", "LPT1:", nullptr), 0);
  });
  run();
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(out(), ec) || fs::is_empty(out(), ec));
}

TEST_F(PrinterTest, SpoolFileCopiesRawJobsByteForByte) {
  std::string bytes;
  for (int i = 0; i < 256 * 40; ++i) bytes += static_cast<char>(i * 7);
  writeFile("C:\\TEMP\\RAW.BIN", bytes);
  spawn("spool", [&] {
    EXPECT_GT(SpoolFile("PC-Vosta Printer", "LPT1:", "lprecv - file \"a very long job title\"",
                        "C:/TEMP/RAW.BIN"),
              0);
    EXPECT_EQ(SpoolFile("PC-Vosta Printer", "LPT1:", "missing", "C:\\TEMP\\NONE.BIN"), SP_ERROR);
  });
  run();
  const auto jobs = FilesIn(out(), ".prn");
  ASSERT_EQ(jobs.size(), 1u);
  // The job name is cut to 31 characters.
  EXPECT_EQ(jobs[0].filename().string(), "lprecv_-_file__a_very_long_job_.prn");
  std::ifstream f(jobs[0], std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, bytes);
}

}  // namespace
