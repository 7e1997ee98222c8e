// Internet sockets of the library through WINSOCK.DLL, against real peers
// on the host's loopback.
#include <arpa/inet.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "netback/testing/loopback_backend.h"
#include "platform/winsock/winsock_module.h"
#include "socket/testing/inet.h"
#include "socket/testing/vostsock_fixture.h"
#include "testsupport/host_peer.h"

namespace pcv::vostsock::testing {
namespace {

using pcv::testing::HostProcess;
using pcv::testing::WaitForTcp;


// A PC whose network type is WINSOCK, with the stack's description (and so
// its quirk row) chosen per test.
class WinsockTest : public VostsockTest {
 protected:
  std::string description = "Host Sockets 1.1";
  std::string capabilities;
  std::string version = "1.1";

  void configure(PcConfig& c) override {
    c.settings["winsock.description"] = description;
    c.settings["winsock.version"] = version;
  }
  void SetUp() override {
    VostsockTest::SetUp();
    installModule(winsock::WinsockModule());
    std::string ini = "[NVRAM]\nnet-network-software-type=winsock\n";
    if (!capabilities.empty()) ini += "[VOSTSOCK]\ncapabilities=" + capabilities + "\n";
    writeFile("C:\\WINDOWS\\VOSTA.INI", ini);
  }
  // Every transfer of `text` comes back from the echo on `port`.
  static void Echo(int port, int type) {
    VKDATA d = Start();
    EXPECT_EQ(d.capabilities, VKCAP_BASE | VKCAP_WINSOCK | VKCAP_NETWORK);
    INT s = VKSOCKET(VKAF_INET, type, 0);
    ASSERT_GE(s, 0) << VKGETERRNO();
    ws::SOCKADDR_IN peer = WsLoopback(port);
    std::string text(3000, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    std::string got;
    if (type == VKSOCK_STREAM) {
      ASSERT_EQ(VKCONNECT(s, &peer, sizeof peer), 0) << VKGETERRNO();
      ASSERT_EQ(VKSEND(s, text.data(), static_cast<INT>(text.size()), 0), 3000);
      got = ReceiveExactly(s, text.size(), 1024);
    } else {
      text.resize(500);
      ASSERT_EQ(VKSENDTO(s, text.data(), 500, 0, &peer, sizeof peer), 500) << VKGETERRNO();
      char buf[1024];
      ws::SOCKADDR_IN from{};
      INT fromLength = sizeof from;
      INT n = VKRECVFROM(s, buf, sizeof buf, 0, &from, &fromLength);
      ASSERT_EQ(n, 500) << VKGETERRNO();
      EXPECT_EQ(from.sin_port, peer.sin_port);
      got.assign(buf, n);
    }
    EXPECT_EQ(got, text);
    EXPECT_EQ(VKCLOSESOCKET(s), 0);
    VKCLEANUP();
  }
};

// The echo through both ways of waiting: notifications (a vendor with the
// async select quirk) and the non-blocking mode polled by select.
class WinsockEchoTest : public WinsockTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    description = GetParam();
    WinsockTest::SetUp();
  }
};

TEST_P(WinsockEchoTest, TcpEcho_WithSocat) {
  int port = FreePort();
  HostProcess socat({"socat", "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", "PIPE"});
  ASSERT_TRUE(socat.started());
  ASSERT_TRUE(WaitForTcp(port));
  spawn("app", [&] { Echo(port, VKSOCK_STREAM); });
  run();
}

TEST_P(WinsockEchoTest, UdpEcho_WithSocatFirstSendBindsTheSocket) {
  int port = FreePort(SOCK_DGRAM);
  HostProcess socat({"socat", "UDP4-RECVFROM:" + std::to_string(port) + ",bind=127.0.0.1,fork", "PIPE"});
  ASSERT_TRUE(socat.started());
  ASSERT_TRUE(pcv::testing::WaitForBound(port, SOCK_DGRAM));
  spawn("app", [&] { Echo(port, VKSOCK_DGRAM); });
  run();
}

INSTANTIATE_TEST_SUITE_P(Vendors, WinsockEchoTest,
                         ::testing::Values("Novell LAN WorkPlace Sockets", "Host Sockets 1.1"));

TEST_F(WinsockTest, Listener_AcceptsHostClientAndAnswers) {
  int port = FreePort();
  std::string out = (root_ / "client.out").string();
  std::unique_ptr<HostProcess> client;
  spawn("server", [&] {
    Start();
    INT l = InetListener(port, 5);
    client = std::make_unique<HostProcess>(std::vector<std::string>{
        "sh", "-c", "printf hello | socat -t 5 - TCP4:127.0.0.1:" + std::to_string(port) + " >" + out});
    ws::SOCKADDR_IN from{};
    INT fromLength = sizeof from;
    INT c = VKACCEPT(l, &from, &fromLength);
    ASSERT_GE(c, 0) << VKGETERRNO();
    EXPECT_EQ(from.sin_addr, htonl(INADDR_LOOPBACK));
    INT n;
    EXPECT_EQ(ReceiveToEnd(c, 64, &n), "hello");
    EXPECT_EQ(n, 0) << VKGETERRNO();
    EXPECT_EQ(VKSEND(c, "HELLO", 5, 0), 5);
    VKCLOSESOCKET(c);
    VKCLOSESOCKET(l);
    VKCLEANUP();
  });
  run();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->wait(), 0);
  std::ifstream f(out);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_EQ(text.str(), "HELLO");
}

