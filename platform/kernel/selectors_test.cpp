// Selector calls, far-pointer checks and blocks that grow across 64 KB.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kernel/far_string.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;

using SelectorTest = PcFixture;

WORD SelOf(HGLOBAL h) { return HIWORD(GlobalHandle(h)); }

TEST_F(SelectorTest, SelectorCalls_BaseLimitAndAlias) {
  // Blocks lie above 1 MB: the base must come whole, not as its low word.
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 0x300);
  ASSERT_NE(h, 0);
  const DWORD base = GetSelectorBase(h);
  EXPECT_GE(base, 0x00110000u);
  EXPECT_EQ(GetSelectorLimit(h), 0x2FFu);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(h));
  bytes[0x10] = 0x5A;

  struct Row {
    const char* what;
    UINT (*make)(UINT src);
    DWORD base, limit;
    bool code;
  };
  const Row rows[] = {
      {"copy of a block's selector", [](UINT s) { return AllocSelector(s); }, base, 0x2FF, false},
      {"fresh selector re-based", [](UINT) {
         UINT s = AllocSelector(0);
         SetSelectorBase(s, 0x00120000);
         EXPECT_EQ(SetSelectorLimit(s, 0x1FFFF), 0);
         return s;
       }, 0x00120000, 0x1FFFF, false},
      {"code alias", [](UINT s) { return PrestoChangoSelector(s, AllocSelector(0)); }, base, 0x2FF, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    UINT s = r.make(h);
    ASSERT_NE(s, 0);
    EXPECT_EQ(GetSelectorBase(s), r.base);
    EXPECT_EQ(GetSelectorLimit(s), r.limit);
    EXPECT_EQ(IsBadCodePtr(MAKELP(s, 0)), r.code ? FALSE : TRUE);
    EXPECT_EQ(IsBadWritePtr(MAKELP(s, 0), 1), r.code ? TRUE : FALSE);
    if (r.base == base) {
      auto* via = static_cast<uint8_t*>(HostPtrOf(MAKELP(s, 0x10)));
      ASSERT_NE(via, nullptr);
      EXPECT_EQ(*via, 0x5A);  // the alias sees the block's bytes
    }
    EXPECT_EQ(FreeSelector(s), 0);
    EXPECT_EQ(GetSelectorBase(s), 0u);
  }
  // A block's own selector and a system one are not a program's to free.
  EXPECT_EQ(FreeSelector(h), h);
  EXPECT_EQ(FreeSelector(0x40), 0x40);
  EXPECT_NE(HostPtrOf(MAKELP(h, 0)), nullptr);
  EXPECT_EQ(SetSelectorBase(0x1234 | 7, 0), 0);  // never allocated
  GlobalFree(h);
}

TEST_F(SelectorTest, IsBadPtr_AnswersFromTheDescriptor) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 0x100);
  HGLOBAL huge = GlobalAlloc(GMEM_FIXED, 0x30000);
  auto* p = static_cast<char*>(GlobalLock(h));
  std::memset(p, 'x', 0x100);
  p[0x20] = 0;
  const FARPTR at = MAKELP(h, 0);
  struct Row {
    const char* what;
    BOOL got, want;
  };
  const Row rows[] = {
      {"read inside", IsBadReadPtr(at, 0x100), FALSE},
      {"read one past the limit", IsBadReadPtr(at + 0xF0, 0x11), TRUE},
      {"write inside", IsBadWritePtr(at + 0xFF, 1), FALSE},
      {"zero count", IsBadReadPtr(MAKELP(0x1234 | 7, 0), 0), FALSE},
      {"null selector", IsBadReadPtr(0, 1), TRUE},
      {"free selector", IsBadWritePtr(MAKELP(0x1234 | 7, 0), 1), TRUE},
      {"string with its NUL", IsBadStringPtr(at, 0xFFFF), FALSE},
      {"string cut by max", IsBadStringPtr(at + 0x21, 0x10), FALSE},
      {"string running past the limit", IsBadStringPtr(at + 0x21, 0xFFFF), TRUE},
      {"huge read across tiles", IsBadHugeReadPtr(MAKELP(huge, 0), 0x30000), FALSE},
      {"huge read past the end", IsBadHugeReadPtr(MAKELP(huge, 0), 0x30001), TRUE},
      {"huge write", IsBadHugeWritePtr(MAKELP(huge, 0x10), 0x2FFF0), FALSE},
      {"data is no code", IsBadCodePtr(at), TRUE},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
  GlobalFree(h);
  GlobalFree(huge);
}

