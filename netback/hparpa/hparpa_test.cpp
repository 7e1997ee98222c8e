// The vendor-socket back ends through the socket library, each build over
// its stand-in stack, against Debian's socat on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netback/hparpa/hparpa.h"
#include "platform/dos/program.h"
#include "platform/vendor/wsockets.h"
#include "socket/backend.h"
#include "socket/testing/inet.h"
#include "socket/testing/vostsock_fixture.h"

extern char** environ;

namespace pcv::vostsock::testing {
namespace {

// socat as a peer, ended with the test.
class Socat {
 public:
  explicit Socat(std::vector<std::string> args) {
    args.insert(args.begin(), "socat");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "socat", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    usleep(150000);  // until it listens
  }
  ~Socat() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

struct Build {
  const char* name;
  const char* type;      // net-network-software-type
  const char* dosFile;   // the DOS module to load first, or null for the DLL
  bool threeCom;         // the PC's WSOCKETS.DLL has 3Com's ordinals
  WORD typeCode;
};

class VendorSocketsTest : public VostsockTest, public ::testing::WithParamInterface<Build> {
 protected:
  // The back ends seed their reserved-port choice with the BIOS tick count,
  // which virtual time starts at 0 in every PC: a tick of its own for each
  // test keeps the tests' ports apart (a closed port stays taken a while).
  void configure(PcConfig& config) override {
    config.settings["BIOS.Ticks"] = std::to_string(std::random_device{}() % 1573040);
  }
  void SetUp() override {
    VostsockTest::SetUp();
    installModule(GetParam().threeCom ? vendor::Wsockets3ComModule() : vendor::WsocketsHpModule());
    installModule(net::hparpa::HparpaDll());
    installModule(net::hparpa::ThreeComDll());
    installModule(net::hparpa::MslnmnExe(), "C:\\NET");
    installModule(net::hparpa::HparpaExe(), "C:\\NET");
    installModule(net::hparpa::ThreeComExe(), "C:\\NET");
    writeFile("C:\\WINDOWS\\VOSTA.INI", std::string("[NVRAM]\nnet-network-software-type=") + GetParam().type + "\n");
    if (GetParam().dosFile) {
      installModule(vendor::TcpdrvModule(), "C:\\NET");
      ASSERT_TRUE(dos::RunDosProgram("C:\\NET\\TCPDRV.DOS").resident);
      auto r = dos::RunDosProgram(std::string("C:\\NET\\") + GetParam().dosFile);
      ASSERT_TRUE(r.resident) << r.output;
    }
  }
};

TEST_P(VendorSocketsTest, StreamToSocatEchoAndOrderlyClose) {
  uint16_t port = FreePort(SOCK_STREAM);
  Socat echo({"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", "PIPE"});
  ASSERT_TRUE(echo.running());
  uint16_t sink = FreePort(SOCK_STREAM);
  std::atomic<size_t> sunk{0};
  std::atomic<bool> reset{false};
  const int lfd = pcv::testing::ListenOnLoopback(1, sink).fd;
  std::thread reader([&] {
    int c = ::accept(lfd, nullptr, nullptr);
    usleep(200000);  // the PC has closed by now
    char buf[8192];
    for (;;) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n < 0) reset = true;
      if (n <= 0) break;
      sunk += static_cast<size_t>(n);
    }
    ::close(c);
  });
  spawn("app", [&] {
    VKDATA d = Start();
    EXPECT_EQ(d.backendType, GetParam().typeCode);
    EXPECT_EQ(d.backendKind, GetParam().dosFile ? 0 : 1);
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    InetAddress a = Loopback(port);
    ASSERT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
    std::string msg(3000, 'q');
    EXPECT_EQ(VKSEND(s, msg.data(), static_cast<INT>(msg.size()), 0), 3000);
    EXPECT_EQ(ReceiveExactly(s, msg.size(), 1500), msg);
    // Would block arrives as 35, not as the stack's own 125.
    NonBlocking(s);
    char c;
    EXPECT_EQ(VKRECV(s, &c, 1, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEWOULDBLOCK);
    VKCLOSESOCKET(s);

    // An ordinary close delivers what is queued.
    INT t = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    InetAddress b = Loopback(sink);
    ASSERT_EQ(VKCONNECT(t, &b, sizeof b), 0) << VKGETERRNO();
    std::string bulk(30000, 'b');
    EXPECT_EQ(VKSEND(t, bulk.data(), static_cast<INT>(bulk.size()), 0), 30000);
    VKCLOSESOCKET(t);
    VKCLEANUP();
  });
  run();
  reader.join();
  ::close(lfd);
  EXPECT_EQ(sunk.load(), 30000u);
  EXPECT_FALSE(reset.load());
}

TEST_P(VendorSocketsTest, DatagramsWithSocatAndHostNames) {
  uint16_t port = FreePort(SOCK_DGRAM);
  Socat echo({"UDP-RECVFROM:" + std::to_string(port) + ",bind=127.0.0.1,fork", "PIPE"});
  ASSERT_TRUE(echo.running());
  spawn("app", [&] {
    Start();
    INT u = VKSOCKET(VKAF_INET, VKSOCK_DGRAM, 0);
    ASSERT_GE(u, 0) << VKGETERRNO();
    InetAddress to = Loopback(port);
    EXPECT_EQ(VKSENDTO(u, "hello", 5, 0, &to, sizeof to), 5) << VKGETERRNO();
    char buf[16];
    InetAddress from{};
    INT len = sizeof from;
    INT n = VKRECVFROM(u, buf, sizeof buf, 0, &from, &len);
    ASSERT_EQ(n, 5) << VKGETERRNO();
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(from.port, htons(port));
    VKCLOSESOCKET(u);

    const net::NetHostRecord* h = moduleHostByName("127.0.0.1");
    ASSERT_NE(h, nullptr);
    auto* addr = static_cast<const DWORD*>(moduleHostPointer(h->addressList, 4));
    ASSERT_NE(addr, nullptr);
    EXPECT_EQ(*addr, htonl(INADDR_LOOPBACK));
    EXPECT_NE(moduleHostByName(""), nullptr);  // the local host
    // A part above 255 is no address: it must not wrap to 127.0.0.44.
    EXPECT_EQ(moduleHostByName("127.0.0.300"), nullptr);
    VKCLEANUP();
  });
  run();
}

// The stack's host entry is its own, not the first asker's: a task that
// asks after that one has ended gets its answer, and a session leaves the
// global heap as it found it.
TEST_P(VendorSocketsTest, HostNames_AnsweredAfterTheFirstAskerEnded) {
  auto lookUp = [&](const char* name) {
    spawn(name, [&] {
      Start();
      const net::NetHostRecord* h = moduleHostByName("127.0.0.1");
      ASSERT_NE(h, nullptr);
      auto* addr = static_cast<const DWORD*>(moduleHostPointer(h->addressList, 4));
      ASSERT_NE(addr, nullptr);
      EXPECT_EQ(*addr, htonl(INADDR_LOOPBACK));
      VKCLEANUP();
    });
    run();
  };
  lookUp("first");
  const auto before = GlobalBlocks();
  lookUp("second");
  EXPECT_EQ(GlobalBlocks(), before);
}

// Debian's telnetd on the far end: its option negotiation arrives first.
TEST_P(VendorSocketsTest, TelnetToTelnetd) {
  if (::access("/usr/sbin/telnetd", X_OK) != 0) GTEST_SKIP() << "telnetd is not installed";
  uint16_t port = FreePort(SOCK_STREAM);
  Socat server({"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", "EXEC:/usr/sbin/telnetd,nofork"});
  ASSERT_TRUE(server.running());
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    InetAddress a = Loopback(port);
    ASSERT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
    unsigned char buf[64];
    INT n = VKRECV(s, reinterpret_cast<char*>(buf), sizeof buf, 0);
    ASSERT_GE(n, 3) << VKGETERRNO();
    EXPECT_EQ(buf[0], 0xFF);  // IAC
    EXPECT_TRUE(buf[1] == 0xFB || buf[1] == 0xFD) << int(buf[1]);  // WILL or DO
    VKCLOSESOCKET(s);
    VKCLEANUP();
  });
  run();
}

