#include <gtest/gtest.h>

#include "platform/dos/mcb.h"
#include "platform/kernel/fault.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;

using MemoryTest = PcFixture;

TEST_F(MemoryTest, FarPointer_PastLimitFailsCleanly) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 100);  // rounded to 128
  ASSERT_NE(h, 0);
  FARPTR p = GlobalLockFar(h);
  EXPECT_NE(HostPtrOf(p, 128), nullptr);
  EXPECT_EQ(HostPtrOf(p + 127, 2), nullptr);  // one byte past the limit
  EXPECT_EQ(HostPtrOf(MAKELP(0x0000, 0)), nullptr);
  EXPECT_THROW(MustHostPtr(p + 128), pcv::GeneralProtectionFault);
  EXPECT_EQ(FarPtrOf(static_cast<char*>(GlobalLock(h)) + 5), p + 5);
  GlobalFree(h);
  EXPECT_EQ(HostPtrOf(p), nullptr);  // the selector went with the block
}

TEST_F(MemoryTest, GlobalDosAlloc_GivesSegmentBelow1MbAndSelector) {
  DWORD r = GlobalDosAlloc(1000);
  ASSERT_NE(r, 0u);
  WORD sel = LOWORD(r), seg = HIWORD(r);
  EXPECT_LT(RealToLinear(seg, 0), 640u * 1024);
  EXPECT_EQ(GetSelectorBase(sel), RealToLinear(seg, 0));
  auto* viaSel = static_cast<uint8_t*>(HostPtrOf(MAKELP(sel, 0), 1000));
  ASSERT_NE(viaSel, nullptr);
  viaSel[3] = 0x5A;
  EXPECT_EQ(pc().memory().read8(RealToLinear(seg, 3)), 0x5A);
  auto& mcb = pc().state<pcv::dos::McbChain>();
  EXPECT_TRUE(mcb.valid());
  EXPECT_EQ(GlobalDosFree(sel), 0);
  EXPECT_TRUE(mcb.valid());
}

TEST_F(MemoryTest, GlobalAlloc_HugeBlockHasTiledSelectors) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 200000);
  ASSERT_NE(h, 0);
  EXPECT_EQ(h & 1, 0);  // moveable handles have bit 0 clear
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  p[150000] = 7;
  WORD sel = HIWORD(GlobalHandle(h));
  auto* q = static_cast<uint8_t*>(HostPtrOf(MAKELP(sel + 2 * 8, 150000 - 131072)));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(*q, 7);
  HGLOBAL g = GlobalReAlloc(h, 300000, GMEM_MOVEABLE);
  ASSERT_NE(g, 0);
  EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(g))[150000], 7);
  EXPECT_EQ(GlobalSize(g), 300000u);
}

TEST_F(MemoryTest, TaskBlocksAreFreedWithTheTask) {
  HGLOBAL kept = 0;
  spawn("T", [&] {
    kept = GlobalAlloc(GMEM_MOVEABLE, 64);
    return 0;
  });
  run();
  EXPECT_EQ(GlobalSize(kept), 0u);
}

}  // namespace