TEST_F(SelectorTest, FarString_StopsAtTheLimitAndTheTopOfMemory) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 0x40);
  auto* p = static_cast<char*>(GlobalLock(h));
  std::memset(p, 'a', 0x40);  // no NUL anywhere in the block
  // The next block starts right after it with a NUL: a reader that ran past
  // the limit would find it.
  HGLOBAL next = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 0x40);
  ASSERT_EQ(GetSelectorBase(next), GetSelectorBase(h) + 0x40);
  // A selector over the last bytes of the PC's memory, with a limit past it.
  const DWORD top = pc().memory().size();
  UINT edge = AllocSelector(0);
  SetSelectorBase(edge, top - 8);
  SetSelectorLimit(edge, 0xFFFF);
  std::memset(pc().memory().host(top - 8, 8), 'z', 8);

  struct Row {
    const char* what;
    FARPTR p;
    size_t max;
    bool found;
    size_t length;
  };
  const Row rows[] = {
      {"no NUL before the block's end", MAKELP(h, 0), 0xFFFF, false, 0x40},
      {"from the last byte", MAKELP(h, 0x3F), 0xFFFF, false, 1},
      {"at the limit", MAKELP(h, 0x40), 0xFFFF, false, 0},
      {"cut by max", MAKELP(h, 0), 5, false, 5},
      {"top of memory", MAKELP(edge, 0), 0xFFFF, false, 8},
      {"past the top of memory", MAKELP(edge, 8), 0xFFFF, false, 0},
      {"terminated", MAKELP(next, 0), 0xFFFF, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::string s = "stale";
    EXPECT_EQ(pcv::ReadFarString(r.p, &s, r.max), r.found);
    EXPECT_EQ(s.size(), r.length);
  }
  // A window text given that way reads as what lies inside the block.
  EXPECT_EQ(pcv::FarStringOr(MAKELP(h, 0), "none"), "none");
  FreeSelector(edge);
}

TEST_F(SelectorTest, ReAlloc_AcrossSixtyFourKbKeepsTheHandle) {
  struct Row {
    const char* what;
    UINT flags;
    bool blockAfter;  // a selector taken right after the block's own
  };
  const Row rows[] = {
      {"moveable, grows in place", GMEM_MOVEABLE, false},
      {"moveable, tiles move", GMEM_MOVEABLE, true},
      {"fixed, tiles move", GMEM_FIXED, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    HGLOBAL h = GlobalAlloc(r.flags, 1000);
    ASSERT_NE(h, 0);
    UINT after = r.blockAfter ? AllocSelector(0) : 0;
    if (r.blockAfter) ASSERT_EQ(after, SelOf(h) + 8);
    static_cast<uint8_t*>(GlobalLock(h))[999] = 0x77;
    GlobalUnlock(h);

    EXPECT_EQ(GlobalReAlloc(h, 200000, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 200000u);
    WORD sel = SelOf(h);
    EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(h))[999], 0x77);
    GlobalUnlock(h);
    for (int i = 0; i < 4; ++i) {  // 4 tiles, each reaching the block's end
      EXPECT_EQ(GetSelectorBase(sel + 8 * i), GetSelectorBase(sel) + 0x10000u * i);
      EXPECT_EQ(GetSelectorLimit(sel + 8 * i), 200000u - 0x10000u * i - 1);
    }
    EXPECT_EQ(GetSelectorBase(h | 1), GetSelectorBase(sel));  // the handle still reaches it

    // And back below 64 KB: one selector again, the same handle.
    EXPECT_EQ(GlobalReAlloc(h, 2000, GMEM_MOVEABLE), h);
    EXPECT_EQ(GetSelectorLimit(SelOf(h)), 2015u);
    EXPECT_EQ(GetSelectorBase(SelOf(h) + 8), 0u);
    if (after) FreeSelector(after);
    // Freeing the handle frees every selector it had.
    EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GetSelectorBase(h | 1), 0u);
    EXPECT_EQ(GetSelectorBase(sel), 0u);
  }
}

TEST_F(SelectorTest, ReAlloc_WithTheSelectorTableFullLeavesAllAsItWas) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 1000);
  ASSERT_NE(h, 0);
  static_cast<uint8_t*>(GlobalLock(h))[10] = 0x42;
  GlobalUnlock(h);
  const WORD sel = SelOf(h);
  const DWORD base = GetSelectorBase(sel);
  std::vector<UINT> taken;
  while (UINT s = AllocSelector(0)) taken.push_back(s);
  ASSERT_FALSE(taken.empty());

  EXPECT_EQ(GlobalReAlloc(h, 200000, GMEM_MOVEABLE), 0);
  EXPECT_EQ(SelOf(h), sel);
  EXPECT_EQ(GlobalSize(h), 1024u);
  EXPECT_EQ(GetSelectorBase(sel), base);
  EXPECT_EQ(GetSelectorLimit(sel), 1023u);
  EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(h))[10], 0x42);
  GlobalUnlock(h);

  // The block's selector was never given up: a new block cannot get it, and
  // freeing that one leaves this one alone.
  for (UINT s : taken) FreeSelector(s);
  HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE, 64);
  ASSERT_NE(other, 0);
  EXPECT_NE(SelOf(other), sel);
  GlobalFree(other);
  EXPECT_EQ(GlobalSize(h), 1024u);
  EXPECT_NE(HostPtrOf(MAKELP(sel, 1023)), nullptr);
  GlobalFree(h);
}

TEST_F(SelectorTest, FixLockDataAndTaskLock) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
  GlobalFix(h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(GlobalUnfix(h), FALSE);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  EXPECT_GE(GlobalCompact(0), 1024u * 1024);
  GlobalFree(h);
  spawn("T", [&] {
    HGLOBAL ds = LockData(0);
    EXPECT_NE(ds, 0);
    EXPECT_EQ(GlobalFlags(ds) & GMEM_LOCKCOUNT, 0u);  // a fixed segment counts no locks
    UnlockData(0);
    EXPECT_EQ(IsTaskLocked(), 0);
    LockCurrentTask(TRUE);
    EXPECT_EQ(IsTaskLocked(), GetCurrentTask());
    LockCurrentTask(FALSE);
    EXPECT_EQ(IsTaskLocked(), 0);
  });
  run();
}

}  // namespace
