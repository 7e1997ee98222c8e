// The back-end DLL shell, through the loopback back end's DLL: INITNET's use
// count, the null service, where error texts go, quiet errors.
#include <cstring>
#include <string>

#include "netback/testing/loopback_backend.h"
#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"

namespace pcv::net {
namespace {

using namespace win16;

class DllShellTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(loopback::kDll);
  }
  struct Dll {
    HINSTANCE h = 0;
    InitNetProc init = nullptr;
    NetEntryProc entry = nullptr;
    CloseNetProc close = nullptr;
  };
  static Dll Load() {
    Dll d;
    d.h = LoadLibrary("nbloop.dll");
    EXPECT_GT(d.h, 31);
    d.init = reinterpret_cast<InitNetProc>(GetProcAddress(d.h, "INITNET"));
    d.entry = reinterpret_cast<NetEntryProc>(GetProcAddress(d.h, "NETENTRY"));
    d.close = reinterpret_cast<CloseNetProc>(GetProcAddress(d.h, "CLOSENET"));
    EXPECT_TRUE(d.init && d.entry && d.close);
    return d;
  }
  struct Record {
    HGLOBAL h;
    FARPTR far;
    NetConfigTable* rec;
  };
  static Record NewRecord() {
    Record r;
    r.h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, kNetRecordSize);
    r.far = GlobalLockFar(r.h);
    r.rec = static_cast<NetConfigTable*>(HostPtrOf(r.far, kNetRecordSize));
    return r;
  }
};

TEST_F(DllShellTest, InitNet_SecondCallKeepsFirstRecord) {
  spawn("app", [&] {
    Dll d = Load();
    Record a = NewRecord(), b = NewRecord();
    EXPECT_EQ(d.init(a.far), 1);
    EXPECT_EQ(a.rec->signature, kNetSignature);
    EXPECT_EQ(a.rec->size, kNetRecordSize);
    EXPECT_EQ(a.rec->hooked, 1);
    EXPECT_EQ(a.rec->typeCode, 99);
    EXPECT_EQ(d.init(b.far), 1);
    EXPECT_EQ(b.rec->signature, 0);
    // Requests still run on the first record.
    a.rec->request = NET_NULL;
    d.entry();
    EXPECT_EQ(a.rec->errorText, 1);
    EXPECT_EQ(b.rec->errorText, 0);
    d.close();
    d.close();
    FreeLibrary(d.h);
  });
  run();
}

// A failed INITNET is undone: the next one initialises for real instead of
// reporting success on a record it never stamped.
TEST_F(DllShellTest, InitNet_FailureUndoneSoNextInitInitialises) {
  pc().config().settings["LOOPNET.Absent"] = "1";
  spawn("app", [&] {
    Dll d = Load();
    Record a = NewRecord();
    EXPECT_EQ(d.init(a.far), 0);
    pc().config().settings["LOOPNET.Absent"] = "0";
    EXPECT_EQ(d.init(a.far), 1);
    EXPECT_EQ(a.rec->signature, kNetSignature);
    EXPECT_EQ(a.rec->typeCode, 99);
    FreeLibrary(d.h);
  });
  run();
  ASSERT_FALSE(user::MessageBoxLog().empty());
  const auto& box = user::MessageBoxLog().front();
  EXPECT_EQ(box.text, "Network software cannot be accessed.  Please install the necessary network software.");
  EXPECT_EQ(box.caption, "Error");  // what a null caption shows
  EXPECT_EQ(box.type, MB_TASKMODAL | MB_ICONEXCLAMATION);
}

// Codes without an operation: the text, byte 76 set, byte 74 untouched,
// byte 38 0.  With byte 136 at or below 0 the text goes to the shell's own
// buffer, whose address lands at byte 102; above 0 it goes to the buffer of
// byte 102 and takes at most that many bytes.
TEST_F(DllShellTest, NullService_CodesWithoutOperation) {
  spawn("app", [&] {
    Dll d = Load();
    Record a = NewRecord();
    ASSERT_EQ(d.init(a.far), 1);
    HGLOBAL hb = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    FARPTR buf = GlobalLockFar(hb);
    auto* b = static_cast<char*>(HostPtrOf(buf, 64));
    for (WORD code : {0, 13, 14, 15, 16, 17, 18, 300}) {
      SCOPED_TRACE(code);
      NetConfigTable& r = *a.rec;
      r.request = code;
      r.result = 0x1234;
      r.error = 77;
      r.errorText = 0;
      r.textSize = 0;
      r.buffer = buf;
      d.entry();
      EXPECT_EQ(r.result, 0x1234);
      EXPECT_EQ(r.error, 0);
      EXPECT_EQ(r.errorText, 1);
      EXPECT_NE(FARPTR{r.buffer}, buf);
      EXPECT_STREQ(static_cast<const char*>(HostPtrOf(r.buffer, 27)), "null net service requested");

      std::memset(b, 'Z', 64);
      r.textSize = 10;
      r.buffer = buf;
      d.entry();
      EXPECT_EQ(FARPTR{r.buffer}, buf);
      EXPECT_EQ(std::string(b, 12), std::string("null net ") + '\0' + "ZZ");
    }
    FreeLibrary(d.h);
  });
  run();
}

// A quiet error (35, would block) has no text; any other has the
// operation's.
TEST_F(DllShellTest, ReportFailure_QuietAndLoud) {
  spawn("app", [&] {
    Dll d = Load();
    Record a = NewRecord();
    ASSERT_EQ(d.init(a.far), 1);
    NetConfigTable& r = *a.rec;
    r.request = NET_LISTEN;
    r.family = 2;
    r.service = SVC_PORT;
    r.port = 0;
    r.length = 1;
    d.entry();
    WORD slot = r.result;
    ASSERT_LT(slot, 32);
    r.request = NET_ACCEPT;
    r.slot = slot;
    d.entry();
    EXPECT_EQ(r.result, 0xFFFF);
    EXPECT_EQ(r.error, 35);
    EXPECT_EQ(r.errorText, 0);
    // A connect to the closed listening port's neighbour: refused.
    r.request = NET_CLOSE;
    d.entry();
    r.request = NET_CONNECT;
    r.service = SVC_PORTDIRECT;
    r.port = 1;  // nothing listens on port 1
    uint8_t lo[16] = {2, 0, 0, 1, 127, 0, 0, 1};
    std::memcpy(r.address, lo, 16);
    d.entry();
    EXPECT_EQ(r.result, 0xFFFF);
    EXPECT_EQ(r.error, 61);
    EXPECT_EQ(r.errorText, 1);
    EXPECT_STREQ(static_cast<const char*>(HostPtrOf(r.buffer, 40)), "NetConnect failed with network error 61\n");
    FreeLibrary(d.h);
  });
  run();
}

}  // namespace
}  // namespace pcv::net
