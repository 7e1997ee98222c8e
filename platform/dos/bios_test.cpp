// The BIOS data area: the tick count with virtual time, the keyboard buffer.
#include "platform/dos/bios.h"

#include <gtest/gtest.h>

#include "platform/dos/interrupts.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using pcv::dos::RealModeRegs;

// A task that sleeps in virtual time and reads 0040:006C through __0040H,
// as a DLL does, directly from memory.
uint32_t TicksAfter(pcv::Pc& pc, uint64_t ms) {
  uint32_t ticks = 0;
  pcv::kernel::SpawnTask("sleeper", [&] {
    pcv::Task* self = pc.currentTask();
    pc.clock().after(ms, [&pc, self] { pc.scheduler().wake(self); });
    pc.scheduler().wait();
    auto* p = static_cast<uint32_t*>(pc.ldt().host(win16::MAKELP(win16::__0040H, 0x6C), 4));
    ticks = p ? *p : 0xFFFFFFFF;
    return 0;
  });
  pc.run();
  return ticks;
}

class BiosTest : public pcv::testing::PcFixture {
 protected:
  void configure(pcv::PcConfig& c) override {
    if (startTicks_) c.settings["BIOS.Ticks"] = std::to_string(startTicks_);
  }
  uint32_t startTicks_ = 0;
};

TEST_F(BiosTest, TickCount_FollowsVirtualTime) {
  EXPECT_EQ(TicksAfter(pc(), 10000), 182u);  // 10 s at 18.2 Hz
  EXPECT_EQ(TicksAfter(pc(), 50000), 1092u);
  EXPECT_EQ(pc().memory().read8(0x470), 0);
}

class BiosMidnightTest : public BiosTest {
 protected:
  void SetUp() override {
    startTicks_ = pcv::bios::kTicksPerDay - 10;
    BiosTest::SetUp();
  }
};

TEST_F(BiosMidnightTest, TickCount_WrapsAtMidnightAndSetsTheFlag) {
  uint32_t t = TicksAfter(pc(), 1000);  // 18 ticks on
  EXPECT_EQ(t, 8u);
  EXPECT_EQ(pc().memory().read8(0x470), 1);
  // INT 1Ah 00h gives the flag once and clears it.
  RealModeRegs r{};
  ASSERT_TRUE(pcv::dos::CallInterrupt(0x1A, r));
  EXPECT_EQ(r.al(), 1);
  EXPECT_EQ((uint32_t(r.cx()) << 16) | r.dx(), 8u);
  RealModeRegs again{};
  pcv::dos::CallInterrupt(0x1A, again);
  EXPECT_EQ(again.al(), 0);
}

TEST_F(BiosTest, KeyboardBuffer_WrapsAndFills) {
  auto& mem = pc().memory();
  EXPECT_EQ(mem.read16(0x41A), 0x1E);
  EXPECT_EQ(mem.read16(0x41C), 0x1E);
  // 16 slots keep one free: 15 keys fit.
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(pcv::bios::PushKey(0x1E, static_cast<uint8_t>('a' + i))) << i;
  EXPECT_FALSE(pcv::bios::PushKey(0x1E, 'z'));
  uint16_t key = 0;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(pcv::bios::PopKey(&key));
  EXPECT_EQ(key, 0x1E00 | 'j');
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(pcv::bios::PushKey(0x30, static_cast<uint8_t>('A' + i)));
  // The tail went past 3Ch and came back to 1Eh.
  EXPECT_LT(mem.read16(0x41C), mem.read16(0x41A));
  RealModeRegs peek{};
  peek.setAx(0x0100);
  pcv::dos::CallInterrupt(0x16, peek);
  EXPECT_FALSE(peek.zero());
  EXPECT_EQ(peek.ax(), 0x1E00 | 'k');
  pcv::bios::SetShiftFlags(pcv::bios::kCtrl | pcv::bios::kAlt);
  RealModeRegs shift{};
  shift.setAx(0x0200);
  pcv::dos::CallInterrupt(0x16, shift);
  EXPECT_EQ(shift.al(), 0x0C);
  EXPECT_EQ(mem.read8(0x417), 0x0C);
}

class BiosEquipmentTest : public pcv::testing::PcFixture {
 protected:
  void configure(pcv::PcConfig& c) override {
    c.settings["COM1"] = "/dev/null";
    c.settings["COM2"] = "/dev/null";
  }
};

TEST_F(BiosEquipmentTest, DataArea_ListsTheConfiguredSerialPorts) {
  auto& mem = pc().memory();
  EXPECT_EQ(mem.read16(0x400), 0x3F8);
  EXPECT_EQ(mem.read16(0x402), 0x2F8);
  EXPECT_EQ(mem.read16(0x404), 0);
  EXPECT_EQ((mem.read16(0x410) >> 9) & 7, 2);
  EXPECT_EQ(mem.read16(0x413), 640);
}

}  // namespace
