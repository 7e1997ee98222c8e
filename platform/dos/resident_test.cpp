// A resident DOS program found by its signature, called from Windows, and
// unloaded again from DOS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/mcb.h"
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"
#include "platform/dpmi/dpmi.h"
#include "platform/pc/pc.h"
#include "testsupport/pc_fixture.h"

namespace {

using pcv::dos::DosProgramContext;
using pcv::dos::RealModeRegs;

constexpr char kSignature[] = "peltonet";  // with its NUL: 9 bytes
constexpr uint16_t kHandlerOff = 0x0100;   // in the record's segment
constexpr uint16_t kDispatchOff = 0x0140;
// Record bytes the resident fills: 0 magic, 4 vector, 6 PSP, 26 old vector,
// 30 dispatcher; the dispatcher doubles word 40 into word 42.
constexpr uint16_t kMagic = 0xF0AD;

int ResidentMain(DosProgramContext& ctx) {
  auto args = ctx.args();
  uint8_t vector = args.empty() ? 0x64 : static_cast<uint8_t>(std::stoi(args[0]));
  uint16_t rec = ctx.imageSegment();
  RealModeRegs old = ctx.int21(static_cast<uint16_t>(0x3500 | vector));
  if (uint8_t* h = ctx.at(old.es, static_cast<uint16_t>(old.bx() + 3), sizeof kSignature)) {
    if (std::memcmp(h, kSignature, sizeof kSignature) == 0) {
      ctx.print("already loaded\r\n");
      return 5;
    }
  }
  uint8_t* r = ctx.at(rec, 0, 64);
  std::memset(r, 0, 64);
  r[0] = kMagic & 0xFF;
  r[1] = kMagic >> 8;
  r[4] = vector;
  r[6] = ctx.psp & 0xFF;
  r[7] = ctx.psp >> 8;
  std::memcpy(r + 26, &old.ebx, 2);
  std::memcpy(r + 28, &old.es, 2);
  uint16_t dispatchSeg = rec, dispatchOff = kDispatchOff;
  std::memcpy(r + 30, &dispatchOff, 2);
  std::memcpy(r + 32, &dispatchSeg, 2);
  // Short jump over the signature, a filler byte, then "peltonet\0".
  std::string isr = std::string("\xEB\x0A\x90", 3) + std::string(kSignature, sizeof kSignature);
  pcv::dos::RegisterRealModeEntry(rec, kHandlerOff, [rec](RealModeRegs& regs) { regs.setAx(rec); }, isr);
  pcv::dos::RegisterRealModeEntry(rec, kDispatchOff, [rec](RealModeRegs& regs) {
    auto& mem = pcv::Pc::current().memory();
    uint32_t a = win16::RealToLinear(rec, 0);
    mem.write16(a + 42, static_cast<uint16_t>(mem.read16(a + 40) * 2));
    regs.setCarry(false);
  });
  ctx.int21(static_cast<uint16_t>(0x2500 | vector), 0, kHandlerOff, 0, rec);
  ctx.print("resident on " + std::to_string(vector) + "\r\n");
  ctx.keep(0, ctx.paragraphs);
}

// Finds the module over 60h-7Fh by its signature, checks that the vector is
// still its own, restores it and frees every block its PSP owns.
int UnloadMain(DosProgramContext& ctx) {
  for (int v = 0x60; v <= 0x7F; ++v) {
    RealModeRegs h = ctx.int21(static_cast<uint16_t>(0x3500 | v));
    uint8_t* p = ctx.at(h.es, static_cast<uint16_t>(h.bx() + 3), sizeof kSignature);
    if (!p || std::memcmp(p, kSignature, sizeof kSignature) != 0) continue;
    RealModeRegs call{};
    ctx.intr(static_cast<uint8_t>(v), call);
    uint8_t* rec = ctx.at(call.ax(), 0, 64);
    if (!rec || rec[0] != (kMagic & 0xFF) || rec[1] != (kMagic >> 8)) return 8;
    uint16_t psp = static_cast<uint16_t>(rec[6] | (rec[7] << 8));
    uint16_t oldOff = static_cast<uint16_t>(rec[26] | (rec[27] << 8));
    uint16_t oldSeg = static_cast<uint16_t>(rec[28] | (rec[29] << 8));
    ctx.int21(static_cast<uint16_t>(0x2500 | v), 0, oldOff, 0, oldSeg);
    // Walk the chain as DOS programs do: M/Z, owner at +1, size at +3.
    uint16_t seg = pcv::dos::McbChain::kFirstMcb;
    for (;;) {
      uint8_t* m = ctx.at(seg, 0, 16);
      uint16_t owner = static_cast<uint16_t>(m[1] | (m[2] << 8));
      uint16_t size = static_cast<uint16_t>(m[3] | (m[4] << 8));
      if (owner == psp) ctx.int21(0x4900, 0, 0, static_cast<uint16_t>(seg + 1));
      if (m[0] == 'Z') break;
      seg = static_cast<uint16_t>(seg + size + 1);
    }
    ctx.print("unloaded\r\n");
    return 0;
  }
  ctx.print("not found\r\n");
  return 2;
}

const pcv::ModuleDef kResident{.name = "NBTEST", .fileName = "NBTEST.EXE",
                               .kind = pcv::ModuleKind::DosProgram, .dosMain = ResidentMain};
const pcv::ModuleDef kUnload{.name = "UNLOADT", .fileName = "UNLOADT.EXE",
                             .kind = pcv::ModuleKind::DosProgram, .dosMain = UnloadMain};
pcv::ModuleRegistration regResident(kResident);
pcv::ModuleRegistration regUnload(kUnload);

class ResidentTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(kResident, "C:\\NB");
    installModule(kUnload, "C:\\NB");
  }
  uint16_t VectorSegment(uint8_t v) { return static_cast<uint16_t>(pcv::dos::GetVector(v) >> 16); }
};

