// The request channel through both kinds of back end (the loopback test
// back end as a DLL and as a resident DOS module), against host peers on
// 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "netback/testing/loopback_backend.h"
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"
#include "platform/dos/environment.h"
#include "socket/backend_state.h"
#include "socket/testing/inet.h"
#include "socket/testing/vostsock_fixture.h"

namespace pcv::vostsock::testing {
namespace {

namespace loop = net::loopback;

// A host listener on 127.0.0.1 that echoes what one client sends until
// the client closes; it then notes the end.
class HostEcho {
 public:
  HostEcho() {
    const pcv::testing::HostListener l = pcv::testing::ListenOnLoopback(4);
    fd_ = l.fd;
    port_ = static_cast<uint16_t>(l.port);
    thread_ = std::thread([this] {
      int c = ::accept(fd_, nullptr, nullptr);
      char buf[4096];
      for (;;) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        ::send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
      }
      ended_ = true;
      ::close(c);
    });
  }
  ~HostEcho() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  uint16_t port() const { return port_; }
  bool ended() const { return ended_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> ended_{false};
};

enum class Mode { Dll, Module };

class ChannelTest : public VostsockTest, public ::testing::WithParamInterface<Mode> {
 protected:
  void SetUp() override {
    VostsockTest::SetUp();
    installModule(loop::kDll);
    installModule(loop::kExe, "C:\\NB");
    ini_ = "[NVRAM]\nnet-network-software-type=Loop\n[VOSTSOCK]\nlog_nm_errors=1\n";
  }
  // Writes VOSTA.INI and, for the module mode, loads the resident module.
  void Boot(const std::string& moduleArgs = "") {
    writeFile("C:\\WINDOWS\\VOSTA.INI", ini_);
    if (GetParam() == Mode::Module) {
      auto r = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE" + moduleArgs);
      ASSERT_TRUE(r.resident) << r.output;
    }
  }
  std::string ini_;
};

std::string ModeName(const ::testing::TestParamInfo<Mode>& i) {
  return i.param == Mode::Dll ? "Dll" : "Module";
}

// A stream to a host listener: connect, write, select, read, close; the
// back end as VKDATA reports it.
TEST_P(ChannelTest, Connect_TalksToHostListener) {
  Boot();
  HostEcho echo;
  spawn("app", [&] {
    VKDATA d = Start();
    EXPECT_EQ(d.capabilities, VKCAP_BASE | VKCAP_NETWORK);
    EXPECT_EQ(d.backendKind, GetParam() == Mode::Dll ? 1 : 0);
    // The module's type code survives the clear of its record.
    EXPECT_EQ(d.backendType, 99);
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    ASSERT_GE(s, 0) << VKGETERRNO();
    InetAddress a = Loopback(echo.port());
    ASSERT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
    InetAddress peer{};
    INT len = sizeof peer;
    EXPECT_EQ(VKGETPEERNAME(s, &peer, &len), 0);
    EXPECT_EQ(peer.port, a.port);
    std::string big(10000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(VKSEND(s, big.data(), static_cast<INT>(big.size()), 0), static_cast<INT>(big.size()));
    SocketSet rd;
    rd.add(s);
    EXPECT_GT(VKSELECT(s + 1, &rd, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(rd.has(s));
    EXPECT_EQ(ReceiveExactly(s, big.size(), 3000), big);
    // Nothing more: a non-blocking read would block.
    NonBlocking(s);
    char c;
    EXPECT_EQ(VKRECV(s, &c, 1, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEWOULDBLOCK);
    EXPECT_EQ(VKCLOSESOCKET(s), 0);
    VKCLEANUP();
  });
  run();
  for (int i = 0; i < 100 && !echo.ended(); ++i) usleep(10000);
  EXPECT_TRUE(echo.ended());
}

// A listener that a host client connects to, the accept hand-over, and
// datagrams both ways.
TEST_P(ChannelTest, ListenAcceptAndDatagrams) {
  Boot();
  uint16_t port = FreePort();
  uint16_t udpPort = FreePort(SOCK_DGRAM);
  std::atomic<bool> clientDone{false};
  std::string clientGot, udpGot;
  std::thread client([&] {
    const int fd = pcv::testing::ConnectWhenListening(port);
    if (fd >= 0) {
      ::send(fd, "abc", 3, 0);
      char buf[16];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) clientGot.assign(buf, static_cast<size_t>(n));
      ::close(fd);
    }
    // UDP: until the PC answers.
    int u = ::socket(AF_INET, SOCK_DGRAM, 0);
    timeval tv{0, 50000};
    ::setsockopt(u, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a = pcv::testing::LoopbackV4(udpPort);
    for (int i = 0; i < 200 && udpGot.empty(); ++i) {
      ::sendto(u, "ping", 4, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
      char buf[16];
      ssize_t n = ::recv(u, buf, sizeof buf, 0);
      if (n > 0) udpGot.assign(buf, static_cast<size_t>(n));
    }
    ::close(u);
    clientDone = true;
  });
  spawn("app", [&] {
    Start();
    INT l = InetListener(port, 1);
    InetAddress from{};
    INT len = 8;  // shorter than the address: only that much is copied
    INT c = VKACCEPT(l, &from, &len);
    ASSERT_GE(c, 0) << VKGETERRNO();
    EXPECT_EQ(len, 8);
    EXPECT_EQ(from.host, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(from.zero[0], 0);
    char buf[8];
    INT n = VKRECV(c, buf, sizeof buf, 0);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(VKSEND(c, buf, n, 0), 3);
    VKCLOSESOCKET(c);

    INT u = VKSOCKET(VKAF_INET, VKSOCK_DGRAM, 0);
    ASSERT_GE(u, 0) << VKGETERRNO();
    InetAddress ua = Loopback(udpPort);
    ASSERT_EQ(VKBIND(u, &ua, sizeof ua), 0) << VKGETERRNO();
    InetAddress sender{};
    len = sizeof sender;
    n = VKRECVFROM(u, buf, sizeof buf, 0, &sender, &len);
    ASSERT_EQ(n, 4) << VKGETERRNO();
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_EQ(VKSENDTO(u, "pong", 4, 0, &sender, len), 4) << VKGETERRNO();

    const net::NetHostRecord* h = moduleHostByName("localhost");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->addressLength, 4);
    auto* addr = static_cast<const DWORD*>(moduleHostPointer(h->addressList, 4));
    ASSERT_NE(addr, nullptr);
    EXPECT_EQ(*addr, htonl(INADDR_LOOPBACK));
    auto* name = static_cast<const char*>(moduleHostPointer(h->name, 10));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "localhost");
    EXPECT_EQ(moduleHostByName("no.such.host"), nullptr);
    VKCLEANUP();
  });
  run();
  client.join();
  EXPECT_EQ(clientGot, "abc");
  EXPECT_EQ(udpGot, "pong");
}

// A connection the host peer resets: the read fails with the back end's
// text (1202), which never lands in the caller's buffer and reaches the
// log only once the busy mark is free, so that the log's listener can use
// the back end itself before it accepts.
TEST_P(ChannelTest, ErrorText_NotInCallerBufferAndLoggedOutsideBusyMark) {
  Boot();
  const pcv::testing::HostListener host = pcv::testing::ListenOnLoopback(1);
  const int lfd = host.fd;
  std::string logged;
  bool failing = false;
  spawn("server", [&] {
    Start();
    INT l = Listener("diaginput");
    while (!failing) Yield();
    // The X server's own use of the back end while the text is on its way.
    EXPECT_NE(moduleHostByName("localhost"), nullptr);
    // A log that never connects ends the wait by the interrupt.
    InterruptAfter(5000, GetCurrentTask());
    INT c = VKACCEPT(l, nullptr, nullptr);
    ASSERT_GE(c, 0) << VKGETERRNO();
    logged = ReceiveToEnd(c, 200);
    VKCLEANUP();
  });
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    InetAddress a = Loopback(host.port);
    ASSERT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
    int peer = ::accept(lfd, nullptr, nullptr);
    linger off{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    ::close(peer);  // a reset
    usleep(20000);
    // The caller's buffer in PC memory, so that a DLL gets it directly.
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 64);
    auto* buf = static_cast<char*>(GlobalLock(h));
    std::memset(buf, 'Z', 64);
    failing = true;
    EXPECT_EQ(VKRECV(s, buf, 1, 0), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_ERRTEXT);
    EXPECT_EQ(std::string(buf, 64), std::string(64, 'Z'));
    EXPECT_EQ(Ch().lastText, "NetRead failed with network error 54\n");
    GlobalFree(h);
    VKCLEANUP();
  });
  run();
  ::close(lfd);
  EXPECT_EQ(logged, "Error Message for errno 1202: NetRead failed with network error 54\n");
}

// A back end without select: the library reads one byte ahead and hands it
// out first; a listening slot accepts ahead.
TEST_P(ChannelTest, Select_EmulatedReadsAheadAndAcceptsAhead) {
  pc().config().settings["LOOPNET.Select"] = "0";
  Boot();
  HostEcho echo;
  uint16_t port = FreePort();
  std::thread client([&] {
    const int fd = pcv::testing::ConnectWhenListening(port);
    if (fd < 0) return;
    usleep(200000);
    ::close(fd);
  });
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    InetAddress a = Loopback(echo.port());
    ASSERT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
    EXPECT_EQ(VKSEND(s, "xyz", 3, 0), 3);
    SocketSet rd;
    rd.add(s);
    ASSERT_GT(VKSELECT(s + 1, &rd, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(rd.has(s));
    EXPECT_TRUE(Ch().slots[modulePart(s).slot].held);
    EXPECT_EQ(ReceiveExactly(s, 3, 8), "xyz");
    INT l = InetListener(port, 1);
    SocketSet lr;
    lr.add(l);
    ASSERT_GT(VKSELECT(l + 1, &lr, nullptr, nullptr, nullptr), 0);
    EXPECT_GE(Ch().slots[modulePart(l).slot].ahead, 0);
    INT c = VKACCEPT(l, nullptr, nullptr);
    EXPECT_GE(c, 0) << VKGETERRNO();
    VKCLEANUP();
  });
  run();
  client.join();
}

// A DECnet accept copies at most the caller's length of the 27-byte form.
TEST_P(ChannelTest, Accept_DecnetFormBoundedByCallerLength) {
  Boot();
  uint16_t port = FreePort();
  std::thread client([&] {
    const int fd = pcv::testing::ConnectWhenListening(port);
    if (fd < 0) return;
    usleep(100000);
    ::close(fd);
  });
  spawn("app", [&] {
    Start();
    INT l = VKSOCKET(VKAF_DECNET, VKSOCK_STREAM, 0);
    ASSERT_GE(l, 0) << VKGETERRNO();
    BYTE bind[27] = {VKAF_DECNET, 0, static_cast<BYTE>(port >> 8), static_cast<BYTE>(port)};
    ASSERT_EQ(VKBIND(l, bind, sizeof bind), 0);
    ASSERT_EQ(VKLISTEN(l, 1), 0) << VKGETERRNO();
    BYTE from[32];
    std::memset(from, 0xEE, sizeof from);
    INT len = 16;
    INT c = VKACCEPT(l, from, &len);
    ASSERT_GE(c, 0) << VKGETERRNO();
    EXPECT_EQ(len, 16);
    EXPECT_EQ(from[0], VKAF_DECNET);
    for (int i = 16; i < 32; ++i) EXPECT_EQ(from[i], 0xEE) << i;
    VKCLEANUP();
  });
  run();
  client.join();
}

INSTANTIATE_TEST_SUITE_P(BothBackEnds, ChannelTest, ::testing::Values(Mode::Dll, Mode::Module), ModeName);

// The resident module found past a decoy (a handler whose text only
// resembles the signature); its own buffer from XBUFFER becomes the
// transfer buffer; the close-all at the end reaches it.
TEST_F(VostsockTest, Scan_DecoySkippedModuleBufferUsedAndClosedAtEnd) {
  installModule(net::loopback::kExe, "C:\\NB");
  writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=HPARPA\n");
  std::string decoy = std::string("\xEB\x0A\x90", 3) + std::string("peltonet!", 9);
  dos::RegisterRealModeEntry(0x9000, 0x0100, [](dos::RealModeRegs& r) { r.setAx(0x9000); }, decoy);
  dos::SetVector(0x60, dos::MakeSegPtr(0x9000, 0x0100));
  dos::SetEnv("XBUFFER", "32");
  auto loaded = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE 101");
  ASSERT_TRUE(loaded.resident) << loaded.output;
  EXPECT_NE(loaded.output.find("LOOP net module 2.0 ("), std::string::npos);
  EXPECT_NE(loaded.output.find(") using int 101\r\n"), std::string::npos);
  uint16_t seg = static_cast<uint16_t>(loaded.psp + 0x10);
  spawn("app", [&] {
    VKDATA d = Start();
    EXPECT_EQ(d.backendKind, 0);
    EXPECT_EQ(d.backendType, 99);
    EXPECT_EQ(Ch().bufferSize, 32768);
    EXPECT_EQ(Ch().bufferSeg, Ch().rec()->bufferSegment);
    VKCLEANUP();
  });
  run();
  auto* st = static_cast<net::loopback::State*>(net::ResidentBackEndState(seg));
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->served[net::NET_CLOSEALL], 1);
  EXPECT_EQ(st->served[net::NET_LISTEN], 1);  // the opening request only
}

// VKCLEANUP sends the close-all only to a back-end DLL of type code 2; the
// background task's end sends it to any back end.
TEST_F(VostsockTest, CloseAll_AtCleanupOnlyForTypeTwo) {
  for (const char* type : {"LOOP", "LOOP2"}) {
    SCOPED_TRACE(type);
    installModule(net::loopback::kDll);
    installModule(net::loopback::kDll2);
    writeFile("C:\\WINDOWS\\VOSTA.INI", std::string("[NVRAM]\nnet-network-software-type=") + type + "\n");
    bool two = std::string(type) == "LOOP2";
    const ModuleDef& dll = two ? net::loopback::kDll2 : net::loopback::kDll;
    bool leaving = false, left = false;
    int afterCleanup = -1;
    spawn("stays", [&] {
      Start();
      while (!left) Yield();
      auto& shell = DllData<net::DllShellData>(dll);
      afterCleanup = static_cast<net::loopback::State*>(shell.backEndState.get())->served[net::NET_CLOSEALL];
      VKCLEANUP();
    });
    spawn("leaves", [&] {
      Start();
      leaving = true;
      VKCLEANUP();
      left = true;
    });
    run();
    EXPECT_TRUE(leaving);
    EXPECT_EQ(afterCleanup, two ? 1 : 0);
  }
}

// Two tasks: one waits on the busy mark (with Yield) while the other holds
// it across a yield of its own.
TEST_F(VostsockTest, BusyMark_SecondTaskWaitsItsTurn) {
  installModule(net::loopback::kDll);
  writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=loop\n");
  std::vector<std::string> order;
  spawn("first", [&] {
    Start();
    {
      BusyMark busy;
      order.push_back("first in");
      for (int i = 0; i < 5; ++i) Yield();
      order.push_back("first out");
    }
    VKCLEANUP();
  });
  spawn("second", [&] {
    Start();
    Yield();
    EXPECT_NE(moduleHostByName(""), nullptr);
    order.push_back("second served");
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(order, (std::vector<std::string>{"first in", "first out", "second served"}));
}

// A type whose DLL is missing: the warning names it and internet sockets
// are not served.
// The remote client start: the texts go to the back end in order (a null
// one as empty), and the password is not left in the shared transfer
// buffer after the request, nor when the texts do not fit.
TEST_P(ChannelTest, RunClient_PasswordNotLeftInTransferBuffer) {
  Boot();
  auto bufferHolds = [](const std::string& needle) {
    Channel& ch = Ch();
    auto* b = static_cast<const char*>(win16::HostPtrOf(ch.buffer, ch.bufferSize));
    return b && std::string(b, ch.bufferSize).find(needle) != std::string::npos;
  };
  spawn("app", [&] {
    Start();
    // The loopback back end has no such service: its failure comes back.
    EXPECT_EQ(VKRUNCLIENT("vax", "smith", "Sekrit1", nullptr, "xclock"), -1);
    EXPECT_GE(VKGETERRNO(), 1000);
    EXPECT_FALSE(bufferHolds("Sekrit1"));
    std::string huge(Ch().bufferSize + 10, 'c');
    EXPECT_EQ(VKRUNCLIENT("vax", "smith", "Sekrit2", "", huge.c_str()), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEINVAL);
    EXPECT_FALSE(bufferHolds("Sekrit2")) << "cut off before the request, the copied password stayed";
    VKCLEANUP();
  });
  run();
}

// Without a network back end nothing can start a remote client.
TEST_F(VostsockTest, RunClient_NoBackEndFails1310) {
  for (const char* type : {"NONET", "WINSOCK"}) {
    writeFile("C:\\WINDOWS\\VOSTA.INI", std::string("[NVRAM]\nnet-network-software-type=") + type + "\n");
    spawn("app", [&] {
      Start();
      EXPECT_EQ(VKRUNCLIENT("h", "u", nullptr, nullptr, "c"), -1);
      EXPECT_EQ(VKGETERRNO(), VKE_NOBACKEND) << type;
      VKCLEANUP();
    });
    run();
  }
}

TEST_F(VostsockTest, Open_MissingDllWarnsAndServesNoInternet) {
  writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=NOSUCH\n");
  RunWithoutInternet();
  EXPECT_TRUE(Warned("Failed to initialize network type \"NOSUCH\""));
}

}  // namespace
}  // namespace pcv::vostsock::testing
