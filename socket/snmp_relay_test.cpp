// The SNMP relay: the forwarders reach NEWT's snmp.dll only with NEWT, and
// the agent's news ends the opener's select.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/newt/nmpcip.h"
#include "platform/newt/snmp.h"
#include "platform/newt/snmp_ber.h"
#include "platform/winsock/winsock_module.h"
#include "socket/snmp_relay.h"
#include "socket/testing/vostsock_fixture.h"
#include "testsupport/host_peer.h"

namespace pcv::vostsock::testing {
namespace {

class SnmpRelayTest : public VostsockTest {
 protected:
  int port = pcv::testing::FreePort(SOCK_DGRAM);
  std::string type = "NEWT";
  void configure(PcConfig& c) override {
    c.settings["snmp.port"] = std::to_string(port);
    c.settings["snmp.address"] = "127.0.0.1";
  }
  void SetUp() override {
    VostsockTest::SetUp();
    installModule(winsock::WinsockModule());
    installModule(newt::NmpcipModule());
    installModule(newt::SnmpModule());
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=" + type + "\n");
  }
};

class SnmpRelayWinsockTest : public SnmpRelayTest {
 protected:
  void SetUp() override {
    type = "WINSOCK";
    SnmpRelayTest::SetUp();
  }
};

TEST_F(SnmpRelayWinsockTest, OpenAgent_WithoutNewtAnswersZeroAndLoadsNothing) {
  spawn("server", [&] {
    Start();
    EXPECT_EQ(SNMP_OPENAGT(0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(kernel::FindLoadedByDef(newt::SnmpModule()), nullptr);
    // The forwarders answer 0 before an agent was opened.
    EXPECT_EQ(SNMP_GETREQUEST(1), 0);
    EXPECT_EQ(SNMP_CREATEMSG(), 0);
    VKCLEANUP();
  });
  run();
}

// A GetRequest from the host lands on the agent's port.
void SendRequest(int port) {
  newt::Message m;
  m.community = "public";
  m.pdu = newt::kGetRequest;
  m.requestId = 7;
  m.varBinds.push_back({{1, 3, 6, 1, 2, 1, 1, 1, 0}, {}});
  std::vector<uint8_t> bytes = newt::Encode(m);
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::close(fd);
}

TEST_F(SnmpRelayTest, Notification_EndsTheOpenersSelectWithZero) {
  spawn("server", [&] {
    Start();
    DWORD agent = SNMP_OPENAGT(0, 0, 0, 0, 0);
    ASSERT_NE(agent, 0u);
    ASSERT_NE(kernel::FindLoadedByDef(newt::SnmpModule()), nullptr);
    INT l = Listener("unrelated");
    SocketSet rd;
    rd.add(l);
    pc().clock().after(100, [this] { SendRequest(port); });
    TIMEVAL t{20, 0};
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(VKSELECT(l + 1, &rd, nullptr, nullptr, &t), 0);
    EXPECT_FALSE(rd.has(l));
    EXPECT_LT(pc().clock().nowMs() - before, 10000u) << "woken by the agent, not the time-out";
    WORD msg = SNMP_GETREQUEST(agent);
    ASSERT_NE(msg, 0);
    WORD pdu = 0;
    EXPECT_EQ(SNMP_GETPDUREQUEST(msg, &pdu), 1);
    EXPECT_EQ(pdu, newt::kGetRequest);
    EXPECT_EQ(SNMP_COUNTVB(msg), 1);
    SNMP_DESTROYMSG(msg);
    SNMP_CLOSEAGT(agent);
    VKCLEANUP();
  });
  run();
}

}  // namespace
}  // namespace pcv::vostsock::testing