TEST_F(WinsockTest, Receive_PartialReadThenMoreData) {
  int port = FreePort();
  HostProcess socat({"socat", "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", "PIPE"});
  ASSERT_TRUE(WaitForTcp(port));
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    ws::SOCKADDR_IN a = WsLoopback(port);
    ASSERT_EQ(VKCONNECT(s, &a, sizeof a), 0);
    ASSERT_EQ(VKSEND(s, "0123456789", 10, 0), 10);
    char buf[16] = {};
    ASSERT_EQ(VKRECV(s, buf, 4, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    // The rest is still announced: a select sees it at once.
    SocketSet rd;
    rd.add(s);
    TIMEVAL t{5, 0};
    EXPECT_EQ(VKSELECT(s + 1, &rd, nullptr, nullptr, &t), 1);
    EXPECT_TRUE(rd.has(s));
    EXPECT_EQ(ReceiveExactly(s, 6, sizeof buf), "456789");
    // Nothing more: a non-blocking receive says so at once.
    DWORD on = 1;
    VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &on);
    EXPECT_EQ(VKRECV(s, buf, sizeof buf, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEWOULDBLOCK);
    on = 0;
    VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &on);
    ASSERT_EQ(VKSEND(s, "more", 4, 0), 4);
    EXPECT_EQ(ReceiveExactly(s, 4, sizeof buf), "more");
    VKCLEANUP();
  });
  run();
}

TEST_F(WinsockTest, Connect_NobodyListeningIsRefused) {
  int port = FreePort();
  spawn("app", [&] {
    Start();
    ExpectConnectRefused(port);
    VKCLEANUP();
  });
  run();
}

// A listener whose queue is full drops every further SYN: the connect
// never hears back and gives up after 37.5 s.
TEST_F(WinsockTest, Connect_PeerThatNeverAnswersTimesOut) {
  const pcv::testing::HostListener host = pcv::testing::ListenOnLoopback(0);
  ASSERT_GE(host.fd, 0);
  const int lfd = host.fd, port = host.port;
  sockaddr_in la = pcv::testing::LoopbackV4(port);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&la), sizeof la);
    fillers.push_back(f);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    ws::SOCKADDR_IN a = WsLoopback(port);
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(VKCONNECT(s, &a, sizeof a), -1);
    EXPECT_EQ(VKGETERRNO(), WSAETIMEDOUT);
    uint64_t took = pc().clock().nowMs() - before;
    EXPECT_GE(took, 37500u);
    EXPECT_LT(took, 38500u);
    VKCLEANUP();
  });
  run();
  for (int f : fillers) ::close(f);
  ::close(lfd);
}

