// Internet sockets of the library through NEWT's nmpcip.dll, against real
// peers on the host's loopback.
#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/newt/nmpcip.h"
#include "platform/winsock/winsock_module.h"
#include "socket/testing/inet.h"
#include "socket/testing/vostsock_fixture.h"
#include "testsupport/host_peer.h"

namespace pcv::vostsock::testing {
namespace {

using pcv::testing::HostProcess;
using pcv::testing::WaitForTcp;


class NewtTest : public VostsockTest {
 protected:
  void SetUp() override {
    VostsockTest::SetUp();
    installModule(winsock::WinsockModule());
    installModule(newt::NmpcipModule());
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=NEWT\n");
  }
};

TEST_F(NewtTest, TcpEcho_WithSocat) {
  int port = FreePort();
  HostProcess socat({"socat", "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork", "PIPE"});
  ASSERT_TRUE(WaitForTcp(port));
  spawn("app", [&] {
    VKDATA d = Start();
    EXPECT_EQ(d.capabilities, VKCAP_BASE | VKCAP_NEWT | VKCAP_NETWORK);
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    ASSERT_GE(s, 0) << VKGETERRNO();
    EXPECT_EQ(S().sockets[s].kind, KIND_NEWT);
    ws::SOCKADDR_IN a = WsLoopback(port);
    ASSERT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
    std::string text(5000, 'n');
    ASSERT_EQ(VKSEND(s, text.data(), 5000, 0), 5000);
    EXPECT_EQ(ReceiveExactly(s, text.size(), 1024), text);
    // Nothing more waits: a non-blocking receive says so with 10035.
    char buf[1024];
    DWORD on = 1;
    VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &on);
    EXPECT_EQ(VKRECV(s, buf, sizeof buf, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEWOULDBLOCK);
    EXPECT_EQ(VKCLOSESOCKET(s), 0);
    VKCLEANUP();
  });
  run();
}

TEST_F(NewtTest, Connect_RefusedAndLookupThroughNewt) {
  int port = FreePort();
  spawn("app", [&] {
    Start();
    ExpectConnectRefused(port);
    auto* h = static_cast<ws::HOSTENT*>(VKGETHOSTBYNAME("localhost"));
    ASSERT_NE(h, nullptr) << VKGETERRNO();
    DWORD v;
    std::memcpy(&v, h->h_addr_list[0], 4);
    EXPECT_EQ(v, htonl(INADDR_LOOPBACK));
    char name[128];
    EXPECT_EQ(VKGETHOSTNAME(name, sizeof name), 0);
    EXPECT_GT(std::strlen(name), 0u);
    VKCLEANUP();
  });
  run();
}

// NEWT loaded by programs of their own beyond the library's share keeps the
// background task (and its window, through which NEWT notifies) after the
// last VKCLEANUP; once they let it go, the next last VKCLEANUP ends it.
TEST_F(NewtTest, Cleanup_BackgroundStaysWhileOtherProgramsHoldNewt) {
  spawn("app", [&] {
    struct Case {
      int extraLoads;
      bool stays;
    } cases[] = {{2, false}, {3, true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.extraLoads);
      Start();
      const auto background = static_cast<HTASK>(S().background);
      ASSERT_GT(S().background, 0);
      std::vector<HINSTANCE> loads;
      for (int i = 0; i < c.extraLoads; ++i) loads.push_back(LoadLibrary("nmpcip.dll"));
      VKCLEANUP();
      for (int i = 0; i < 50; ++i) Yield();
      EXPECT_EQ(IsTask(background) != 0, c.stays);
      EXPECT_EQ(S().background > 0, c.stays);
      for (HINSTANCE h : loads) FreeLibrary(h);
    }
    // Only the library holds NEWT now: the last clean-up ends the task.
    Start();
    const auto background = static_cast<HTASK>(S().background);
    VKCLEANUP();
    for (int i = 0; i < 50 && IsTask(background); ++i) Yield();
    EXPECT_FALSE(IsTask(background));
  });
  run();
}

}  // namespace
}  // namespace pcv::vostsock::testing
