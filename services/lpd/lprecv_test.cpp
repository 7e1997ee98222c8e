// LPRECV on a PC with Windows Sockets, against Debian's rlpr, rlpq and
// rlprm and scripted netcat sessions on the loopback.  Text jobs are read
// back from the printer's PDF (pdftotext, pdfinfo); raw jobs are compared
// byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/stubs/stubs.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "socket/vostsock.h"
#include "testsupport/host_peer.h"
#include "testsupport/pc_fixture.h"
#include "testsupport/pdf.h"

namespace {

using namespace win16;
namespace fs = std::filesystem;
using pcv::testing::CommandOutput;
using pcv::testing::FilesIn;
using pcv::testing::HostProcess;
using pcv::testing::PdfLines;
using pcv::testing::PdfPages;

constexpr UINT WM_LPRECV_SET_SPOOL_DIR = WM_USER + 11;
constexpr UINT WM_LPRECV_PRINT_TEMP = WM_USER + 12;

using pcv::testing::Listening;

class LprecvTest : public pcv::testing::PcFixture {
 protected:
  int port = pcv::testing::FreePort();
  bool autoStart = true;

  void configure(pcv::PcConfig& c) override { c.settings["winsock.port.515"] = std::to_string(port); }
  void SetUp() override {
    PcFixture::SetUp();
    installModule(pcv::vostsock::VostsockModule());
    installModule(pcv::vostsock::VkmainModule());
    installModule(pcv::winsock::WinsockModule());
    installModule(*pcv::FindModuleDef("LPRECV"), "C:\\VOSTA");
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\r\nnet-network-software-type=winsock\r\n");
    writeFile("C:\\WINDOWS\\WIN.INI", "[windows]\r\ndevice=PC-Vosta Printer,PCVPRN,LPT1:\r\n");
    fs::create_directories(hostPath("C:\\SPOOL"));
    if (!autoStart) return;
    // LPRECV starts, and the X server gives it its spool directory.
    spawn("xserver", [] {
      ASSERT_GT(WinExec("C:\\VOSTA\\LPRECV.EXE", SW_SHOWMINNOACTIVE), 32u);
      HWND w = FindWindow("KTR_LprecvWClass", nullptr);
      ASSERT_NE(w, 0);
      PostSpoolDir(w, "C:\\SPOOL");
    });
    runFor([&] { return Listening(port); });
  }
  // Gives LPRECV a spool directory as the X server does, and waits
  // (yielding) until it has taken it.
  static void PostSpoolDir(HWND w, const char* path) {
    HGLOBAL dir = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 32);
    std::strcpy(static_cast<char*>(GlobalLock(dir)), path);
    GlobalUnlock(dir);
    PostMessage(w, WM_LPRECV_SET_SPOOL_DIR, dir, 0);
    // The block is the receiver's to free; it lives while we do.
    while (GlobalSize(dir)) Yield();
  }
  void TearDown() override {
    spawn("closer", [] {
      if (HWND w = FindWindow("KTR_LprecvWClass", nullptr)) PostMessage(w, WM_CLOSE, 0, 0);
    });
    runFor(nullptr);
    EXPECT_EQ(FindWindow("KTR_LprecvWClass", nullptr), 0);
    PcFixture::TearDown();
  }
  // Runs the PC until `done` (or every task ended), for at most 20 s.
  void runFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    run([&] { return (done && done()) || std::chrono::steady_clock::now() > limit; });
  }
  // Runs a host command while the PC serves it; its output.  With `result`,
  // the PC runs on until the job gave a result: printed, spooled or a box.
  std::string serve(const std::string& command, bool result = true) {
    const fs::path outFile = root_ / "peer.out";
    const size_t reports = pc().reports().size(), boxes = pcv::user::MessageBoxLog().size();
    HostProcess peer({"sh", "-c", command + " >'" + outFile.string() + "' 2>&1"});
    EXPECT_TRUE(peer.started());
    runFor([&] { return peer.finished(); });
    // The job prints once the connection has ended.
    if (result)
      runFor([&] { return Printed(reports) || pcv::user::MessageBoxLog().size() > boxes; });
    std::ifstream f(outFile, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  // Whether the printer or Print Manager took a job since report `from`.
  bool Printed(size_t from) {
    const auto& r = pc().reports();
    for (size_t i = from; i < r.size(); ++i)
      if (r[i].starts_with("printer: ") || r[i].starts_with("print manager: ")) return true;
    return false;
  }
  std::string rlpr(const std::string& args, const std::string& file) {
    return Rl("rlpr") + args + " '" + file + "'";
  }
  // An rlpr tool for queue q on the PC.  Without binding a reserved port
  // (-N): the daemon checks none, and the eleven of them run out in
  // TIME_WAIT when tests follow each other.
  std::string Rl(const std::string& tool) {
    return tool + " -N -H 127.0.0.1 --port=" + std::to_string(port) + " -Pq ";
  }
  std::string nc(const std::string& printfArgs) {
    return "printf '" + printfArgs + "' | nc -N 127.0.0.1 " + std::to_string(port);
  }
  fs::path hostFile(const std::string& name, const std::string& bytes) {
    const fs::path p = root_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path out() const { return root_ / "PRINTER"; }
  static std::string Bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
};

TEST_F(LprecvTest, RlprJobsPrintAsTextOrRawInEitherOrder) {
  struct Case {
    const char* what;
    const char* args;
    bool binary;
    int lines = 2;
  };
  const Case cases[] = {
      {"control file first, f line", "", false},
      {"data first", "--send-data-first", false},
      {"the l line", "-l", false},
      {"70 lines take two pages", "", false, 70},
      {"an accented byte makes it raw", "", true},
  };
  std::string binary = "caf\xE9 au lait\n";
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out());
    std::string text = "first line of job " + std::to_string(++n) + "\nsecond line\n";
    for (int k = 3; k <= c.lines; ++k) text += "line " + std::to_string(k) + "\n";
    const fs::path file = hostFile("job" + std::to_string(n) + ".txt", c.binary ? binary : text);
    const std::string said = serve(rlpr(c.args, file.string()));
    SCOPED_TRACE(said);
    if (c.binary) {
      const auto raw = FilesIn(out(), ".prn");
      ASSERT_EQ(raw.size(), 1u);
      EXPECT_EQ(raw[0].filename().string().substr(0, 15), "lprecv_-_file__");
      EXPECT_EQ(Bytes(raw[0]), binary);
      EXPECT_TRUE(FilesIn(out(), ".pdf").empty());
      // Raw files stay until the control file removes them.
      for (auto& e : fs::directory_iterator(hostPath("C:\\SPOOL"))) fs::remove(e.path());
      continue;
    }
    const auto pdfs = FilesIn(out(), ".pdf");
    ASSERT_EQ(pdfs.size(), 1u);
    const int pages = c.lines > 65 ? 2 : 1;
    EXPECT_EQ(PdfPages(pdfs[0]), pages);
    const auto lines = PdfLines(pdfs[0]);
    ASSERT_EQ(lines.size(), static_cast<size_t>(pages));
    EXPECT_EQ(lines[0].size(), static_cast<size_t>(std::min(c.lines, 65)));
    EXPECT_EQ(lines[0].at(0), "first line of job " + std::to_string(n));
    EXPECT_EQ(lines[0].at(1), "second line");
    if (c.lines > 2) EXPECT_EQ(lines.back().back(), "line " + std::to_string(c.lines));
    // The control file and the printed data file are gone.
    EXPECT_TRUE(fs::is_empty(hostPath("C:\\SPOOL")));
  }
}

