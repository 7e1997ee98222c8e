// A PC for the tests of the network services: the socket library over
// Windows Sockets' stand-in, the X server stand-in, and the services'
// well-known ports moved to free host ports.
#pragma once

#include <string>
#include <vector>

#include "platform/stubs/stubs.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "services/testing/host_run.h"
#include "testsupport/host_peer.h"
#include "xserver/testing/xktr_fixture.h"

namespace pcv::services::testing {

class ServicePcTest : public xktr::testing::XktrTest {
 protected:
  // The host port that stands for the PC's well-known port `wellKnown`.
  int mapPort(int wellKnown, int type) {
    const int port = pcv::testing::FreePort(type);
    mapped_.push_back({wellKnown, port});
    return port;
  }
  void configure(PcConfig& c) override {
    c.settings["winsock.description"] = "Host Sockets 1.1";
    // The services' waits of seconds pass in virtual time in small steps:
    // a short grace keeps each step short, and still far longer than a
    // host client on loopback takes to answer.
    c.settings["clock.hostgrace"] = "100";
    for (auto [from, to] : mapped_) c.settings["winsock.port." + std::to_string(from)] = std::to_string(to);
  }
  void SetUp() override {
    XktrTest::SetUp();
    installModule(winsock::WinsockModule());
    installModule(stubs::Zeb3dModule(), "C:\\WINDOWS\\SYSTEM");
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=WINSOCK\n");
  }
  // Closes a service's window as the user does, and waits (yielding)
  // until the service has ended.
  static void CloseService(win16::HWND w) {
    win16::PostMessage(w, win16::WM_CLOSE, 0, 0);
    for (int i = 0; i < 1000 && win16::IsWindow(w); ++i) win16::Yield();
    EXPECT_FALSE(win16::IsWindow(w));
  }
  // Waits (yielding) until a host socket is bound to `port`.
  static bool WaitBound(int port, int type) {
    for (int i = 0; i < 2000; ++i) {
      if (HostPortBound(port, type)) return true;
      win16::Yield();
    }
    return false;
  }

 private:
  std::vector<std::pair<int, int>> mapped_;
};

}  // namespace pcv::services::testing
