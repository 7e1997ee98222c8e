// RPRINTD in a PC, reached from the host's loopback: nc's scripted
// requests, a telnet-speaking fixture, a program of the PC started by a
// request, and a peer off the allow-list.
#include "services/rprint/rprintd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "platform/crt/io.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "services/rprint/text_printer.h"
#include "services/testing/service_pc.h"
#include "testsupport/pdf.h"

namespace pcv::services::rprint {
namespace {

using testing::HostResult;
using namespace win16;
using testing::RunOnHost;

struct Printed {
  std::string path, text, title;
};
std::vector<Printed> gPrinted;
std::vector<std::string> gStarted;

// The printing as the service calls it: what the file holds, then the
// file goes, as the real printing deletes it.
int RecordPrint(HINSTANCE, const char* name, const char*, const char* title) {
  Printed p{name, "", title};
  const int fd = crt::open(name, crt::kO_RDONLY | crt::kO_BINARY);
  char b[512];
  for (int n; fd >= 0 && (n = crt::read(fd, b, sizeof b)) > 0;) p.text.append(b, static_cast<size_t>(n));
  if (fd >= 0) crt::close(fd);
  crt::unlink(name);
  gPrinted.push_back(p);
  return 0;
}

// A program of the PC that a request starts.
int HelloMain(HINSTANCE, HINSTANCE, LPSTR cmdLine, int) {
  gStarted.push_back(cmdLine ? cmdLine : "");
  return 0;
}
const ModuleDef kHello{.name = "HELLO", .fileName = "HELLO.EXE", .kind = ModuleKind::Program, .winMain = HelloMain};
const ModuleRegistration kHelloRegistration(kHello);

class RprintdTest : public testing::ServicePcTest {
 protected:
  int port = 0;
  std::string allowList;  // VOSTA.INI's, when not empty
  bool record = true;     // printing recorded, not through the printer

  void SetUp() override {
    port = mapPort(128, SOCK_STREAM);
    ServicePcTest::SetUp();
    std::string ini = "[NVRAM]\nnet-network-software-type=WINSOCK\nwui-default-host=alpha\n";
    if (!allowList.empty()) ini += "[RPRINTD]\nallowed-hosts=" + allowList + "\n";
    writeFile("C:\\WINDOWS\\VOSTA.INI", ini);
    installModule(RprintdModule());
    installModule(kHello);
    std::filesystem::create_directories(hostC() / "SPOOL");
    gPrinted.clear();
    gStarted.clear();
  }

  // Starts RPRINTD, runs `body` in a task of the PC, then closes RPRINTD.
  void withService(const std::function<void()>& body) {
    spawn("driver", [&] {
      if (record) SetTextPrinter(RecordPrint);
      ASSERT_GT(WinExec("RPRINTD", SW_SHOWMINIMIZED), 32u);
      ASSERT_TRUE(WaitBound(port, SOCK_STREAM));
      HWND w = FindWindow(kServiceClass, nullptr);
      ASSERT_NE(w, 0);
      body();
      CloseService(w);
    });
    run();
  }

