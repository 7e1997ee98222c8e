// A terminal of the X server prints through LPRECV: the server drops the
// file in the unit's files directory and tells LPRECV, found by its window
// class, that directory (in a global block LPRECV frees) and the file's
// number.  Text comes out of the printer's PDF, read back with pdftotext
// and pdfinfo; other bytes go raw through Print Manager, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "services/testing/service_pc.h"
#include "testsupport/pdf.h"
#include "ui/config/conflib.h"

namespace pcv::services::lpd {
namespace {

using namespace win16;
namespace fs = std::filesystem;
using pcv::testing::FilesIn;
using pcv::testing::PdfLines;
using pcv::testing::PdfPages;

constexpr char kLprecvClass[] = "KTR_LprecvWClass";

// The handles of the blocks that may pass between tasks.
std::set<HGLOBAL> SharedBlocks() {
  std::set<HGLOBAL> all;
  for (const auto& [sel, b] : pcv::kernel::Heap().blocks())
    if (b.flags & GMEM_DDESHARE) all.insert(b.handle);
  return all;
}

// Those of `now` that were not there `before`.
std::vector<HGLOBAL> Added(const std::set<HGLOBAL>& before, const std::set<HGLOBAL>& now) {
  std::vector<HGLOBAL> added;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
  return added;
}

std::string Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class TerminalPrintTest : public testing::ServicePcTest {
 protected:
  int port = 0;

  void SetUp() override {
    port = mapPort(515, SOCK_STREAM);
    ServicePcTest::SetUp();
    installModule(*pcv::FindModuleDef("LPRECV"), "C:\\VOSTA");
    writeFile("C:\\WINDOWS\\WIN.INI", "[windows]\r\ndevice=PC-Vosta Printer,PCVPRN,LPT1:\r\n");
    fs::create_directories(hostPath("C:\\FILES"));
  }
  fs::path out() const { return root_ / "PRINTER"; }
  // Whether the printer or Print Manager took a job since report `from`;
  // waits (yielding) a while for it.
  bool WaitPrinted(size_t from) {
    for (int i = 0; i < 5000; ++i) {
      const auto& r = pc().reports();
      for (size_t k = from; k < r.size(); ++k)
        if (r[k].starts_with("printer: ") || r[k].starts_with("print manager: ")) return true;
      Yield();
    }
    return false;
  }
};

TEST_F(TerminalPrintTest, TheServerHasLprecvPrintATerminalsFile) {
  struct Case {
    const char* what;
    std::string text;
    bool raw;
  };
  const Case cases[] = {
      {"plain text", "from the terminal\r\nits second line\r\n", false},
      {"an accented byte makes it raw", "caf\xE9 au lait\r\n\x1b[0m\r\n", true},
      {"text again, after the raw file", "third job\r\n", false},
  };
  spawnServer();
  spawn("driver", [&] {
    Start();
    // Without the line printer daemon a print is refused and leaves nothing.
    EXPECT_EQ(Exec("termprint lost"), "\1termprint: no print service");
    // The files directory, as the settings store it, relative to the
    // installation directory.
    ASSERT_EQ(ui::OpenConfigService(), 0);
    ui::SetConfigString("unit-installation-directory", "C:\\VOSTA");
    ui::SetConfigString("unit-files-directory-local", "..\\FILES\\");
    ui::ApplyConfig();
    ui::CloseConfigService();
    ASSERT_GT(WinExec("C:\\VOSTA\\LPRECV.EXE", SW_SHOWMINNOACTIVE), 32u);
    ASSERT_TRUE(WaitBound(port, SOCK_STREAM));
    HWND w = FindWindow(kLprecvClass, nullptr);
    ASSERT_NE(w, 0);
    const auto blocks = SharedBlocks();
    // One print and what came out (its failures leave the rest to run).
    auto print = [&](const Case& c) {
      fs::remove_all(out());
      const size_t reports = pc().reports().size();
      EXPECT_EQ(Exec("termprint " + c.text), std::string(1, '\0'));
      ASSERT_TRUE(WaitPrinted(reports));
      if (c.raw) {
        const auto raw = FilesIn(out(), ".prn");
        ASSERT_EQ(raw.size(), 1u);
        EXPECT_EQ(raw[0].filename().string(), "lprecv_-_temp_file_from_KTRterm.prn");
        EXPECT_EQ(Bytes(raw[0]), c.text);
        EXPECT_TRUE(FilesIn(out(), ".pdf").empty());
        return;
      }
      const auto pdfs = FilesIn(out(), ".pdf");
      ASSERT_EQ(pdfs.size(), 1u);
      EXPECT_EQ(pdfs[0].filename().string(), "lprecv_-_temp_file_from_KTRterm.pdf");
      EXPECT_EQ(PdfPages(pdfs[0]), 1);
      std::vector<std::string> want;
      for (size_t at = 0; at < c.text.size();) {
        const size_t crlf = c.text.find("\r\n", at);
        want.push_back(c.text.substr(at, crlf - at));
        at = crlf + 2;
      }
      EXPECT_EQ(PdfLines(pdfs[0]), std::vector<std::vector<std::string>>{want});
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      print(c);
    }
    // LPRECV freed each block the server gave it; the server kept none.
    EXPECT_TRUE(Added(blocks, SharedBlocks()).empty());
    // Printed text is deleted; the raw file stays (Print Manager copies it),
    // so the third job took the next number.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(hostPath("C:\\FILES"))) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, std::vector<std::string>{"PR0000.TMP"});
    // A files directory that does not exist: refused, and LPRECV is not
    // asked.
    ASSERT_EQ(ui::OpenConfigService(), 0);
    ui::SetConfigString("unit-files-directory-local", "C:\\NOWHERE");
    ui::ApplyConfig();
    ui::CloseConfigService();
    const size_t reports = pc().reports().size();
    EXPECT_EQ(Exec("termprint lost"), "\1termprint: cannot create C:\\NOWHERE\\pr0000.tmp");
    EXPECT_FALSE(WaitPrinted(reports));
    EXPECT_TRUE(Added(blocks, SharedBlocks()).empty());
    CloseService(w);
    StopServer();
    vostsock::VKCLEANUP();
  });
  run();
  EXPECT_TRUE(user::MessageBoxLog().empty());
}

}  // namespace
}  // namespace pcv::services::lpd