TEST_F(LprecvTest, QueueAndRemoveRequestsGetTheirFixedAnswers) {
  EXPECT_NE(serve(Rl("rlpq"), false).find(
                "Print queue Information not available."),
            std::string::npos);
  EXPECT_NE(serve(Rl("rlprm") + "12", false).find(
                "Unable to remove files from the print queue."),
            std::string::npos);
  // Byte for byte, with the terminating zero byte.
  EXPECT_EQ(serve(nc("\\004q\\n") + " | od -An -c | tr -s ' '", false),
            CommandOutput("printf 'Print queue Information not available.\\n\\0' | od -An -c | tr -s ' '"));
}

TEST_F(LprecvTest, BrokenSessionsEndOnlyThemselves) {
  struct Case {
    const char* what;
    std::string script;
    const char* box;
  };
  const Case cases[] = {
      {"a 600-byte line", std::string(600, 'x'), "lprecv: Command line too long"},
      {"an unknown request", "\\011q\\n", "lprecv: Illegal service request"},
      {"a connection dropped in a data file",
       "\\002q\\n\\0031000 dfA001host\\n" + std::string(100, 'd'), "lprecv: q: Lost connection - read error!"},
      {"a path in a data file's name", "\\002q\\n\\0033 ..\\\\AUTOEXEC.BAT\\nabc\\000",
       "lprecv: q: readjob: ..\\AUTOEXEC.BAT: illegal path name"},
      {"a bad subcommand", "\\002q\\n\\007 what\\n", "lprecv: q: protocol screwup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t boxes = pcv::user::MessageBoxLog().size();
    serve(nc(c.script));
    ASSERT_GT(pcv::user::MessageBoxLog().size(), boxes);
    const auto& box = pcv::user::MessageBoxLog().back();
    EXPECT_EQ(box.text, c.box);
    EXPECT_EQ(box.caption, "PC-Vosta Print Services Error");
    // The partial job is gone, nothing was printed.
    EXPECT_TRUE(fs::is_empty(hostPath("C:\\SPOOL")));
    EXPECT_FALSE(fs::exists(hostPath("C:\\AUTOEXEC.BAT")) && Bytes(hostPath("C:\\AUTOEXEC.BAT")) == "abc");
  }
  std::error_code ec;
  EXPECT_TRUE(!fs::exists(out(), ec) || fs::is_empty(out(), ec));
  // The service goes on.
  serve(rlpr("", hostFile("after.txt", "still printing\n").string()));
  const auto pdfs = FilesIn(out(), ".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(PdfLines(pdfs[0]).at(0).at(0), "still printing");
}

TEST_F(LprecvTest, WindowMessagesOfTheXServerAndTheUser) {
  writeFile("C:\\SPOOL\\PR0007.TMP", "from the terminal\r\n");
  spawn("xserver", [&] {
    HWND w = FindWindow("KTR_LprecvWClass", nullptr);
    ASSERT_NE(w, 0);
    char title[40] = "";
    GetWindowText(w, title, sizeof title);
    EXPECT_STREQ(title, "PC-Vosta LPRECV");
    EXPECT_TRUE(IsIconic(w));
    EXPECT_EQ(SendMessage(w, WM_QUERYOPEN, 0, 0), 0);
    SendMessage(w, WM_SYSCOMMAND, 0, 0);
    SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(IsIconic(w));
    PostMessage(w, WM_LPRECV_PRINT_TEMP, 7, 0);
    // A directory that does not exist keeps the old one.
    PostSpoolDir(w, "C:\\NOWHERE");
  });
  runFor([&] { return fs::exists(out() / "lprecv_-_temp_file_from_KTRterm.pdf") &&
                      pcv::user::MessageBoxLog().size() > 0; });
  EXPECT_EQ(PdfLines(out() / "lprecv_-_temp_file_from_KTRterm.pdf").at(0).at(0), "from the terminal");
  ASSERT_FALSE(pcv::stubs::WinHelpLog().empty());
  EXPECT_EQ(pcv::stubs::WinHelpLog().back().data, 164u);
  ASSERT_FALSE(pcv::user::MessageBoxLog().empty());
  EXPECT_EQ(pcv::user::MessageBoxLog().back().text, "unable to cd to specified directory");
  // Jobs still land in the old spool directory.
  serve(rlpr("", hostFile("again.txt", "same spool\n").string()));
  EXPECT_EQ(FilesIn(out(), ".pdf").size(), 2u);
}

TEST_F(LprecvTest, ANewSpoolDirectoryLeavesTheJobBeingReceivedWhereItBegan) {
  fs::create_directories(hostPath("C:\\OTHER"));
  // The control file, a pause, then its data file.
  const std::string control = "Hhost\nPuser\nJnote\nldfA001host\nUdfA001host\n";
  const std::string data = "received across the change\n";
  HostProcess peer(
      {"sh", "-c",
       "(printf '\\002q\\n\\002" + std::to_string(control.size()) + " cfA001host\\n" + control +
           "\\000'; sleep 1; printf '\\003" + std::to_string(data.size()) + " dfA001host\\n" + data +
           "\\000') | nc -N 127.0.0.1 " + std::to_string(port) + " >/dev/null"});
  // The X server names another directory while the job is on its way.
  spawn("xserver", [&] {
    while (fs::is_empty(hostPath("C:\\SPOOL"))) Yield();
    PostSpoolDir(FindWindow("KTR_LprecvWClass", nullptr), "C:\\OTHER");
  });
  const size_t reports = pc().reports().size();
  runFor([&] { return peer.finished() && Printed(reports); });
  const auto pdfs = FilesIn(out(), ".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(PdfLines(pdfs[0]).at(0).at(0), "received across the change");
  EXPECT_TRUE(fs::is_empty(hostPath("C:\\SPOOL")));
  EXPECT_TRUE(fs::is_empty(hostPath("C:\\OTHER")));
  EXPECT_TRUE(pcv::user::MessageBoxLog().empty());
  // The next connection's job lands in the new directory (a raw file
  // stays there).
  serve(rlpr("", hostFile("raw.bin", "caf\xE9\n").string()));
  EXPECT_EQ(FilesIn(out(), ".prn").size(), 1u);
  EXPECT_TRUE(fs::is_empty(hostPath("C:\\SPOOL")));
  EXPECT_FALSE(fs::is_empty(hostPath("C:\\OTHER")));
}

TEST_F(LprecvTest, ClosingEndsAConnectionInTheMiddleWithoutABox) {
  // The user closes LPRECV while a sender has started a job and waits.
  HostProcess peer({"sh", "-c", "(printf '\\002q\\n'; sleep 5) | nc -N 127.0.0.1 " + std::to_string(port) +
                                    " >/dev/null"});
  const size_t boxes = pcv::user::MessageBoxLog().size();
  const auto closeAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  spawn("closer", [&] {
    while (std::chrono::steady_clock::now() < closeAt) Yield();
    PostMessage(FindWindow("KTR_LprecvWClass", nullptr), WM_CLOSE, 0, 0);
  });
  runFor([&] { return !FindWindow("KTR_LprecvWClass", nullptr); });
  EXPECT_EQ(FindWindow("KTR_LprecvWClass", nullptr), 0);
  // Before the sender has ended.
  EXPECT_FALSE(peer.finished());
  EXPECT_EQ(pcv::user::MessageBoxLog().size(), boxes);
  peer.stop();
}

class LprecvStartTest : public LprecvTest {
 protected:
  LprecvStartTest() { autoStart = false; }
};

TEST_F(LprecvStartTest, AFailedStartSaysWhyAndEnds) {
  struct Case {
    const char* what;
    const char* vostaIni;
    bool portTaken;
    const char* box;
  };
  const Case cases[] = {
      {"no network type", "[NVRAM]\r\n", false, "Cannot get network type"},
      // The library starts without a network; no socket then.
      {"a network type without a stack", "[NVRAM]\r\nnet-network-software-type=nosuchnet\r\n", false,
       "Cannot get socket for incoming Local Print requests"},
      {"the port is taken", "[NVRAM]\r\nnet-network-software-type=winsock\r\n", true,
       "Cannot bind socket for incoming Local Print requests"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("C:\\WINDOWS\\VOSTA.INI", c.vostaIni);
    int taken = -1;
    if (c.portTaken) {
      taken = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(INADDR_ANY);
      ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      ASSERT_EQ(::listen(taken, 1), 0);
    }
    const size_t boxes = pcv::user::MessageBoxLog().size();
    spawn("user", [] { ASSERT_GT(WinExec("C:\\VOSTA\\LPRECV.EXE", SW_SHOWMINNOACTIVE), 32u); });
    runFor([&] { return pcv::user::MessageBoxLog().size() > boxes && !FindWindow("KTR_LprecvWClass", nullptr); });
    if (taken >= 0) ::close(taken);
    ASSERT_GT(pcv::user::MessageBoxLog().size(), boxes);
    EXPECT_EQ(pcv::user::MessageBoxLog().back().text, c.box);
    EXPECT_EQ(FindWindow("KTR_LprecvWClass", nullptr), 0);
  }
}

}  // namespace
