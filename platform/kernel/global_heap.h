// The Windows global heap: blocks in linear memory above 1 MB, each with its
// own selector(s), and blocks below 640 KB from the MCB chain: DOS blocks,
// and fixed blocks placed low while conventional memory has room.
//
// Handles follow Windows 3.1: a fixed block's handle is its selector; a
// moveable block's handle is the selector with its low bit cleared.  Blocks
// of 64 KB and more get tiled selectors 8 apart, the first covering the whole
// block.  A block keeps its handle for life: when growing needs more tiles
// than fit after its first selector, the tiles move to a new run and the
// handle keeps its own descriptor (still covering the block), so that the
// handle never comes to name another block.  Every block has an owner (a task's PDB or a module handle) and is
// freed with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "platform/kernel/types.h"

namespace pcv::kernel {

// TOOLHELP's block types (GLOBALENTRY wType).
constexpr uint16_t kGtUnknown = 0;
constexpr uint16_t kGtDgroup = 1;
constexpr uint16_t kGtData = 2;
constexpr uint16_t kGtCode = 3;
constexpr uint16_t kGtTask = 4;
constexpr uint16_t kGtResource = 5;
constexpr uint16_t kGtModule = 6;
constexpr uint16_t kGtFree = 7;
constexpr uint16_t kGtInternal = 8;

struct GlobalBlock {
  win16::HGLOBAL handle = 0;
  win16::WORD selector = 0;
  win16::WORD selectorCount = 1;
  win16::WORD handleSel = 0;  // the handle's own entry once the tiles moved away from it
  uint32_t linear = 0;
  uint32_t size = 0;      // bytes asked for, rounded up to 32
  uint16_t flags = 0;     // GMEM_ flags of the allocation
  uint8_t lockCount = 0;
  win16::HANDLE owner = 0;
  bool dos = false;       // from GlobalDosAlloc (below 1 MB)
  bool low = false;       // in conventional memory, a block of the DOS chain (page-locked)
  bool discarded = false;
  uint16_t type = 0;      // TOOLHELP GT_ type, set by whoever knows it
};

class GlobalHeap {
 public:
  static constexpr uint32_t kHeapStart = 0x00110000;  // above the HMA

  GlobalHeap();

  win16::HGLOBAL alloc(uint16_t flags, uint32_t size, win16::HANDLE owner);
  // A block placed as low as it fits: in conventional memory while there is
  // room for it there (page-locked, as Windows keeps a library's fixed
  // segments), else above 1 MB like any other.
  win16::HGLOBAL allocLow(uint16_t flags, uint32_t size, win16::HANDLE owner);
  win16::HGLOBAL realloc(win16::HGLOBAL h, uint32_t size, uint16_t flags);
  // 0 when freed, the handle when it could not be.
  win16::HGLOBAL free(win16::HGLOBAL h);
  // GlobalDosAlloc: low word selector, high word real-mode segment; 0 on failure.
  uint32_t dosAlloc(uint32_t size, win16::HANDLE owner);
  win16::WORD dosFree(win16::WORD sel);

  GlobalBlock* find(win16::HANDLE handleOrSelector);
  const std::map<win16::WORD, GlobalBlock>& blocks() const { return blocks_; }
  GlobalBlock* byLinear(uint32_t linear);
  // The block with the lowest linear address at or above `linear`, if any.
  const GlobalBlock* firstFrom(uint32_t linear) const;
  // Free space above 1 MB: linear start -> size.
  const std::map<uint32_t, uint32_t>& freeExtents() const { return free_; }
  void setType(win16::HGLOBAL h, uint16_t type) {
    if (GlobalBlock* b = find(h)) b->type = type;
  }

  void freeOwnedBy(win16::HANDLE owner);
  void setOwner(win16::HGLOBAL h, win16::HANDLE owner);
  uint32_t freeBytes() const;
  uint32_t largestFree() const;

 private:
  std::optional<uint32_t> takeSpace(uint32_t size);
  void giveSpace(uint32_t linear, uint32_t size);
  uint16_t makeSelectors(uint32_t linear, uint32_t size, uint16_t* count);
  void dropSelectors(GlobalBlock& b);
  // Sets every tile (and the handle's entry) over the block's extent.
  void retile(const GlobalBlock& b);
  // Gives the block `rounded` bytes, in place or moved; false, with nothing
  // changed, when it cannot.
  bool resizeSpace(GlobalBlock& b, uint32_t rounded, uint16_t flags);
  // A block of `bytes` (a whole number of paragraphs) from the DOS chain.
  GlobalBlock* lowBlock(uint32_t bytes, uint16_t flags, win16::HANDLE owner);
  // Records a block whose space and selectors are taken.
  GlobalBlock& add(uint16_t sel, uint16_t count, uint32_t linear, uint32_t size, uint16_t flags,
                   win16::HANDLE owner);

  std::map<uint32_t, uint32_t> free_;       // linear start -> size
  std::map<win16::WORD, GlobalBlock> blocks_;  // by first selector
  std::map<win16::WORD, win16::WORD> byHandle_;  // handle entry -> first selector
  std::map<uint32_t, win16::WORD> byAddress_;  // linear start -> first selector
};

GlobalHeap& Heap();

}  // namespace pcv::kernel
