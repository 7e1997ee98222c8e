// A PC with VOSTSOCK.DLL and VKMAIN.EXE on its disk, for the tests of the
// socket library and of the client library.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "socket/state.h"
#include "socket/testing/inet.h"
#include "testsupport/pc_fixture.h"

namespace pcv::vostsock::testing {

class VostsockTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(VostsockModule());
    installModule(VkmainModule());
  }

  // Loads the library into the calling task and registers the task.
  static VKDATA Start(WORD flags = 2) {
    EXPECT_GE(win16::LoadLibrary("VOSTSOCK.DLL"), 32);
    VKDATA d{};
    EXPECT_TRUE(VKSTARTUP(flags, "NONET", nullptr, &d));
    return d;
  }

  // Whether a "PC-Vosta Warning" box showed exactly this text.
  static bool Warned(const std::string& text) {
    for (auto& m : user::MessageBoxLog()) {
      if (m.text == text && m.caption == "PC-Vosta Warning") return true;
    }
    return false;
  }

  static SOCKADDR_LOCAL Address(const char* name) {
    SOCKADDR_LOCAL a{};
    a.family = VKAF_LOCAL;
    std::strncpy(a.name, name, sizeof a.name);
    return a;
  }

  // A bound, listening local socket.
  static INT Listener(const char* name) {
    INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    SOCKADDR_LOCAL a = Address(name);
    EXPECT_EQ(VKBIND(s, &a, sizeof a), 0);
    EXPECT_EQ(VKLISTEN(s, 5), 0);
    return s;
  }

  static INT Connected(const char* name) {
    INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    SOCKADDR_LOCAL a = Address(name);
    EXPECT_EQ(VKCONNECT(s, &a, sizeof a), 0) << VKGETERRNO();
    return s;
  }

  // A connection made through a listener that accepts at once: the
  // connecting end first, the accepted end second; both blocking.
  static std::pair<INT, INT> AcceptedPair(INT listener, const char* name) {
    INT c = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    NonBlocking(c);
    SOCKADDR_LOCAL a = Address(name);
    EXPECT_EQ(VKCONNECT(c, &a, sizeof a), -1);
    INT n = VKACCEPT(listener, nullptr, nullptr);
    EXPECT_GE(n, 0) << VKGETERRNO();
    EXPECT_EQ(VKCONNECT(c, &a, sizeof a), 0);
    NonBlocking(c, false);
    return {c, n};
  }

  // Posts the interrupt message to a task after `ms` of virtual time.
  void InterruptAfter(uint64_t ms, HTASK task) {
    pc().clock().after(ms, [task] { win16::PostAppMessage(task, WM_VK_INTERRUPT, 0, 0); });
  }

  // Receives until `n` bytes have come, at most `chunk` bytes a call; a call
  // that gives nothing fails the test and ends the loop.
  static std::string ReceiveExactly(INT s, size_t n, size_t chunk) {
    std::string got;
    std::vector<char> buf(chunk);
    while (got.size() < n) {
      const INT r = VKRECV(s, buf.data(), static_cast<INT>(chunk), 0);
      if (r <= 0) {
        ADD_FAILURE() << "receive gave " << r << " after " << got.size() << " bytes, error " << VKGETERRNO();
        break;
      }
      got.append(buf.data(), static_cast<size_t>(r));
    }
    return got;
  }

  // Receives until the peer closes or a call fails: what came, and the last
  // call's result in `last`.
  static std::string ReceiveToEnd(INT s, size_t chunk, INT* last = nullptr) {
    std::string got;
    std::vector<char> buf(chunk);
    INT r;
    while ((r = VKRECV(s, buf.data(), static_cast<INT>(chunk), 0)) > 0) got.append(buf.data(), static_cast<size_t>(r));
    if (last) *last = r;
    return got;
  }

  // A stream socket bound to a loopback port and listening.
  static INT InetListener(int port, INT backlog) {
    INT l = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    InetAddress a = Loopback(static_cast<uint16_t>(port));
    EXPECT_EQ(VKBIND(l, &a, sizeof a), 0) << VKGETERRNO();
    EXPECT_EQ(VKLISTEN(l, backlog), 0) << VKGETERRNO();
    return l;
  }

  // A stream connect to a loopback port nobody listens on is refused.
  static void ExpectConnectRefused(int port) {
    INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
    winsock::SOCKADDR_IN a = WsLoopback(port);
    EXPECT_EQ(VKCONNECT(s, &a, sizeof a), -1);
    EXPECT_EQ(VKGETERRNO(), WSAECONNREFUSED);
  }

  // A task whose network did not start: only the base capabilities, and an
  // internet socket of `type` is refused with 10047.
  void RunWithoutInternet(int type = VKSOCK_STREAM) {
    spawn("app", [&, type] {
      VKDATA d = Start();
      EXPECT_EQ(d.capabilities, VKCAP_BASE);
      EXPECT_EQ(VKSOCKET(VKAF_INET, type, 0), -1);
      EXPECT_EQ(VKGETERRNO(), WSAEAFNOSUPPORT);
      VKCLEANUP();
    });
    run();
  }

  // The PC's global heap: selector -> size and owner of every block.
  static std::map<WORD, std::pair<uint32_t, HANDLE>> GlobalBlocks() {
    std::map<WORD, std::pair<uint32_t, HANDLE>> out;
    for (const auto& [sel, b] : kernel::Heap().blocks()) out[sel] = {b.size, b.owner};
    return out;
  }

  static void NonBlocking(INT s, bool on = true) {
    DWORD v = on;
    EXPECT_EQ(VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &v), 0);
  }
};

}  // namespace pcv::vostsock::testing
