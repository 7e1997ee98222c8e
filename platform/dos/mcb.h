// The DOS memory-control-block chain of conventional memory.
//
// Each block is preceded by a 16-byte header in the arena: byte 0 'M' (more
// follow) or 'Z' (last), word 1 the owner PSP segment (0 free, 8 DOS), word 3
// the size in paragraphs, bytes 8-15 the owner's name.  Allocation is first
// fit, as DOS does by default; free neighbours are joined when searching.
//
// A chain that programs have trampled (a bad signature, a block whose size
// runs past conventional memory or wraps round) is destroyed: every call
// then fails, as DOS fails with error 7, instead of following it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/linear_memory.h"

namespace pcv::dos {

struct McbInfo {
  uint16_t mcbSegment;
  uint16_t owner;
  uint16_t paragraphs;
  bool last;
  std::string name;
};

class McbChain {
 public:
  // The chain's first header; the space below holds the vectors, the BIOS
  // data area and the DOS kernel's own data.
  static constexpr uint16_t kFirstMcb = 0x0100;
  static constexpr uint16_t kTop = 0xA000;  // 640 KB
  static constexpr uint16_t kOwnerDos = 8;

  // The chain of the current PC's memory.
  McbChain();
  explicit McbChain(LinearMemory& mem);

  // INT 21h 48h: segment of the new block's data, or 0 with `largest` set to
  // the largest free block in paragraphs.
  uint16_t allocate(uint16_t paragraphs, uint16_t owner, uint16_t* largest = nullptr);
  // INT 21h 49h.
  bool free(uint16_t segment);
  // INT 21h 4Ah: grows or shrinks in place; on failure `largest` is the most
  // this block could have.
  bool resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest = nullptr);
  void setName(uint16_t segment, const std::string& name);
  // Frees every block of an owner (a program's exit).
  void freeOwnedBy(uint16_t owner);
  uint16_t largestFree();
  // The blocks up to the last one, or up to the first broken header (when
  // *destroyed is set).
  std::vector<McbInfo> walk(bool* destroyed = nullptr) const;
  bool valid() const;  // the chain is intact (every header M or Z, ends at the top)
  // A header of the chain is broken (DOS error 7, memory control blocks
  // destroyed).
  bool destroyed() const;

 private:
  void coalesce();
  // Cuts the block at `seg` to `paragraphs`, the rest becoming a free block.
  void split(uint16_t seg, uint16_t paragraphs);
  LinearMemory& mem_;
};

}  // namespace pcv::dos
