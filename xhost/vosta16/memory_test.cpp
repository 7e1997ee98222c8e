#include "xhost/vosta16/memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "xhost/vosta16/bitmap_bits.h"
#include "xhost/vosta16/test_fixture.h"

namespace pcv::vosta16 {
namespace {

using Vosta16MemoryTest = testing::Vosta16Test;

TEST_F(Vosta16MemoryTest, MemoryFiguresAndDpmiBlocks) {
  InTask([] {
    LowMemoryInfo low{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    WIN16MEMSCANAVAIL(&low);
    EXPECT_GT(low.blocks, 0u);
    EXPECT_GT(low.largest, 0u);
    EXPECT_LE(low.largest, low.totalBytes);
    EXPECT_LT(low.totalBytes, 0xA0000u);

    const DWORD before = WIN16MEMAVAIL();
    EXPECT_GT(before, 0u);
    EXPECT_EQ(before % 4096, 0u);

    DWORD handle = 0xDEAD;
    EXPECT_EQ(WIN16ALLOCATEBLOCK(0x7FFF0000, &handle), 0u);
    EXPECT_EQ(handle, 0u) << "a failed allocation leaves no handle";
    const DWORD linear = WIN16ALLOCATEBLOCK(0x100000, &handle);
    ASSERT_NE(linear, 0u);
    EXPECT_NE(handle, 0u);
    EXPECT_LE(WIN16MEMAVAIL() + 0x100000, before) << "the block's pages are in use";
    WIN16FREEBLOCK(handle);
    EXPECT_EQ(WIN16MEMAVAIL(), before);
  });
}

// The counter found in SYSTEM's blocks keeps pace with GetTickCount.
TEST_F(Vosta16MemoryTest, FindTime_GivesTheSystemTickCounter) {
  InTask([] {
    const FARPTR at = WIN16FINDTIME();
    ASSERT_NE(at, 0u);
    for (int round = 0; round < 3; ++round) {
      const DWORD start = GetTickCount();
      while (GetTickCount() - start < 200) Yield();
      DWORD v;
      std::memcpy(&v, HostPtrOf(at, 4), 4);
      EXPECT_LE(v - GetTickCount(), 55u) << round;
      EXPECT_GE(v - start, 200u) << round;
    }
  });
}

// GetDIBits through a block asks for no more lines than the block holds.
TEST_F(Vosta16MemoryTest, DibBits_BoundedByTheBlock) {
  InTask([] {
    const HBITMAP bm = CreateBitmap(16, 10, 1, 8, nullptr);
    const HDC dc = CreateCompatibleDC(0);
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD colors[256];
    } info{};
    info.h.biSize = sizeof info.h;
    info.h.biBitCount = 8;
    auto* bi = reinterpret_cast<BITMAPINFO*>(&info);
    EXPECT_EQ(WIN16GETDIBITS(dc, bm, 0, 10, 0, bi, DIB_RGB_COLORS), 10) << "header only";
    const HGLOBAL whole = GlobalAlloc(GMEM_MOVEABLE, 160);
    EXPECT_EQ(WIN16GETDIBITS(dc, bm, 0, 10, whole, bi, DIB_RGB_COLORS), 10);
    const HGLOBAL four = GlobalAlloc(GMEM_MOVEABLE, 16 * 4 + 8);
    ASSERT_LT(GlobalSize(four), 160u);
    EXPECT_EQ(WIN16GETDIBITS(dc, bm, 0, 10, four, bi, DIB_RGB_COLORS),
              static_cast<INT>(GlobalSize(four) / 16));
    GlobalFree(whole);
    GlobalFree(four);
    DeleteDC(dc);
    DeleteObject(bm);
  });
}

}  // namespace
}  // namespace pcv::vosta16
