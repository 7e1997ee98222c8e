#include "platform/kernel/local_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::kernel::DataSegmentScope;
using pcv::kernel::LocalBlockInfo;
using pcv::kernel::LocalHeap;
using pcv::testing::PcFixture;

using LocalHeapTest = PcFixture;

// The arenas of a heap must tile it: each starts where the one before ends,
// and no two free ones are neighbours (they are always joined).
void ExpectTiled(LocalHeap& heap) {
  auto blocks = heap.blocks();
  ASSERT_FALSE(blocks.empty());
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].next, blocks[i + 1].arena);
    EXPECT_EQ(blocks[i].address + blocks[i].size, blocks[i + 1].arena);
    EXPECT_FALSE(blocks[i].free && blocks[i + 1].free) << "free neighbours at " << blocks[i].arena;
  }
  EXPECT_EQ(blocks.back().next, 0);
}

TEST_F(LocalHeapTest, LocalAlloc_FixedAndMoveableInTheInstanceSegment) {
  spawn("app", [&] {
    HLOCAL fixed = LocalAlloc(LMEM_FIXED, 10);
    HLOCAL move = LocalAlloc(LHND, 30);
    ASSERT_NE(fixed, 0);
    ASSERT_NE(move, 0);
    // Fixed handles are the data's offset (4-aligned); moveable ones are
    // handle-table entries (2 mod 4).
    EXPECT_EQ(fixed % 4, 0);
    EXPECT_EQ(move % 4, 2);
    EXPECT_EQ(LocalSize(fixed), 12u);  // rounded to 4
    auto* p = static_cast<char*>(LocalLock(move));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(LocalFlags(move) & LMEM_LOCKCOUNT, 1u);
    std::strcpy(p, "in the instance");
    // The data lies in the task's own data segment, at the offset the walk gives.
    HINSTANCE inst = pc().currentTask()->instance;
    FARPTR far = FarPtrOf(p);
    EXPECT_EQ(SELECTOROF(far), inst);
    EXPECT_EQ(LocalHandle(OFFSETOF(far)), move);
    EXPECT_FALSE(LocalUnlock(move));
    EXPECT_EQ(LocalFlags(move) & LMEM_LOCKCOUNT, 0u);

    LocalHeap heap(inst);
    ExpectTiled(heap);
    bool sawMove = false;
    for (auto& b : heap.blocks()) {
      if (b.handle == move) {
        sawMove = true;
        EXPECT_TRUE(b.moveable);
        EXPECT_EQ(b.address, OFFSETOF(far));
      }
    }
    EXPECT_TRUE(sawMove);
    EXPECT_EQ(LocalFree(fixed), 0);
    EXPECT_EQ(LocalFree(move), 0);
    ExpectTiled(heap);
    // Only the handle table the moveable block needed stays.
    int busy = 0;
    for (auto& b : heap.blocks()) busy += !b.free;
    EXPECT_EQ(busy, 1);
  });
  run();
}

TEST_F(LocalHeapTest, LocalFree_BadAndStaleHandlesAreRefused) {
  spawn("app", [&] {
    HLOCAL h = LocalAlloc(LMEM_MOVEABLE, 16);
    HLOCAL f = LocalAlloc(LMEM_FIXED, 16);
    ASSERT_EQ(LocalFree(h), 0);
    ASSERT_EQ(LocalFree(f), 0);
    // A second free, and values that were never handles, change nothing.
    for (HLOCAL bad : {h, f, HLOCAL(0), HLOCAL(3), HLOCAL(0x120), HLOCAL(0xFFFE)}) {
      EXPECT_EQ(LocalFree(bad), bad);
      EXPECT_EQ(LocalLock(bad), nullptr);
      EXPECT_EQ(LocalSize(bad), 0u);
      EXPECT_EQ(LocalReAlloc(bad, 8, LMEM_MOVEABLE), 0);
    }
    LocalHeap heap(pc().currentTask()->instance);
    ExpectTiled(heap);
  });
  run();
}