// Debian's rshd answers only clients on a reserved port: a socket bound
// below 1024 connects from one (768-1023), so rshd takes the request and
// answers its status byte; a direct connect from an ordinary port is cut.
TEST_P(VendorSocketsTest, RshToRshdFromReservedPort) {
  if (::geteuid() != 0) GTEST_SKIP() << "reserved ports need root";
  if (::access("/usr/sbin/in.rshd", X_OK) != 0) GTEST_SKIP() << "rshd is not installed";
  uint16_t port = FreePort(SOCK_STREAM);
  Socat server({"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                "EXEC:/usr/sbin/in.rshd,nofork"});
  ASSERT_TRUE(server.running());
  spawn("app", [&] {
    Start();
    const char request[] = "0\0root\0root\0echo hi";
    for (bool reserved : {true, false}) {
      SCOPED_TRACE(reserved);
      INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
      if (reserved) {
        InetAddress local = Loopback(1000);
        ASSERT_EQ(VKBIND(s, &local, sizeof local), 0);
      }
      InetAddress a = Loopback(port);
      ASSERT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
      EXPECT_EQ(VKSEND(s, request, sizeof request, 0), static_cast<INT>(sizeof request));
      char status = 0;
      INT n = VKRECV(s, &status, 1, 0);
      if (reserved) {
        // 0 with the command's output, or 1 with rshd's refusal text: either
        // way rshd took the connection.
        EXPECT_EQ(n, 1) << VKGETERRNO();
      } else {
        EXPECT_LE(n, 0);
      }
      VKCLOSESOCKET(s);
    }
    VKCLEANUP();
  });
  run();
}

// A listener in the PC that socat connects to from the host.
TEST_P(VendorSocketsTest, ListenerTakesSocatClient) {
  uint16_t port = FreePort(SOCK_STREAM);
  spawn("app", [&] {
    Start();
    INT l = InetListener(port, 1);
    Socat client({"-u", "SYSTEM:echo hello", "TCP:127.0.0.1:" + std::to_string(port) + ",retry=100,interval=0.05"});
    InetAddress from{};
    INT len = sizeof from;
    INT c = VKACCEPT(l, &from, &len);
    ASSERT_GE(c, 0) << VKGETERRNO();
    EXPECT_EQ(from.host, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ReceiveToEnd(c, 16), "hello\n");
    VKCLEANUP();
  });
  run();
}

// Without the stack's driver a DOS build is not ready; with it, it loads.
TEST_F(VostsockTest, DosBuild_NeedsTheDriver) {
  installModule(net::hparpa::MslnmnExe(), "C:\\NET");
  installModule(vendor::TcpdrvModule(), "C:\\NET");
  auto absent = dos::RunDosProgram("C:\\NET\\NBMSLNMN.EXE");
  EXPECT_EQ(absent.exitCode, 2);
  EXPECT_NE(absent.output.find("Microsoft LAN Manager software not ready\r\n"), std::string::npos) << absent.output;
  ASSERT_TRUE(dos::RunDosProgram("C:\\NET\\TCPDRV.DOS").resident);
  auto loaded = dos::RunDosProgram("C:\\NET\\NBMSLNMN.EXE");
  EXPECT_TRUE(loaded.resident) << loaded.output;
  EXPECT_EQ(loaded.output.rfind("MSLNMN net module 2.0 (", 0), 0u) << loaded.output;
}

// The reserved local port is one of 768-1023, seen from the host's side.
TEST_P(VendorSocketsTest, Connect_ReservedSourcePortInRange) {
  if (::geteuid() != 0) GTEST_SKIP() << "reserved ports need root";
  const pcv::testing::HostListener listener = pcv::testing::ListenOnLoopback(4);
  const int lfd = listener.fd;
  std::vector<int> ports;
  std::thread host([&] {
    for (int i = 0; i < 3; ++i) {
      sockaddr_in p{};
      socklen_t pl = sizeof p;
      int c = ::accept(lfd, reinterpret_cast<sockaddr*>(&p), &pl);
      if (c < 0) return;
      ports.push_back(ntohs(p.sin_port));
      ::close(c);
    }
  });
  spawn("app", [&] {
    Start();
    for (int i = 0; i < 3; ++i) {
      INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
      InetAddress local = Loopback(1000);
      ASSERT_EQ(VKBIND(s, &local, sizeof local), 0);
      InetAddress a = Loopback(static_cast<uint16_t>(listener.port));
      ASSERT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
      VKCLOSESOCKET(s);
    }
    VKCLEANUP();
  });
  run();
  host.join();
  ::close(lfd);
  ASSERT_EQ(ports.size(), 3u);
  for (int p : ports) {
    EXPECT_GE(p, 768);
    EXPECT_LE(p, 1023);
  }
}

const Build kBuilds[] = {
    {"HpDll", "HPARPA", nullptr, false, 7},
    {"ThreeComDll", "3COMNT", nullptr, true, 7},
    {"LanManagerModule", "MSLNMN", "NBMSLNMN.EXE", false, 13},
    {"HpModule", "HPARPA", "NBHPARPA.EXE", false, 7},
    {"ThreeComModule", "3COMNT", "NB3COMNT.EXE", false, 12},
};

INSTANTIATE_TEST_SUITE_P(EachBuild, VendorSocketsTest, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace pcv::vostsock::testing