TEST_F(ResidentTest, ResidentProgram_FoundBySignatureFromWindows) {
  auto loaded = pcv::dos::RunDosProgram("C:\\NB\\NBTEST.EXE 101");
  ASSERT_TRUE(loaded.ran) << loaded.error;
  EXPECT_TRUE(loaded.resident);
  EXPECT_EQ(loaded.output, "resident on 101\r\n");
  uint16_t rec = static_cast<uint16_t>(loaded.psp + 0x10);
  ASSERT_EQ(VectorSegment(101), rec);

  // A Windows program scans 60h-FEh the way the socket library does: DPMI
  // 0200h for the vector, a selector over the handler's segment for its
  // bytes, then 0300h to raise it.
  int found = -1;
  uint16_t answer = 0;
  spawn("scan", [&] {
    for (int v = 0x60; v <= 0xFE && found < 0; ++v) {
      pcv::dpmi::Regs r;
      r.ax = 0x0200;
      r.bx = static_cast<uint16_t>(v);
      pcv::dpmi::Int31(r);
      ASSERT_FALSE(r.carry);
      pcv::dpmi::Regs sel;
      sel.ax = 0x0002;
      sel.bx = r.cx;
      pcv::dpmi::Int31(sel);
      ASSERT_FALSE(sel.carry);
      auto* p = static_cast<const char*>(
          pcv::Pc::current().ldt().host(win16::MAKELP(sel.ax, static_cast<uint16_t>(r.dx + 3)), 9));
      if (p && std::memcmp(p, kSignature, sizeof kSignature) == 0) found = v;
    }
    ASSERT_EQ(found, 101);
    // 0300h with zeroed registers and no stack: AX comes back as the record.
    RealModeRegs call{};
    ASSERT_TRUE(pcv::dpmi::SimulateRealModeInterrupt(found, call));
    answer = call.ax();
    // A request through the dispatcher whose far address is at byte 30:
    // 0301h with CS:IP from the record.
    auto& mem = pcv::Pc::current().memory();
    uint32_t r = win16::RealToLinear(answer, 0);
    mem.write16(r + 40, 21);
    RealModeRegs far{};
    far.ip = mem.read16(r + 30);
    far.cs = mem.read16(r + 32);
    ASSERT_TRUE(pcv::dpmi::CallRealModeProc(far));
    EXPECT_EQ(mem.read16(r + 42), 42);
  });
  run();
  EXPECT_EQ(answer, rec);
  ASSERT_EQ(pcv::dos::ResidentPrograms().size(), 1u);
  EXPECT_EQ(pcv::dos::ResidentPrograms()[0].name, "NBTEST");

  // A second load on the same vector sees the signature and stays out.
  auto again = pcv::dos::RunDosProgram("C:\\NB\\NBTEST.EXE 101");
  EXPECT_EQ(again.exitCode, 5);
  EXPECT_FALSE(again.resident);
  EXPECT_EQ(VectorSegment(101), rec);
}

