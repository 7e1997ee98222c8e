// Local heaps inside a segment, laid out in the segment's own bytes so that
// TOOLHELP's LocalFirst/LocalNext walk what is really there.
//
// Every offset is a 16-bit offset into the segment; words are little-endian.
//
//   DS:0006  WORD  offset of the heap-info record (0: no local heap)
//   DS:0008  WORD  offset of the local atom table (0: none yet)
//
// Heap-info record (kInfoSize bytes, 4-aligned):
//   +0 WORD  signature 'LH' (0x484C)
//   +2 WORD  first arena
//   +4 WORD  last arena: a busy sentinel with no data whose next is itself
//   +6 WORD  first handle table (0: none yet)
//   +8 WORD  heap type as TOOLHELP reports it (NORMAL_HEAP, USER_HEAP, GDI_HEAP)
//   +A WORD  lowest offset the heap may use (LocalInit's start)
//
// Arena: an 8-byte header at a 4-aligned offset, the block's data after it;
// the data size is next - arena - 8.
//   +0 WORD  previous arena | flags (bit 0 busy, bit 1 moveable)
//   +2 WORD  next arena
//   +4 WORD  handle: a moveable block's handle-table entry, a fixed block's
//            data offset; 0 for a free arena
//   +6 BYTE  TOOLHELP type (LT_NORMAL unless the owner sets one)
//   +7 BYTE  0
//
// Handle table: the data of a fixed block: WORD count, then `count` 4-byte
// entries {WORD data offset, BYTE flags, BYTE lock count}, then WORD next
// table.  Entries therefore lie at offsets 2 mod 4 and fixed data at 0 mod 4,
// which is how a handle tells which kind it is (as in Windows 3.1).  Entry
// flags: 0xFF free, 0x40 discarded, low nibble the discard level.
//
// A heap whose sentinel reaches the end of its segment grows the segment (up
// to 64 KB) when it runs out of room; the segment may then move in linear
// memory, its selector staying the same.  Host pointers from LocalLock are
// therefore good until the next allocation; keep far pointers across one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kernel/types.h"

namespace pcv::kernel {

// TOOLHELP heap types and the local block type of an ordinary block.
constexpr win16::WORD kNormalHeap = 0;
constexpr win16::WORD kUserHeap = 1;
constexpr win16::WORD kGdiHeap = 2;

struct LocalBlockInfo {
  win16::HLOCAL handle = 0;  // what LocalAlloc returned; the data offset when free
  win16::WORD arena = 0;
  win16::WORD address = 0;  // offset of the data
  win16::WORD size = 0;     // data bytes
  bool free = false;
  bool moveable = false;
  bool discardable = false;
  win16::BYTE lockCount = 0;
  win16::BYTE type = 0;
  win16::WORD next = 0;  // next arena, 0 after the last block
};

class LocalHeap {
 public:
  static constexpr win16::WORD kSignature = 0x484C;
  static constexpr win16::WORD kInfoSize = 12;
  static constexpr win16::WORD kArenaHeader = 8;
  static constexpr win16::WORD kHandleDelta = 16;  // entries per handle table

  // A view of the heap in segment `sel` (any RPL); valid() says whether the
  // segment holds one.
  explicit LocalHeap(win16::WORD sel);

  // Lays out an empty heap in [start, end] of the segment (end inclusive;
  // start 0 means just past the segment header).  False when the range does
  // not fit the segment or is too small for a heap.
  bool init(win16::WORD start, win16::WORD end);
  bool valid() const;
  win16::WORD selector() const { return sel_; }

  win16::HLOCAL alloc(win16::UINT flags, win16::UINT bytes);
  win16::HLOCAL realloc(win16::HLOCAL h, win16::UINT bytes, win16::UINT flags);
  // 0 when freed, `h` when it is no block of this heap.
  win16::HLOCAL free(win16::HLOCAL h);
  // Offset of the block's data (a moveable block's lock count goes up); 0
  // for a bad or discarded handle.
  win16::WORD lock(win16::HLOCAL h);
  bool unlock(win16::HLOCAL h);  // true while still locked
  win16::UINT size(win16::HLOCAL h);
  win16::UINT flags(win16::HLOCAL h);
  win16::HLOCAL handleOf(win16::WORD address);
  // Slides unlocked moveable blocks down to join free space; returns the
  // largest free block's data size afterwards.
  win16::UINT compact(win16::UINT minFree);

  // The block at `arena`, nullptr-like (false) when it is not one.
  bool blockAt(win16::WORD arena, LocalBlockInfo* out);
  bool first(LocalBlockInfo* out);
  std::vector<LocalBlockInfo> blocks();

  win16::WORD heapType();
  void setHeapType(win16::WORD type);
  // The TOOLHELP type of a block (LT_GDI_PEN...), for the module that owns it.
  bool setType(win16::HLOCAL h, win16::BYTE type);

  // Host address of an offset in the segment, nullptr past its limit.
  void* host(win16::WORD off, win16::UINT len = 1);
  // The segment's header words (DS:0006, DS:0008).
  win16::WORD headerWord(win16::WORD off) { return rd(off); }
  void setHeaderWord(win16::WORD off, win16::WORD v) { wr(off, v); }

 private:
  uint32_t segSize() const;
  uint32_t linearAt(uint32_t off, uint32_t len) const;
  win16::WORD rd(uint32_t off) const;
  void wr(uint32_t off, win16::WORD v);
  win16::BYTE rd8(uint32_t off) const;
  void wr8(uint32_t off, win16::BYTE v);

  win16::WORD info() const { return rd(6); }
  win16::WORD firstArena() const { return rd(info() + 2); }
  win16::WORD lastArena() const { return rd(info() + 4); }
  win16::WORD prevOf(win16::WORD a) const { return rd(a) & ~3; }
  win16::WORD aflags(win16::WORD a) const { return rd(a) & 3; }
  win16::WORD nextOf(win16::WORD a) const { return rd(a + 2); }
  uint32_t dataSize(win16::WORD a) const { return uint32_t(nextOf(a)) - a - kArenaHeader; }
  void setPrev(win16::WORD a, win16::WORD prev, win16::WORD flags) { wr(a, prev | flags); }

  bool isArena(win16::WORD a) const;
  // The arena of a handle, and for a moveable one its table entry (else 0).
  bool resolve(win16::HLOCAL h, win16::WORD* arena, win16::WORD* entry);
  bool isEntry(win16::WORD h) const;
  win16::WORD findFree(uint32_t need);
  win16::WORD takeArena(uint32_t need);  // a busy fixed arena of that data size, 0 if none
  void split(win16::WORD a, uint32_t keep);
  win16::WORD release(win16::WORD a);  // frees and joins; returns the free arena
  bool grow(uint32_t need);
  win16::WORD newEntry();

  win16::WORD sel_;
};

// The data segment that the Local* and local-atom calls use: the one a
// DataSegmentScope set on the running task, else the task's instance.
win16::WORD CurrentDataSegment();

// Sets the data segment for the calls made while it lives, as a DLL's entry
// loads its own DS:
//   pcv::kernel::DataSegmentScope ds(gdiHeapSelector);
class DataSegmentScope {
 public:
  explicit DataSegmentScope(win16::WORD sel);
  ~DataSegmentScope();
  DataSegmentScope(const DataSegmentScope&) = delete;
  DataSegmentScope& operator=(const DataSegmentScope&) = delete;
};

// Lays out a module data segment: heapSize bytes of local heap at its end
// (none when 0).  Used for a DLL's data segment and a program instance's.
void InitModuleDataSegment(win16::WORD sel, win16::WORD heapSize);

}  // namespace pcv::kernel
