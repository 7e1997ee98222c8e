// ZEBSNMP against a recording device, without one, and against the
// device's stand-in on the host's loopback.
#include "xhost/zebsnmp/zebsnmp.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "platform/dos/int2f.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace pcv::zebsnmp {
namespace {

class ZebsnmpTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(ZebsnmpModule());
  }
  std::vector<dpmi::Regs> calls;
  WORD answerAx = 0;
  void Record() {
    dos::RegisterVirtualDevice(0x329B, [this](dpmi::Regs& r) {
      calls.push_back(r);
      r.ax = answerAx;
      r.cx = 0x1234;
      r.bx = 0x5678;
    });
  }
};

TEST_F(ZebsnmpTest, Exports_LoadCodeAndRegisters) {
  Record();
  struct Case {
    const char* name;
    std::function<DWORD()> call;
    BYTE al;
    WORD bx, cx, dx, si, di;
    DWORD result;
  };
  const DWORD kA = 0x12345678;
  const Case cases[] = {
      {"INIT", [] { return VXDSNMP_INIT(); }, 0x27, 0, 0, 0, 0, 0, kA},
      {"GET_AT", [] { return DWORD(VXDSNMP_GET_AT(0xAAAA1111, 0x2222, 0xBBBB3333)); }, 0x28, 0x1111,
       0xAAAA, 0x2222, 0x3333, 0xBBBB, 0},
      {"SET_AT_PHYS", [] { VXDSNMP_SET_AT_PHYS(0xAAAA1111, 0xBBBB3333); return DWORD(0); }, 0x29,
       0x1111, 0xAAAA, 0, 0x3333, 0xBBBB, 0},
      {"SET_AT_NADDR", [] { VXDSNMP_SET_AT_NADDR(0xAAAA1111, 0xBBBB3333); return DWORD(0); }, 0x2A,
       0x1111, 0xAAAA, 0, 0x3333, 0xBBBB, 0},
      {"IP_INIT", [] { return VXDSNMP_IP_INIT(); }, 0x2B, 0, 0, 0, 0, 0, kA},
      {"GETNETMASK", [] { return VXDSNMP_GETNETMASK(); }, 0x19, 0, 0, 0, 0, 0, kA},
      {"GETBCAST", [] { return VXDSNMP_GETBCAST(); }, 0x1A, 0, 0, 0, 0, 0, kA},
      {"GETIPADDR", [] { return VXDSNMP_GETIPADDR(); }, 0x18, 0, 0, 0, 0, 0, kA},
      {"ICMP_INIT", [] { return VXDSNMP_ICMP_INIT(); }, 0x2C, 0, 0, 0, 0, 0, kA},
      {"TCP_INIT", [] { return VXDSNMP_TCP_INIT(); }, 0x2D, 0, 0, 0, 0, 0, kA},
      {"GET_ESTAB_CONN", [] { return VXDSNMP_GET_ESTAB_CONN(); }, 0x2E, 0, 0, 0, 0, 0, kA},
      // BX high, CX low: the reverse of the set calls.
      {"LOCATEPCB", [] { return DWORD(VXDSNMP_LOCATEPCB(0xAAAA1111, 0xBBBB3333)); }, 0x2F, 0xAAAA,
       0x1111, 0, 0x3333, 0xBBBB, 0},
      {"UDP_INIT", [] { return VXDSNMP_UDP_INIT(); }, 0x30, 0, 0, 0, 0, 0, kA},
  };
  spawn("server", [&] {
    ASSERT_GE(LoadLibrary("ZEBSNMP.DLL"), 32);
    EXPECT_EQ(ZebsnmpStatus(), STATUS_FOUND);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      calls.clear();
      answerAx = 0;
      EXPECT_EQ(c.call(), c.result);
      ASSERT_EQ(calls.size(), 1u);
      const dpmi::Regs& r = calls[0];
      EXPECT_EQ(r.al(), c.al);
      if (c.al == 0x28 || c.al == 0x29 || c.al == 0x2A || c.al == 0x2F) {
        EXPECT_EQ(r.bx, c.bx);
        EXPECT_EQ(r.cx, c.cx);
        EXPECT_EQ(r.si, c.si);
        EXPECT_EQ(r.di, c.di);
      }
      if (c.al >= 0x18 && c.al <= 0x1A) { EXPECT_EQ(r.dx, 0); }
      if (c.al == 0x28) { EXPECT_EQ(r.dx, c.dx); }
      // A failing device: 32-bit results become 0, 16-bit ones pass AX.
      answerAx = 0xFFFF;
      DWORD failed = c.call();
      if (c.result == kA) { EXPECT_EQ(failed, 0u); }
      if (c.al == 0x28 || c.al == 0x2F) { EXPECT_EQ(failed, 0xFFFFu); }
    }
  });
  run();
}

TEST_F(ZebsnmpTest, NoDevice_ExportsReturnZeroAndCallNothing) {
  spawn("server", [&] {
    ASSERT_GE(LoadLibrary("ZEBSNMP.DLL"), 32);
    EXPECT_EQ(ZebsnmpStatus(), STATUS_NO_DEVICE);
    Record();  // too late: the library looked once, at its start
    EXPECT_EQ(VXDSNMP_TCP_INIT(), 0u);
    VXDSNMP_SET_AT_PHYS(1, 2);
    EXPECT_TRUE(calls.empty());
  });
  run();
}

TEST_F(ZebsnmpTest, NotEnhancedMode_LoadsWithoutDevice) {
  Record();
  dos::SetWindowsRunning(false);
  spawn("server", [&] {
    ASSERT_GE(LoadLibrary("ZEBSNMP.DLL"), 32);
    EXPECT_EQ(ZebsnmpStatus(), STATUS_NOT_ENHANCED);
    EXPECT_EQ(VXDSNMP_GETIPADDR(), 0u);
    EXPECT_TRUE(calls.empty());
  });
  run();
  dos::SetWindowsRunning(true);
}

class ZebnetDeviceTest : public ZebsnmpTest {
 protected:
  void configure(PcConfig& c) override { c.settings["zebnet.device"] = "1"; }
};

TEST_F(ZebnetDeviceTest, Device_AnswersFromTheHostLoopback) {
  // One established connection pair on loopback.
  int l = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(l, 1);
  socklen_t len = sizeof a;
  ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  int c = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int s = ::accept(l, nullptr, nullptr);
  spawn("server", [&] {
    ASSERT_GE(LoadLibrary("ZEBSNMP.DLL"), 32);
    EXPECT_EQ(VXDSNMP_GETIPADDR(), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(VXDSNMP_GETNETMASK(), htonl(0xFF000000));
    EXPECT_EQ(VXDSNMP_GETBCAST(), htonl(0x7FFFFFFF));
    EXPECT_GE(VXDSNMP_GET_ESTAB_CONN(), 2u);
    EXPECT_NE(VXDSNMP_TCP_INIT(), 0u);
  });
  run();
  ::close(s);
  ::close(c);
  ::close(l);
}

}  // namespace
}  // namespace pcv::zebsnmp
