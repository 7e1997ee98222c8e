// A PC with VOSTSOCK.DLL and VKMAIN.EXE on its disk, for the tests of the
// socket library and of the client library.
#pragma once

#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "socket/state.h"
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

  // Posts the interrupt message to a task after `ms` of virtual time.
  void InterruptAfter(uint64_t ms, HTASK task) {
    pc().clock().after(ms, [task] { win16::PostAppMessage(task, WM_VK_INTERRUPT, 0, 0); });
  }

  static void NonBlocking(INT s, bool on = true) {
    DWORD v = on;
    EXPECT_EQ(VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &v), 0);
  }
};

}  // namespace pcv::vostsock::testing
