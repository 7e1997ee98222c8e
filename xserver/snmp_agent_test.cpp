// The X server's SNMP agent against Debian's snmpget, snmpwalk and
// snmptrapd on loopback.
#include "xserver/snmp_agent.h"

#include <fstream>
#include <sstream>
#include <string>

#include "platform/newt/nmpcip.h"
#include "platform/newt/snmp.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "socket/testing/vostsock_fixture.h"
#include "testsupport/host_peer.h"

namespace pcv::xktr {
namespace {

using pcv::testing::FreePort;
using pcv::testing::HostProcess;
namespace vk = pcv::vostsock;

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class SnmpAgentTest : public vk::testing::VostsockTest {
 protected:
  int port = FreePort(SOCK_DGRAM);
  int trapPort = FreePort(SOCK_DGRAM);
  void configure(PcConfig& c) override {
    c.settings["snmp.port"] = std::to_string(port);
    c.settings["snmp.address"] = "127.0.0.1";
    c.settings["snmp.trap-host"] = "127.0.0.1";
    c.settings["snmp.trap-port"] = std::to_string(trapPort);
    c.settings["snmp.name"] = "xpc";
    c.settings["snmp.location"] = "lab 3";
  }
  void SetUp() override {
    VostsockTest::SetUp();
    installModule(winsock::WinsockModule());
    installModule(newt::NmpcipModule());
    installModule(newt::SnmpModule());
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=NEWT\n");
  }
  // Runs the agent in a task, as the server's loop does, while `script`
  // runs on the host; the agent stops when the script has ended.
  void Serve(const std::string& script) {
    bool stop = false, open = false;
    spawn("server", [&] {
      vk::VKDATA d{};
      ASSERT_GE(win16::LoadLibrary("VOSTSOCK.DLL"), 32);
      ASSERT_TRUE(vk::VKSTARTUP(2, nullptr, nullptr, &d));
      SnmpAgent agent;
      ASSERT_TRUE(agent.open());
      open = true;
      while (!stop) {
        vk::VKSELECT(0, nullptr, nullptr, nullptr, nullptr);
        agent.serve();
      }
      agent.close();
      vk::VKCLEANUP();
    });
    std::unique_ptr<HostProcess> host;
    run([&] {
      if (!open) return false;
      if (!host) host = std::make_unique<HostProcess>(std::vector<std::string>{"sh", "-c", script});
      if (!stop && host->finished()) {
        stop = true;
        for (auto& t : pc().scheduler().tasks()) {
          if (t->name == "server") win16::PostAppMessage(t->handle, vk::WM_VK_INTERRUPT, 0, 0);
        }
      }
      return false;
    });
  }
};

TEST_F(SnmpAgentTest, SystemGroup_AnswersSnmpgetAndSnmpwalk) {
  std::string at = "127.0.0.1:" + std::to_string(port);
  std::string get = (root_ / "get.out").string(), walk = (root_ / "walk.out").string(),
              bad = (root_ / "bad.out").string(), none = (root_ / "none.out").string();
  Serve("snmpget -v1 -c public -On -t 2 -r 1 " + at + " 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.5.0 >" + get +
        " 2>&1; snmpwalk -v1 -c public -On -t 2 -r 1 " + at + " 1.3.6.1.2.1.1 >" + walk +
        " 2>&1; snmpget -v1 -c public -On -t 2 -r 1 " + at + " 1.3.6.1.2.1.2.1.0 >" + none +
        " 2>&1; snmpget -v1 -c secret -On -t 1 -r 0 " + at + " 1.3.6.1.2.1.1.1.0 >" + bad + " 2>&1");
  std::string g = Slurp(get);
  EXPECT_NE(g.find(".1.3.6.1.2.1.1.1.0 = STRING: \"PC-Vosta X server\""), std::string::npos) << g;
  EXPECT_NE(g.find(".1.3.6.1.2.1.1.5.0 = STRING: \"xpc\""), std::string::npos) << g;
  std::string w = Slurp(walk);
  for (const char* line : {".1.3.6.1.2.1.1.1.0 = STRING: \"PC-Vosta X server\"",
                           ".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1.0.1", ".1.3.6.1.2.1.1.3.0 = Timeticks:",
                           ".1.3.6.1.2.1.1.6.0 = STRING: \"lab 3\"", ".1.3.6.1.2.1.1.7.0 = INTEGER: 72"}) {
    EXPECT_NE(w.find(line), std::string::npos) << line << "\n" << w;
  }
  EXPECT_NE(Slurp(none).find("noSuchName"), std::string::npos) << Slurp(none);
  EXPECT_NE(Slurp(bad).find("Timeout"), std::string::npos) << "a wrong community is not answered";
}

TEST_F(SnmpAgentTest, Traps_ColdStartAndBadCommunityReachSnmptrapd) {
  std::string conf = (root_ / "snmptrapd.conf").string(), log = (root_ / "traps.log").string();
  std::ofstream(conf) << "disableAuthorization yes\n";
  HostProcess trapd({"snmptrapd", "-f", "-C", "-c", conf, "-n", "-Lf", log, "udp:127.0.0.1:" + std::to_string(trapPort)});
  ASSERT_TRUE(trapd.started());
  // Until snmptrapd listens.
  for (int i = 0; i < 200 && Slurp(log).find("NET-SNMP") == std::string::npos; ++i) usleep(10000);
  std::string at = "127.0.0.1:" + std::to_string(port);
  Serve("sleep 0.3; snmpget -v1 -c wrong -t 1 -r 0 " + at + " 1.3.6.1.2.1.1.1.0 >/dev/null 2>&1; sleep 0.5");
  trapd.stop();
  std::string t = Slurp(log);
  EXPECT_NE(t.find("Cold Start Trap"), std::string::npos) << t;
  EXPECT_NE(t.find("Authentication Failure Trap"), std::string::npos) << t;
}

}  // namespace
}  // namespace pcv::xktr
