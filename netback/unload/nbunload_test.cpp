// nbunload against the loopback module: found by its signature or given by
// its record's segment, shut down, its vector restored, its memory freed;
// and the cases it refuses.
#include <cstring>
#include <string>

#include "netback/testing/loopback_backend.h"
#include "netback/unload/nbunload.h"
#include "platform/dos/mcb.h"
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"
#include "testsupport/pc_fixture.h"

namespace pcv::net {
namespace {

class NbunloadTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(loopback::kExe, "C:\\NB");
    installModule(NbunloadModule(), "C:\\NB");
  }
  bool Owns(uint16_t psp) {
    for (auto& b : pc().state<dos::McbChain>().walk()) {
      if (b.owner == psp) return true;
    }
    return false;
  }
};

TEST_F(NbunloadTest, Unload_FoundBySignature) {
  auto before = dos::GetVector(0x64);
  auto freeBefore = pc().state<dos::McbChain>().largestFree();
  auto m = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE");
  ASSERT_TRUE(m.resident);
  uint16_t seg = static_cast<uint16_t>(m.psp + 0x10);
  auto* st = static_cast<loopback::State*>(ResidentBackEndState(seg));
  auto u = dos::RunDosProgram("C:\\NB\\NBUNLOAD.EXE");
  EXPECT_EQ(u.exitCode, 0) << u.output;
  EXPECT_EQ(u.output, "");
  EXPECT_EQ(st->served[NET_CLOSEALL], 1);
  EXPECT_EQ(dos::GetVector(0x64), before);
  EXPECT_FALSE(Owns(m.psp));
  EXPECT_TRUE(pc().state<dos::McbChain>().valid());
  EXPECT_EQ(pc().state<dos::McbChain>().largestFree(), freeBefore);
  EXPECT_FALSE(dos::HasRealModeEntry(seg, modlayout::kDispatch));
  // Nothing left to find.
  auto none = dos::RunDosProgram("C:\\NB\\NBUNLOAD.EXE");
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.output, "");
}

// A module started in the lookback form hooks nothing: the scan does not
// find it, its segment does, and no vector is touched.
TEST_F(NbunloadTest, Unload_LookbackModuleBySegment) {
  uint16_t lb = pc().state<dos::McbChain>().allocate(1, dos::McbChain::kOwnerDos);
  uint8_t* b = pc().memory().host(win16::RealToLinear(lb, 0), 12);
  std::memset(b, 0, 12);
  b[0] = 0xAD;
  b[1] = 0xF0;
  auto m = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE " + std::to_string(lb) + " 0");
  ASSERT_TRUE(m.resident) << m.output;
  uint16_t seg = static_cast<uint16_t>(m.psp + 0x10);
  auto v64 = dos::GetVector(0x64);
  EXPECT_EQ(dos::RunDosProgram("C:\\NB\\NBUNLOAD.EXE").exitCode, 2);
  auto u = dos::RunDosProgram("C:\\NB\\NBUNLOAD.EXE " + std::to_string(seg));
  EXPECT_EQ(u.exitCode, 0) << u.output;
  EXPECT_FALSE(Owns(m.psp));
  EXPECT_EQ(dos::GetVector(0x64), v64);
}

// A program that hooked the module's vector since keeps its chain: the
// module stays where it is.
TEST_F(NbunloadTest, Unload_RefusedWhileVectorHookedAgain) {
  auto m = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE");
  ASSERT_TRUE(m.resident);
  uint16_t seg = static_cast<uint16_t>(m.psp + 0x10);
  auto isr = dos::GetVector(0x64);
  // Another resident program's handler over it; the signature is still
  // found through the old handler by a scan of the module's record.
  dos::RegisterRealModeEntry(0x9000, 0x0010, [seg](dos::RealModeRegs& r) { r.setAx(seg); },
                             std::string("\xEB\x0A\x90", 3) + std::string("peltonet", 9));
  dos::SetVector(0x64, dos::MakeSegPtr(0x9000, 0x0010));
  auto u = dos::RunDosProgram("C:\\NB\\NBUNLOAD.EXE");
  EXPECT_EQ(u.exitCode, 9);
  EXPECT_EQ(u.output, "interrupt 100 was hooked again since: net module left loaded\n");
  EXPECT_EQ(dos::GetVector(0x64), dos::MakeSegPtr(0x9000, 0x0010));
  EXPECT_TRUE(Owns(m.psp));
  EXPECT_TRUE(dos::HasRealModeEntry(seg, modlayout::kDispatch));
  (void)isr;
}

TEST_F(NbunloadTest, Unload_BadTableAndScrambledModule) {
  auto bad = dos::RunDosProgram("C:\\NB\\NBUNLOAD.EXE 4096");
  EXPECT_EQ(bad.exitCode, 123);
  EXPECT_EQ(bad.output, "couldn't find config table at 4096\n");
  auto m = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE");
  ASSERT_TRUE(m.resident);
  uint16_t seg = static_cast<uint16_t>(m.psp + 0x10);
  pc().memory().write16(win16::RealToLinear(seg, 0), 0x1111);
  auto u = dos::RunDosProgram("C:\\NB\\NBUNLOAD.EXE");
  EXPECT_EQ(u.exitCode, 8);
  EXPECT_EQ(u.output, "net module scrambled\nreboot before running PC-Pelto\n");
}

}  // namespace
}  // namespace pcv::net