TEST_F(WinsockTest, Startup_RecordsTheStackInVkdata) {
  spawn("app", [&] {
    VKDATA d = Start();
    ws::WSADATA w;
    std::memcpy(&w, d.wsaData, sizeof d.wsaData);
    EXPECT_EQ(w.wVersion, 0x0101);
    EXPECT_STREQ(w.szDescription, "Host Sockets 1.1");
    EXPECT_EQ(S().winsock.quirks.syncLookup, 1);
    EXPECT_EQ(S().winsock.quirks.asyncSelect, 0);
    EXPECT_NE(S().winsock.p.gethostname, nullptr);
    VKCLEANUP();
  });
  run();
}

class WinsockOldVersionTest : public WinsockTest {
 protected:
  void SetUp() override {
    version = "1.0";
    WinsockTest::SetUp();
  }
};

TEST_F(WinsockOldVersionTest, Startup_OnlyVersionOneIsUsedWithoutGethostname) {
  spawn("app", [&] {
    VKDATA d = Start();
    EXPECT_EQ(d.capabilities & VKCAP_WINSOCK, VKCAP_WINSOCK);
    EXPECT_EQ(S().winsock.version, 0x0001);
    EXPECT_EQ(S().winsock.p.gethostname, nullptr);
    VKCLEANUP();
  });
  run();
}

class WinsockRefusingTest : public WinsockTest {
 protected:
  void SetUp() override {
    version = "none";
    description = "Refusing Sockets";
    WinsockTest::SetUp();
  }
};

TEST_F(WinsockRefusingTest, Startup_RefusedStackIsNamedInTheWarningAndInetFails) {
  RunWithoutInternet();
  bool warned = false;
  for (auto& line : pc().reports()) {
    if (line.find("Failed to initialize Windows Sockets") != std::string::npos &&
        line.find("Refusing Sockets") != std::string::npos) {
      warned = true;
    }
  }
  EXPECT_TRUE(warned);
}

class WinsockAsyncLookupTest : public WinsockTest {
 protected:
  void SetUp() override {
    description = "Novell LAN WorkPlace Sockets";
    WinsockTest::SetUp();
  }
};

TEST_F(WinsockAsyncLookupTest, Lookup_InterruptDoesNotEndIt) {
  spawn("app", [&] {
    Start();
    EXPECT_EQ(S().winsock.quirks.asyncLookup, 1);
    win16::PostAppMessage(win16::GetCurrentTask(), WM_VK_INTERRUPT, 0, 0);
    auto* h = static_cast<ws::HOSTENT*>(VKGETHOSTBYNAME("localhost"));
    ASSERT_NE(h, nullptr) << VKGETERRNO();
    DWORD v;
    std::memcpy(&v, h->h_addr_list[0], 4);
    EXPECT_EQ(v, htonl(INADDR_LOOPBACK));
    VKCLEANUP();
  });
  run();
}

class WinsockMissingTest : public VostsockTest {
 protected:
  void SetUp() override {
    VostsockTest::SetUp();
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=WINSOCK\n");
  }
};

TEST_F(WinsockMissingTest, Startup_MissingDllNamesTheTypeAndInetFails) {
  RunWithoutInternet(VKSOCK_DGRAM);
  bool warned = false;
  for (auto& line : pc().reports()) {
    if (line.find("Failed to initialize network type \"WINSOCK\"") != std::string::npos) warned = true;
  }
  EXPECT_TRUE(warned);
}

// The loopback test stack under the DECnet back end's name, for DECWIN.
extern const ModuleDef kDecnetDll;
const net::BackEnd kDecnetBackEnd{
    .info = {"DECNET", 98, "Loopback test stack as DECnet"},
    .handlers = {nullptr, net::loopback::NetListen, net::loopback::NetAccept,
                 net::loopback::NetConnect, net::loopback::NetSocketNumber,
                 net::loopback::NetRead, net::loopback::NetWrite, net::loopback::NetSelect,
                 net::loopback::NetRecvfrom, net::loopback::NetSendto, net::loopback::NetClose,
                 net::loopback::NetGetHostByName, net::loopback::NetCloseAll},
    .newState = [] { return std::shared_ptr<void>(std::make_shared<net::loopback::State>()); },
    .initBackEnd = net::loopback::StackPresent,
    .reportable = net::loopback::Reportable,
    .dll = &kDecnetDll,
};
const ModuleDef kDecnetDll{
    .name = "NBDECNET",
    .fileName = "NBDECNET.DLL",
    .kind = ModuleKind::Library,
    .exports = net::DllShell<kDecnetBackEnd>::Exports(),
    .libMain = net::DllShell<kDecnetBackEnd>::LibMain,
    .wep = net::DllShell<kDecnetBackEnd>::WEP,
};
ModuleRegistration kDecnetRegistration(kDecnetDll);