  HostResult nc(const std::string& input) {
    return RunOnHost({"nc", "-N", "127.0.0.1", std::to_string(port)}, input);
  }
};

// A host TCP client that speaks byte by byte, reading what comes back.
struct Client {
  int s = -1;
  explicit Client(int port) {
    s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fcntl(s, F_SETFL, O_NONBLOCK);
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    winsock::WaitForDescriptor(s, POLLOUT, 5000);
  }
  ~Client() { ::close(s); }
  void send(const std::string& b) { (void)!::send(s, b.data(), b.size(), 0); }
  // `n` bytes, or what came before the peer closed.
  std::string receive(size_t n) {
    std::string got;
    while (got.size() < n) {
      char b[256];
      const ssize_t r = ::recv(s, b, std::min(sizeof b, n - got.size()), 0);
      if (r > 0) got.append(b, static_cast<size_t>(r));
      else if (r == 0 || errno != EAGAIN) break;
      else winsock::WaitForDescriptor(s, POLLIN, 10000);
    }
    return got;
  }
};

TEST_F(RprintdTest, RequestsFromNc) {
  withService([&] {
    EXPECT_EQ(nc("winprint\n3\na\nb\nc\n").status, 0);
    // A peer that closes at once is an empty request; the service goes on.
    EXPECT_EQ(nc("").status, 0);
    EXPECT_EQ(nc("cd   C:\\SPOOL\r\n").status, 0);
    EXPECT_EQ(nc("  winprint\n1\nspooled\n").status, 0);
    EXPECT_EQ(nc("winprint\n2").status, 0);
    EXPECT_EQ(nc("hello C:\\SPOOL\\NOTE.TXT\r\nignored\n").status, 0);
    EXPECT_EQ(nc("nosuch now\r\n").status, 0);
    EXPECT_EQ(nc("cd C:\\NOWHERE\r\n").status, 0);
  });
  ASSERT_EQ(gPrinted.size(), 2u);
  EXPECT_EQ(gPrinted[0].text, "a\nb\nc\n");
  EXPECT_EQ(gPrinted[0].title, "PC-Vosta Print Job");
  EXPECT_EQ(gPrinted[1].path, "C:\\SPOOL\\RPRINT.000") << "the new print directory";
  EXPECT_EQ(gPrinted[1].text, "spooled\n");
  EXPECT_EQ(gStarted, std::vector<std::string>{"C:\\SPOOL\\NOTE.TXT"});
  std::vector<std::string> boxes;
  for (const auto& b : user::MessageBoxLog()) {
    EXPECT_EQ(b.caption, "PC-Vosta Print Services Error");
    boxes.push_back(b.text);
  }
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "ill formed winprint command",
                       "Unable to execute command\n  \"nosuch now\"\n as Windows application - error=2",
                       "unable to cd to specified directory",
                   }));
}

TEST_F(RprintdTest, TelnetNegotiationAndTwoPackets) {
  withService([&] {
    Client c(port);
    const char iac = static_cast<char>(255);
    // DO terminal type, WILL echo, DO 6 (no answer), DONT 3, IAC IAC.
    c.send(std::string{iac, char(253), 24, iac, char(251), 1, iac, char(253), 6, iac, char(254), 3} +
           "winprint\n3\nfirst " + std::string{iac, iac} + "\nsecond\n");
    EXPECT_EQ(c.receive(6), (std::string{iac, char(252), 24, iac, char(254), 1}));
    for (int i = 0; i < 20; ++i) Yield();
    c.send("third\n");
    EXPECT_EQ(c.receive(1), "") << "the service closes after the third line";
  });
  ASSERT_EQ(gPrinted.size(), 1u);
  EXPECT_EQ(gPrinted[0].text, "first \xff\nsecond\nthird\n");
}

// The PC's own text printing: the printer's PDF, read back with pdftotext
// and pdfinfo.
TEST_F(RprintdTest, WinprintComesOutOfThePrinter) {
  record = false;
  writeFile("C:\\WINDOWS\\WIN.INI", "[windows]\r\ndevice=PC-Vosta Printer,PCVPRN,LPT1:\r\n");
  std::string request = "winprint\n70\n";
  for (int i = 1; i <= 70; ++i) request += "remote line " + std::to_string(i) + "\n";
  withService([&] {
    EXPECT_EQ(nc("cd C:\\SPOOL\r\n").status, 0);
    EXPECT_EQ(nc(request).status, 0);
  });
  const auto pdfs = pcv::testing::FilesIn(root_ / "PRINTER", ".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_EQ(pdfs[0].filename().string(), "PC-Vosta_Print_Job.pdf");
  EXPECT_EQ(pcv::testing::PdfPages(pdfs[0]), 2);
  const auto pages = pcv::testing::PdfLines(pdfs[0]);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].size(), 65u);
  EXPECT_EQ(pages[0].front(), "remote line 1");
  EXPECT_EQ(pages[1].front(), "remote line 66");
  EXPECT_EQ(pages[1].back(), "remote line 70");
  // The print file is gone once printed.
  EXPECT_TRUE(std::filesystem::is_empty(hostC() / "SPOOL"));
  EXPECT_TRUE(user::MessageBoxLog().empty());
}

class RprintdRefusedTest : public RprintdTest {
 protected:
  void SetUp() override {
    allowList = "10.1.2.3, alpha";
    RprintdTest::SetUp();
  }
};

TEST_F(RprintdRefusedTest, PeerOffTheListIsNotServed) {
  withService([&] {
    EXPECT_EQ(nc("hello from afar\r\n").status, 0);
    EXPECT_EQ(nc("winprint\n1\nx\n").status, 0);
  });
  EXPECT_TRUE(gStarted.empty());
  EXPECT_TRUE(gPrinted.empty());
}

}  // namespace
}  // namespace pcv::services::rprint