TEST_F(LocalHeapTest, LocalReAlloc_MovesUnlockedBlockAndKeepsData) {
  spawn("app", [&] {
    HLOCAL m = LocalAlloc(LMEM_MOVEABLE, 8);
    HLOCAL wall = LocalAlloc(LMEM_FIXED, 8);  // keeps m from growing in place
    ASSERT_TRUE(m && wall);
    std::memcpy(LocalLock(m), "ABCDEFG", 8);
    // Locked, it does not move.
    EXPECT_EQ(LocalReAlloc(m, 200, 0), 0);
    EXPECT_EQ(LocalReAlloc(m, 200, LMEM_MOVEABLE), 0);
    EXPECT_EQ(LocalSize(m), 8u);
    LocalUnlock(m);
    EXPECT_EQ(LocalReAlloc(m, 200, 0), m);
    EXPECT_EQ(LocalSize(m), 200u);
    EXPECT_STREQ(static_cast<char*>(LocalLock(m)), "ABCDEFG");
    LocalUnlock(m);
    // A fixed block moves only when asked, and gets a new handle.
    EXPECT_EQ(LocalReAlloc(wall, 300, 0), 0);
    HLOCAL moved = LocalReAlloc(wall, 300, LMEM_MOVEABLE);
    EXPECT_NE(moved, 0);
    EXPECT_NE(moved, wall);
    // Discarding keeps the handle; the block comes back zeroed on realloc.
    EXPECT_EQ(LocalDiscard(m), m);
    EXPECT_TRUE(LocalFlags(m) & LMEM_DISCARDED);
    EXPECT_EQ(LocalLock(m), nullptr);
    EXPECT_EQ(LocalReAlloc(m, 16, 0), m);
    EXPECT_EQ(static_cast<char*>(LocalLock(m))[0], 0);
    LocalHeap heap(pc().currentTask()->instance);
    ExpectTiled(heap);
  });
  run();
}

TEST_F(LocalHeapTest, LocalAlloc_GrowsItsSegmentUpTo64K) {
  spawn("app", [&] {
    HINSTANCE inst = pc().currentTask()->instance;
    DWORD limitBefore = GetSelectorLimit(inst);
    HLOCAL first = LocalAlloc(LMEM_FIXED, 32);
    std::strcpy(static_cast<char*>(LocalLock(first)), "kept");
    FARPTR far = FarPtrOf(LocalLock(first));
    int count = 0;
    while (LocalAlloc(LMEM_FIXED, 1000)) ++count;
    // 64 KB hold some sixty such blocks; then the heap says no.
    EXPECT_GT(count, 55);
    EXPECT_EQ(GetSelectorLimit(inst), 0xFFFFu);
    EXPECT_GT(GetSelectorLimit(inst), limitBefore);
    // The segment may have moved; its far pointers still reach the data.
    EXPECT_STREQ(static_cast<char*>(MustHostPtr(far, 5)), "kept");
    LocalHeap heap(inst);
    ExpectTiled(heap);
  });
  run();
}

TEST_F(LocalHeapTest, LocalCompact_SlidesUnlockedBlocksTogether) {
  spawn("app", [&] {
    HLOCAL a = LocalAlloc(LMEM_MOVEABLE, 100);
    HLOCAL b = LocalAlloc(LMEM_MOVEABLE, 100);
    HLOCAL c = LocalAlloc(LMEM_MOVEABLE, 100);
    HLOCAL pinned = LocalAlloc(LMEM_FIXED, 4);
    ASSERT_TRUE(a && b && c && pinned);
    std::strcpy(static_cast<char*>(LocalLock(c)), "third");
    LocalUnlock(c);
    LocalFree(a);
    LocalFree(b);
    HINSTANCE inst = pc().currentTask()->instance;
    LocalHeap heap(inst);
    UINT before = 0;
    for (auto& blk : heap.blocks()) {
      if (blk.free) before = std::max<UINT>(before, blk.size);
    }
    UINT after = LocalCompact(0);
    // c slid down over the hole a and b left; the fixed block stays, so the
    // hole now lies between c and it, at least as large as before.
    EXPECT_GE(after, before);
    EXPECT_STREQ(static_cast<char*>(LocalLock(c)), "third");
    LocalUnlock(c);
    auto blocks = heap.blocks();
    size_t ci = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (blocks[i].handle == c) ci = i;
    }
    ASSERT_GT(ci, 0u);
    EXPECT_FALSE(blocks[ci - 1].free) << "c should have slid down";
    ExpectTiled(heap);
  });
  run();
}