class DecwinTest : public WinsockTest {
 protected:
  void SetUp() override {
    WinsockTest::SetUp();
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=decwin\n");
  }
};

// DECWIN: internet sockets go through Windows Sockets and DECnet sockets
// through the DECnet back end, both carrying traffic with host peers.
TEST_F(DecwinTest, Startup_WindowsSocketsForInternetAndTheBackEndForDecnet) {
  installModule(kDecnetDll);
  const uint16_t decnetPort = FreePort();
  std::thread client([&] {
    const int fd = pcv::testing::ConnectWhenListening(decnetPort);
    if (fd < 0) return;
    ::send(fd, "dn", 2, MSG_NOSIGNAL);
    usleep(100000);
    ::close(fd);
  });
  const int port = FreePort();
  HostProcess socat({"socat", "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", "PIPE"});
  ASSERT_TRUE(socat.started());
  ASSERT_TRUE(WaitForTcp(port));
  spawn("app", [&] {
    const VKDATA d = Start();
    EXPECT_EQ(d.backendType, 98) << "the DECnet back end is open";
    INT l = VKSOCKET(VKAF_DECNET, VKSOCK_STREAM, 0);
    ASSERT_GE(l, 0) << VKGETERRNO();
    EXPECT_EQ(S().sockets[l].kind, KIND_MODULE);
    BYTE bind[27] = {VKAF_DECNET, 0, static_cast<BYTE>(decnetPort >> 8), static_cast<BYTE>(decnetPort)};
    ASSERT_EQ(VKBIND(l, bind, sizeof bind), 0);
    ASSERT_EQ(VKLISTEN(l, 1), 0) << VKGETERRNO();
    INT c = VKACCEPT(l, nullptr, nullptr);
    ASSERT_GE(c, 0) << VKGETERRNO();
    char buf[4] = {};
    EXPECT_EQ(VKRECV(c, buf, 2, 0), 2) << VKGETERRNO();
    EXPECT_STREQ(buf, "dn");
    VKCLOSESOCKET(c);
    VKCLOSESOCKET(l);
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    EXPECT_EQ(S().sockets[s].kind, KIND_WINSOCK);
    VKCLOSESOCKET(s);
    Echo(port, VKSOCK_STREAM);  // checks the capabilities: Windows Sockets and a network
  });
  run();
  client.join();
}

// Without the DECnet back end DECWIN binds nothing: Windows Sockets is let
// go again, and the warning names the type.
TEST_F(DecwinTest, Startup_MissingDecnetBackEndUnbindsWindowsSockets) {
  spawn("app", [&] {
    const VKDATA d = Start();
    EXPECT_EQ(d.capabilities, VKCAP_BASE);
    EXPECT_EQ(GetModuleHandle("WINSOCK"), 0) << "Windows Sockets unbound";
    EXPECT_EQ(VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEAFNOSUPPORT);
    VKCLEANUP();
  });
  run();
  EXPECT_TRUE(Warned("Failed to initialize network type \"decwin\""));
}

// A vendor row chosen by the stack's description.
class WinsockVendorTest : public WinsockTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    description = GetParam();
    WinsockTest::SetUp();
  }
};

