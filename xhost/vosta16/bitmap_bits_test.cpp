#include "xhost/vosta16/bitmap_bits.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/toolhelp/toolhelp.h"
#include "xhost/vosta16/test_fixture.h"

namespace pcv::vosta16 {
namespace {

using Vosta16BitmapBitsTest = testing::Vosta16Test;

BYTE Pattern(DWORD i) { return static_cast<BYTE>((i * 7 + i / 251) & 0xFF); }

// Set then get through the band split: the bytes come back as they went.
TEST_F(Vosta16BitmapBitsTest, HugeBits_SetThenGetRoundTripsAcrossBands) {
  InTask([] {
    {
      // Before the memory DC pair exists a 200 KB bitmap takes one plain
      // call with the caller's count.
      const HBITMAP bm = CreateBitmap(512, 400, 1, 8, nullptr);
      const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 512 * 400);
      auto* p = static_cast<BYTE*>(GlobalLock(block));
      for (DWORD i = 0; i < 512 * 400; ++i) p[i] = Pattern(i);
      GlobalUnlock(block);
      EXPECT_EQ(WIN16SETHUGEBITMAPBITS(bm, 512 * 400, block), 512u * 400);
      std::vector<BYTE> back(512 * 400);
      EXPECT_EQ(GetBitmapBits(bm, 512 * 400, back.data()), 512 * 400);
      EXPECT_EQ(back[512 * 399 + 7], Pattern(512 * 399 + 7));
      EXPECT_EQ(WIN16GETHUGEBITMAPBITS(bm, 300, block), 300u);
      GlobalFree(block);
      DeleteObject(bm);
    }
    ASSERT_NE(WIN16INITEVENTHOOK(0, WM_USER), 0u);  // makes the memory DC pair
    struct Row {
      int width, height;
    } rows[] = {{1024, 100}, {512, 127}, {512, 128}, {64, 4}};
    for (const Row& r : rows) {
      const DWORD bytes = static_cast<DWORD>(r.width) * static_cast<DWORD>(r.height);
      const HBITMAP bm = CreateBitmap(static_cast<INT>(r.width), static_cast<INT>(r.height), 1, 8, nullptr);
      ASSERT_NE(bm, 0) << r.width << "x" << r.height;
      const HGLOBAL in = GlobalAlloc(GMEM_MOVEABLE, bytes);
      const HGLOBAL out = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes + 16);
      auto* src = static_cast<BYTE*>(GlobalLock(in));
      for (DWORD i = 0; i < bytes; ++i) src[i] = Pattern(i);
      GlobalUnlock(in);
      EXPECT_EQ(WIN16SETHUGEBITMAPBITS(bm, bytes, in), bytes) << r.height;
      EXPECT_EQ(WIN16GETHUGEBITMAPBITS(bm, bytes + 16, out), bytes) << r.height;
      auto* got = static_cast<BYTE*>(GlobalLock(out));
      DWORD bad = 0;
      for (DWORD i = 0; i < bytes; ++i) bad += got[i] != Pattern(i);
      EXPECT_EQ(bad, 0u) << r.width << "x" << r.height;
      EXPECT_EQ(got[bytes], 0) << "nothing past the bitmap's bytes";
      GlobalUnlock(out);
      // The copy stops at the caller's count and at the block's size.
      const HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 1000);
      EXPECT_EQ(WIN16GETHUGEBITMAPBITS(bm, bytes, small), std::min<DWORD>(GlobalSize(small), bytes));
      EXPECT_EQ(WIN16GETHUGEBITMAPBITS(bm, 10, out), 10u);
      GlobalFree(small);
      GlobalFree(in);
      GlobalFree(out);
      DeleteObject(bm);
    }
    WIN16RELEASEEVENTHOOK();
  });
}

// A bitmap another DC holds cannot be selected for the bands: the call
// fails instead of copying the band's garbage.
TEST_F(Vosta16BitmapBitsTest, HugeBits_FailWhenTheBitmapIsHeldElsewhere) {
  InTask([] {
    ASSERT_NE(WIN16INITEVENTHOOK(0, WM_USER), 0u);
    const HBITMAP bm = CreateBitmap(1024, 100, 1, 8, nullptr);
    const HDC holder = CreateCompatibleDC(0);
    ASSERT_NE(SelectObject(holder, bm), 0);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 1024 * 100);
    EXPECT_EQ(WIN16GETHUGEBITMAPBITS(bm, 1024 * 100, block), 0u);
    EXPECT_EQ(WIN16SETHUGEBITMAPBITS(bm, 1024 * 100, block), 0u);
    DeleteDC(holder);
    EXPECT_EQ(WIN16GETHUGEBITMAPBITS(bm, 1024 * 100, block), 1024u * 100) << "free again";
    GlobalFree(block);
    DeleteObject(bm);
    WIN16RELEASEEVENTHOOK();
  });
}

TEST_F(Vosta16BitmapBitsTest, TaskFromInstance_FindsTheRunningTask) {
  InTask([] {
    EXPECT_EQ(WIN16TASKFROMHINSTANCE(0), 0);
    TASKENTRY t{};
    t.dwSize = sizeof t;
    ASSERT_TRUE(TaskFindHandle(&t, GetCurrentTask()));
    EXPECT_EQ(WIN16TASKFROMHINSTANCE(t.hInst), GetCurrentTask());
  });
}

}  // namespace
}  // namespace pcv::vosta16
