// A PC with the socket library and the X server stand-in, and helpers to
// run the server in a task of its own.
#pragma once

#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "socket/testing/vostsock_fixture.h"
#include "xserver/xktr.h"

namespace pcv::xktr::testing {

using namespace pcv::vostsock;

class XktrTest : public pcv::vostsock::testing::VostsockTest {
 protected:
  void SetUp() override {
    VostsockTest::SetUp();
    installModule(XktrModule());
  }

  void spawnServer(const char* commandLine = "") {
    spawn("xktr", [commandLine] { EXPECT_EQ(VOSTASTARTUP(commandLine), 0); });
  }

  // Stops the server the way the user interface does at its exit.
  static void StopServer() {
    INT s = ConnectWhenUp("wincfg");
    ASSERT_GE(s, 0);
    Send(s, "exec-server-state=0\napply\n");
    // The server closes the session as it stops.
    char buf[256];
    while (VKRECV(s, buf, sizeof buf, 0) > 0) {
    }
    VKCLOSESOCKET(s);
  }

  // A connection to a service of a server that may still be starting.
  // Waits by the PC's clock, not by a count of yields: the display's
  // listener comes only with the server's next look for its host X server,
  // a second after one that came too early (a busy machine's Xvfb).
  static INT ConnectWhenUp(const char* name) {
    const DWORD start = GetTickCount();
    INT s = Connect(name);
    while (s < 0 && GetTickCount() - start < kConnectWaitMs) {
      Yield();
      s = Connect(name);
    }
    return s;
  }
  static constexpr DWORD kConnectWaitMs = 5000;

  static INT Connect(const char* name) {
    INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    SOCKADDR_LOCAL a = Address(name);
    if (VKCONNECT(s, &a, sizeof a) != 0) {
      VKCLOSESOCKET(s);
      return -1;
    }
    return s;
  }

  // An X11 connection set-up (little-endian, protocol 11.0, no
  // authorisation) and the whole of the server's answer.
  static std::string ExchangeSetup(INT s) {
    const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Send(s, std::string(setup, sizeof setup));
    return ReadMessage(s, 8, 6, 2);
  }

  // One X11 message from the server, whole: `fixed` bytes and four times the
  // little-endian length of `width` bytes at `at`.
  static std::string ReadMessage(INT s, size_t fixed, size_t at, size_t width) {
    std::string got;
    char buf[4096];
    size_t want = fixed;
    while (got.size() < want) {
      INT n = VKRECV(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      if (got.size() < at + width) continue;
      size_t words = 0;
      for (size_t i = 0; i < width; ++i) words |= size_t{static_cast<uint8_t>(got[at + i])} << (8 * i);
      want = fixed + 4 * words;
    }
    return got;
  }

  // One command to "execd", as the user interface sends it; the answer.
  static std::string Exec(const std::string& command) {
    INT s = ConnectWhenUp("execd");
    if (s < 0) return "no execd";
    Send(s, std::string("\0user\0user\0", 11) + command + '\0');
    std::string answer = ReceiveToEnd(s, 512);
    VKCLOSESOCKET(s);
    return answer;
  }

  // All of the bytes: a local send stops at the peer's 1024-byte buffer.
  static void Send(INT s, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      INT n = VKSEND(s, bytes.data() + done, static_cast<INT>(bytes.size() - done), 0);
      ASSERT_GT(n, 0) << VKGETERRNO();
      done += static_cast<size_t>(n);
    }
  }
};

}  // namespace pcv::xktr::testing