// Random operations against a model: every live block keeps its bytes
// through moves, compaction and growth, and the heap stays tiled.
TEST_F(LocalHeapTest, LocalHeap_RandomOperationsKeepEveryBlock) {
  spawn("app", [&] {
    std::mt19937 rng(1234);
    struct Live {
      UINT size;
      uint8_t fill;
      bool moveable;
    };
    std::map<HLOCAL, Live> live;
    LocalHeap heap(pc().currentTask()->instance);
    auto check = [&] {
      for (auto& [h, l] : live) {
        auto* p = static_cast<uint8_t*>(LocalLock(h));
        ASSERT_NE(p, nullptr) << h;
        ASSERT_GE(LocalSize(h), l.size);
        for (UINT i = 0; i < l.size; ++i)
          ASSERT_EQ(p[i], l.fill) << "handle " << h << " byte " << i;
        if (l.moveable) LocalUnlock(h);
      }
    };
    for (int step = 0; step < 1500; ++step) {
      int op = rng() % 10;
      if (op < 5 || live.empty()) {
        bool moveable = rng() % 2;
        UINT size = 1 + rng() % 700;
        HLOCAL h = LocalAlloc(moveable ? LMEM_MOVEABLE : LMEM_FIXED, size);
        if (!h) continue;
        ASSERT_EQ(live.count(h), 0u);
        uint8_t fill = static_cast<uint8_t>(rng());
        auto* p = static_cast<uint8_t*>(LocalLock(h));
        std::memset(p, fill, size);
        if (moveable) LocalUnlock(h);
        live[h] = {size, fill, moveable};
      } else {
        auto it = std::next(live.begin(), rng() % live.size());
        if (op < 8) {
          ASSERT_EQ(LocalFree(it->first), 0);
          live.erase(it);
        } else if (op == 8) {
          UINT size = 1 + rng() % 900;
          HLOCAL h = LocalReAlloc(it->first, size, LMEM_MOVEABLE);
          if (!h) continue;
          Live l = it->second;
          live.erase(it);
          auto* p = static_cast<uint8_t*>(LocalLock(h));
          std::memset(p, l.fill, size);
          if (l.moveable) LocalUnlock(h);
          l.size = size;
          live[h] = l;
        } else {
          LocalCompact(0);
        }
      }
      if (step % 50 == 0) {
        check();
        ExpectTiled(heap);
      }
    }
    check();
    ExpectTiled(heap);
  });
  run();
}

// A DLL's data segment has a local heap of the module's heap size, which its
// code reaches by setting its data segment.
int g_dllHeapOk = 0;
int DsLibMain(HINSTANCE inst, WORD ds, WORD heapSize, LPSTR) {
  DataSegmentScope scope(ds);
  HLOCAL h = LocalAlloc(LMEM_FIXED, 64);
  LocalHeap heap(ds);
  UINT span = 0;
  for (auto& b : heap.blocks()) span += b.size + LocalHeap::kArenaHeader;
  g_dllHeapOk = h != 0 && span + 64 >= heapSize && span <= heapSize;
  LocalFree(h);
  return 1;
}
const pcv::ModuleDef kDsDll{.name = "DSDLL",
                            .fileName = "DSDLL.DLL",
                            .kind = pcv::ModuleKind::Library,
                            .libMain = DsLibMain,
                            .heapSize = 2048};
pcv::ModuleRegistration regDs(kDsDll);

TEST_F(LocalHeapTest, LibMain_DataSegmentHasHeapOfHeapSize) {
  installModule(kDsDll);
  spawn("app", [&] {
    HINSTANCE h = LoadLibrary("DSDLL.DLL");
    ASSERT_GE(h, 32);
    EXPECT_EQ(g_dllHeapOk, 1);
    // Outside the scope the calls go to the task's own segment again.
    EXPECT_EQ(pcv::kernel::CurrentDataSegment(), pc().currentTask()->instance);
    FreeLibrary(h);
  });
  run();
}

}  // namespace
