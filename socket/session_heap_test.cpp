// A session over each kind of network, from the first VKSTARTUP to the last
// VKCLEANUP (which ends the background task and closes the network), leaves
// the global heap as it found it: whatever the library, its back end or the
// stack took for the session is given back.
#include <string>

#include "netback/testing/loopback_backend.h"
#include "platform/dos/program.h"
#include "platform/newt/nmpcip.h"
#include "platform/winsock/winsock_module.h"
#include "socket/testing/vostsock_fixture.h"

namespace pcv::vostsock::testing {
namespace {

struct Network {
  const char* name;
  const char* type;  // net-network-software-type
  bool module;       // the loopback back end as a resident DOS module
};

class SessionHeapTest : public VostsockTest, public ::testing::WithParamInterface<Network> {};

TEST_P(SessionHeapTest, SessionLeavesTheHeapAsItWas) {
  installModule(net::loopback::kDll);
  installModule(net::loopback::kExe, "C:\\NB");
  installModule(winsock::WinsockModule());
  installModule(newt::NmpcipModule());
  writeFile("C:\\WINDOWS\\VOSTA.INI", std::string("[NVRAM]\nnet-network-software-type=") + GetParam().type + "\n");
  if (GetParam().module) ASSERT_TRUE(dos::RunDosProgram("C:\\NB\\NBLOOP.EXE").resident);
  const pcv::testing::HostListener host = pcv::testing::ListenOnLoopback(4);
  ASSERT_GE(host.fd, 0);
  auto session = [&] {
    spawn("app", [&] {
      VKDATA d = Start();
      EXPECT_TRUE(d.capabilities & VKCAP_NETWORK);
      INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
      InetAddress a = Loopback(static_cast<uint16_t>(host.port));
      EXPECT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
      EXPECT_EQ(VKSEND(s, "hello", 5, 0), 5) << VKGETERRNO();
      EXPECT_EQ(VKCLOSESOCKET(s), 0);
      EXPECT_NE(VKGETHOSTBYNAME("localhost"), nullptr) << VKGETERRNO();
      INT l = Listener("session");
      auto [c, n] = AcceptedPair(l, "session");
      EXPECT_EQ(VKSEND(c, "x", 1, 0), 1);
      VKCLOSESOCKET(c);
      VKCLOSESOCKET(n);
      VKCLEANUP();
    });
    run();
    int peer = ::accept(host.fd, nullptr, nullptr);
    if (peer >= 0) ::close(peer);
  };
  session();  // the first one also loads what every later one uses
  const auto before = GlobalBlocks();
  session();
  EXPECT_EQ(GlobalBlocks(), before);
  ::close(host.fd);
}

INSTANTIATE_TEST_SUITE_P(Networks, SessionHeapTest,
                         ::testing::Values(Network{"BackEndDll", "Loop", false}, Network{"BackEndModule", "Loop", true},
                                           Network{"WindowsSockets", "winsock", false}, Network{"Newt", "NEWT", false}),
                         [](const ::testing::TestParamInfo<Network>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace pcv::vostsock::testing