TEST_F(ResidentTest, Unloader_RestoresVectorAndFreesBlocks) {
  auto before = pcv::dos::GetVector(0x64);
  auto freeBefore = pc().state<pcv::dos::McbChain>().largestFree();
  auto loaded = pcv::dos::RunDosProgram("C:\\NB\\NBTEST.EXE");
  ASSERT_TRUE(loaded.resident);
  EXPECT_LT(pc().state<pcv::dos::McbChain>().largestFree(), freeBefore);

  auto unload = pcv::dos::RunDosProgram("C:\\NB\\UNLOADT.EXE");
  EXPECT_EQ(unload.exitCode, 0);
  EXPECT_EQ(unload.output, "unloaded\r\n");
  EXPECT_EQ(pcv::dos::GetVector(0x64), before);
  auto& mcb = pc().state<pcv::dos::McbChain>();
  EXPECT_TRUE(mcb.valid());
  for (auto& b : mcb.walk()) EXPECT_NE(b.owner, loaded.psp) << b.name;
  EXPECT_EQ(mcb.largestFree(), freeBefore);
  // Its code is gone with its memory: the old handler address runs nothing.
  EXPECT_FALSE(pcv::dos::HasRealModeEntry(static_cast<uint16_t>(loaded.psp + 0x10), kHandlerOff));
  EXPECT_TRUE(pcv::dos::ResidentPrograms().empty());

  auto none = pcv::dos::RunDosProgram("C:\\NB\\UNLOADT.EXE");
  EXPECT_EQ(none.exitCode, 2);
}

TEST_F(ResidentTest, UnloadResident_RefusedWhenAnotherProgramHookedOnTop) {
  auto loaded = pcv::dos::RunDosProgram("C:\\NB\\NBTEST.EXE");
  ASSERT_TRUE(loaded.resident);
  // Someone else hooks 64h after it: taking the module out now would cut
  // that program's chain, so nothing changes.
  auto theirs = pcv::dos::MakeSegPtr(0x9000, 0x0010);
  pcv::dos::SetVector(0x64, theirs);
  EXPECT_FALSE(pcv::dos::UnloadResident(loaded.psp));
  EXPECT_EQ(pcv::dos::GetVector(0x64), theirs);
  ASSERT_EQ(pcv::dos::ResidentPrograms().size(), 1u);

  pcv::dos::SetVector(0x64, pcv::dos::MakeSegPtr(static_cast<uint16_t>(loaded.psp + 0x10), kHandlerOff));
  EXPECT_TRUE(pcv::dos::UnloadResident(loaded.psp));
  EXPECT_EQ(pcv::dos::GetVector(0x64), pcv::dos::IretAddress());
  EXPECT_TRUE(pcv::dos::ResidentPrograms().empty());
}

}  // namespace