using WinsockCapTest = WinsockVendorTest;
TEST_P(WinsockCapTest, Send_AsksAtMost4096BytesPerCall) {
  int port = FreePort();
  HostProcess socat({"socat", "-u", "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", "OPEN:/dev/null"});
  ASSERT_TRUE(socat.started());
  ASSERT_TRUE(pcv::testing::WaitForBound(port));
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    ws::SOCKADDR_IN a = WsLoopback(port);
    ASSERT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
    std::string data(8000, 'c');
    EXPECT_EQ(VKSEND(s, data.data(), 8000, 0), 4096);
    VKCLEANUP();
  });
  run();
}
INSTANTIATE_TEST_SUITE_P(Vendors, WinsockCapTest, ::testing::Values("FTP Software PC/TCP"));

using WinsockCloseDelayTest = WinsockVendorTest;
TEST_P(WinsockCloseDelayTest, Close_WaitsFiftyFiveMilliseconds) {
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_INET, VKSOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(VKCLOSESOCKET(s), 0);
    EXPECT_GE(pc().clock().nowMs() - before, 55u);
    VKCLEANUP();
  });
  run();
}
INSTANTIATE_TEST_SUITE_P(Vendors, WinsockCloseDelayTest, ::testing::Values("Sun PC-NFS"));

using WinsockAcceptAheadTest = WinsockVendorTest;
TEST_P(WinsockAcceptAheadTest, Select_AcceptsPendingConnectionInAdvance) {
  int port = FreePort();
  std::unique_ptr<HostProcess> client;
  spawn("server", [&] {
    Start();
    INT l = InetListener(port, 5);
    client = std::make_unique<HostProcess>(std::vector<std::string>{
        "sh", "-c", "printf ahead | socat -t 2 - TCP4:127.0.0.1:" + std::to_string(port)});
    SocketSet rd;
    rd.add(l);
    // No time-out: polled without notifications, virtual time would run
    // past one before the host client is there.
    ASSERT_EQ(VKSELECT(l + 1, &rd, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(rd.has(l));
    EXPECT_GE(S().sockets[l].winsock.advance, 0) << "taken by the select";
    ws::SOCKADDR_IN from{};
    INT len = 8;  // the stored address is cut to the caller's length
    INT c = VKACCEPT(l, &from, &len);
    ASSERT_GE(c, 0) << VKGETERRNO();
    EXPECT_EQ(len, 8);
    EXPECT_EQ(from.sin_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(S().sockets[l].winsock.advance, -1);
    EXPECT_EQ(ReceiveToEnd(c, 16), "ahead");
    VKCLEANUP();
  });
  run();
  if (client) client->wait();
}
INSTANTIATE_TEST_SUITE_P(Vendors, WinsockAcceptAheadTest, ::testing::Values("SuperTCP for Windows"));

TEST(WinsockQuirks, Table_RowByDescriptionAndCapabilities) {
  struct Case {
    const char* description;
    int capabilities;
    const char* vendor;
    int asyncSelect, asyncLookup, syncLookup, taskWindow, cap4096;
  };
  for (const Case& c : {
           Case{"NetManage Sockets", -1, "NetManage", 1, 1, 1, 1, 0},
           Case{"Sun PC-NFS", -1, "Sun", 0, 0, 0, 0, 0},
           Case{"FTP Software PC/TCP", -1, "FTP Software", 0, 0, 1, 0, 1},
           Case{"KTR TCP/IP", -1, "KTR", 1, 1, 1, 1, 0},
           Case{"Unknown Sockets", -1, "", 0, 0, 1, 0, 0},
           Case{"NetManage Sockets", 2, "special", 1, 0, 0, 0, 0},
           Case{"Anything", 0xFE, "special", 1, 1, 1, 1, 1},
       }) {
    Quirks q = ChooseQuirks(c.description, c.capabilities);
    SCOPED_TRACE(c.description);
    EXPECT_STREQ(q.vendor, c.vendor);
    EXPECT_EQ(q.asyncSelect, c.asyncSelect);
    EXPECT_EQ(q.asyncLookup, c.asyncLookup);
    EXPECT_EQ(q.syncLookup, c.syncLookup);
    EXPECT_EQ(q.taskWindow, c.taskWindow);
    EXPECT_EQ(q.cap4096, c.cap4096);
    EXPECT_EQ(q.acceptInSelect, 0);
  }
}

}  // namespace
}  // namespace pcv::vostsock::testing
