// The vendor-socket handlers' own rules, through nbhparpa.dll over the
// WSOCKETS.DLL stand-in with injected faults.
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "netback/hparpa/hparpa.h"
#include "netback/shell/dll_shell.h"
#include "platform/kernel/kernel.h"
#include "platform/vendor/wsockets.h"
#include "testsupport/pc_fixture.h"

namespace pcv::net {
namespace {

using namespace win16;

class VsockTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(vendor::WsocketsHpModule());
    installModule(hparpa::HparpaDll());
  }
  // Runs `body` in a task with the DLL initialised on a fresh record whose
  // buffer is a 256-byte block.
  template <class F>
  void WithRecord(F body) {
    spawn("app", [&] {
      HINSTANCE h = LoadLibrary("NBHPARPA.DLL");
      ASSERT_GT(h, 31);
      auto init = reinterpret_cast<InitNetProc>(GetProcAddress(h, "INITNET"));
      auto entry = reinterpret_cast<NetEntryProc>(GetProcAddress(h, "NETENTRY"));
      HGLOBAL hr = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, kNetRecordSize);
      FARPTR far = GlobalLockFar(hr);
      auto* rec = static_cast<NetConfigTable*>(HostPtrOf(far, kNetRecordSize));
      ASSERT_EQ(init(far), 1);
      HGLOBAL hb = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 256);
      rec->buffer = GlobalLockFar(hb);
      rec->hostRecordLevel = 2;
      auto call = [&](WORD code) {
        rec->request = code;
        rec->errorText = 0;
        entry();
      };
      body(*rec, call);
      FreeLibrary(h);
    });
    run();
  }
  static void Loopback(NetConfigTable& r, WORD port) {
    uint8_t a[16] = {2, 0, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 127, 0, 0, 1};
    std::memcpy(r.address, a, 16);
    r.family = 2;
  }
};

TEST_F(VsockTest, Listen_ServiceRulesAndSecondX11Listener) {
  WithRecord([&](NetConfigTable& r, auto call) {
    r.family = 12;
    r.service = SVC_PORT;
    call(NET_LISTEN);
    EXPECT_EQ(r.result, 0xFFFF);
    EXPECT_EQ(r.error, 0);
    r.family = 2;
    r.service = 99;
    call(NET_LISTEN);
    EXPECT_EQ(r.result, 0xFFFF);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.selectServed, 1);  // the HP DLL serves select
    r.service = SVC_PORT;
    r.port = 0;
    r.length = 2;  // a datagram socket
    call(NET_LISTEN);
    EXPECT_LT(r.result, 32);
    r.service = SVC_X11;
    call(NET_LISTEN);
    if (r.result == 0xFFFF) GTEST_SKIP() << "port 6000 is taken on this machine";
    WORD x = r.result;
    call(NET_LISTEN);
    EXPECT_EQ(r.result, 0xFFFF);
    EXPECT_EQ(r.error, 0);
    r.slot = x;
    call(NET_CLOSE);
    call(NET_LISTEN);
    EXPECT_LT(r.result, 32);
  });
}

TEST_F(VsockTest, Connect_TwentyOneTriesThenReport) {
  pc().config().settings["WSOCKETS.Fail.connect"] = "122";
  WithRecord([&](NetConfigTable& r, auto call) {
    int open = vendor::WsOpenSockets();
    Loopback(r, 7);
    r.service = SVC_PORTDIRECT;
    r.port = 7;
    call(NET_CONNECT);
    EXPECT_EQ(r.result, 0xFFFF);
    EXPECT_EQ(r.error, 122);
    EXPECT_EQ(vendor::WsCalls("connect"), 21);
    EXPECT_EQ(r.errorText, 1);
    EXPECT_STREQ(static_cast<const char*>(HostPtrOf(r.buffer, 40)), "connect failed with network error 122\n");
    EXPECT_EQ(vendor::WsOpenSockets(), open);
    // A service with no connect rule: 244, no text, no socket left.
    r.service = SVC_LAT;
    call(NET_CONNECT);
    EXPECT_EQ(r.result, 0xFFFF);
    EXPECT_EQ(r.error, 244);
    EXPECT_EQ(r.errorText, 0);
    EXPECT_EQ(vendor::WsOpenSockets(), open);
  });
}

// 117 and 125 become 35 without a text; a failed select reports every
// asked slot as ready.
TEST_F(VsockTest, QuietErrorsAndFailedSelect) {
  pc().config().settings["WSOCKETS.Fail.send"] = "117";
  pc().config().settings["WSOCKETS.Fail.select"] = "109";
  WithRecord([&](NetConfigTable& r, auto call) {
    r.family = 2;
    r.service = SVC_UDP;
    call(NET_LISTEN);
    WORD slot = r.result;
    ASSERT_LT(slot, 32);
    r.slot = slot;
    r.writeLength = 4;
    call(NET_WRITE);
    EXPECT_EQ(r.result, 0xFFFF);
    EXPECT_EQ(r.error, 35);
    EXPECT_EQ(r.errorText, 0);
    r.readMask = 1u << slot;
    r.writeMask = 0;
    call(NET_SELECT);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(DWORD{r.readMask}, 1u << slot);
    EXPECT_EQ(DWORD{r.writeMask}, 0u);
  });
}

// Four decimal parts are an address; anything else is a host name.
TEST_F(VsockTest, HostByName_DottedFormsAndRecord) {
  WithRecord([&](NetConfigTable& r, auto call) {
    HGLOBAL hn = GlobalAlloc(GMEM_MOVEABLE, 32);
    r.hostName = GlobalLockFar(hn);
    auto* name = static_cast<char*>(HostPtrOf(r.hostName, 32));
    struct Case {
      const char* name;
      bool byAddress;
      WORD result;
    };
    const Case cases[] = {{"127.0.0.1", true, 1}, {"10.0.0", false, 0}, {"10.0.0.1x", false, 0},
                          {"127.0.0.300", false, 0}, {"localhost", false, 1}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      int byAddr = vendor::WsCalls("gethostbyaddr"), byName = vendor::WsCalls("gethostbyname");
      std::strcpy(name, c.name);
      call(NET_GETHOSTBYNAME);
      EXPECT_EQ(r.result, c.result);
      EXPECT_EQ(vendor::WsCalls("gethostbyaddr") - byAddr, c.byAddress ? 1 : 0);
      EXPECT_EQ(vendor::WsCalls("gethostbyname") - byName, c.byAddress ? 0 : 1);
    }
    // The record: entry, address at 16, name at 20, pointers straight at them.
    auto* b = static_cast<const uint8_t*>(HostPtrOf(r.buffer, 40));
    NetHostRecord hr;
    std::memcpy(&hr, b, sizeof hr);
    EXPECT_EQ(hr.addressList, r.buffer + 16);
    EXPECT_EQ(hr.name, r.buffer + 20);
    EXPECT_EQ(hr.addressLength, 4);
    EXPECT_EQ(std::memcmp(b + 16, "\x7F\x00\x00\x01", 4), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 20), "localhost");
  });
}

}  // namespace
}  // namespace pcv::net
