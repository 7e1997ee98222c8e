// INT 2Fh: the enhanced-mode check, virtual-device entries and the chain.
#include "platform/dos/int2f.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos/interrupts.h"
#include "platform/dos/realmode.h"
#include "testsupport/pc_fixture.h"

namespace {

using pcv::dos::RealModeRegs;
using pcv::dpmi::Regs;

class Int2FTest : public pcv::testing::PcFixture {};

TEST_F(Int2FTest, EnhancedModeCheck_GivesVersionOnlyWhileWindowsRuns) {
  Regs r;
  r.ax = 0x1600;
  pcv::dos::Int2FProtected(r);
  EXPECT_EQ(r.al(), 0x03);
  EXPECT_EQ(r.ah(), 0x0A);

  pcv::dos::SetWindowsRunning(false);  // DOS before Windows starts
  RealModeRegs rm{};
  rm.setAx(0x1600);
  ASSERT_TRUE(pcv::dos::CallInterrupt(0x2F, rm));
  EXPECT_EQ(rm.al() & 0x7F, 0);
}

TEST_F(Int2FTest, DeviceEntry_FoundForRegisteredIdsOnly) {
  int calls = 0;
  win16::FARPTR entry = pcv::dos::RegisterVirtualDevice(0x329B, [&](Regs& r) {
    ++calls;
    r.ax = static_cast<uint16_t>(r.al() == 0x18 ? 0x0042 : 0xFFFF);
  });
  ASSERT_NE(entry, 0u);
  pcv::dos::RegisterVirtualDevice(0x22C6, [](Regs&) {});

  struct Case {
    uint16_t id;
    bool found;
  };
  for (Case c : {Case{0x329B, true}, Case{0x22C6, true}, Case{0x1234, false}, Case{0, false}}) {
    Regs r;
    r.ax = 0x1684;
    r.bx = c.id;
    r.es = 0x5555;  // callers clear ES:DI first; a stale value must not survive
    r.di = 0x5555;
    pcv::dos::Int2FProtected(r);
    EXPECT_EQ(r.es != 0 || r.di != 0, c.found) << std::hex << c.id;
    if (!c.found) {
      EXPECT_EQ(r.es, 0);
      EXPECT_EQ(r.di, 0);
    }
  }
  Regs q;
  q.ax = 0x1684;
  q.bx = 0x329B;
  pcv::dos::Int2FProtected(q);
  EXPECT_EQ(win16::MAKELP(q.es, q.di), entry);
  Regs call;
  call.ax = 0x0018;
  ASSERT_TRUE(pcv::dos::CallVirtualDevice(entry, call));
  EXPECT_EQ(call.ax, 0x0042);
  EXPECT_EQ(calls, 1);
  // The entry's bytes are readable, as a caller's far pointer would be.
  EXPECT_NE(pc().ldt().host(entry), nullptr);

  pcv::dos::UnregisterVirtualDevice(0x329B);
  EXPECT_FALSE(pcv::dos::CallVirtualDevice(entry, call));
  Regs gone;
  gone.ax = 0x1684;
  gone.bx = 0x329B;
  pcv::dos::Int2FProtected(gone);
  EXPECT_EQ(win16::MAKELP(gone.es, gone.di), 0u);
  // Outside Windows no virtual device answers.
  pcv::dos::SetWindowsRunning(false);
  Regs dosPhase;
  dosPhase.ax = 0x1684;
  dosPhase.bx = 0x22C6;
  pcv::dos::Int2FProtected(dosPhase);
  EXPECT_EQ(win16::MAKELP(dosPhase.es, dosPhase.di), 0u);
}

TEST_F(Int2FTest, Multiplex_ChainAndHookedVectorBothReached) {
  // A stand-in answers id C0h with "installed" and a name at DX:SI.
  pc().memory().copyIn(win16::RealToLinear(0x9000, 0), "LINKSUP$", 8);
  int id = pcv::dos::AddMultiplexHandler([](RealModeRegs& r) {
    if (r.ah() != 0xC0 || r.al() != 0) return false;
    r.setAl(0xFF);
    r.setDx(0x9000);
    r.setSi(0);
    r.setBx(1);
    return true;
  });
  Regs r;
  r.ax = 0xC000;
  pcv::dos::Int2FProtected(r);
  EXPECT_EQ(r.al(), 0xFF);
  EXPECT_EQ(std::memcmp(pc().memory().host(win16::RealToLinear(r.dx, r.si), 8), "LINKSUP$", 8), 0);
  // An id nobody answers leaves AL at 0: not installed.
  Regs none;
  none.ax = 0xC100;
  pcv::dos::Int2FProtected(none);
  EXPECT_EQ(none.al(), 0);

  // A resident program hooking INT 2Fh sees its id first and chains on.
  win16::SEGPTR old = pcv::dos::GetVector(0x2F);
  int hooked = 0;
  pcv::dos::RegisterRealModeEntry(0x9100, 0, [&](RealModeRegs& regs) {
    if (regs.ah() == 0xD0) {
      regs.setAl(0xFF);
      ++hooked;
      return;
    }
    pcv::dos::CallRealMode(static_cast<uint16_t>(old >> 16), static_cast<uint16_t>(old), regs);
  });
  pcv::dos::SetVector(0x2F, pcv::dos::MakeSegPtr(0x9100, 0));
  Regs mine;
  mine.ax = 0xD000;
  pcv::dos::Int2FProtected(mine);
  EXPECT_EQ(mine.al(), 0xFF);
  EXPECT_EQ(hooked, 1);
  Regs chained;
  chained.ax = 0xC000;
  pcv::dos::Int2FProtected(chained);
  EXPECT_EQ(chained.al(), 0xFF);

  pcv::dos::RemoveMultiplexHandler(id);
  Regs removed;
  removed.ax = 0xC000;
  pcv::dos::Int2FProtected(removed);
  EXPECT_EQ(removed.al(), 0);
}

}  // namespace
