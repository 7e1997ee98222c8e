// MEMSCAN's report: how the global heap uses conventional memory, from a
// table of the heap's blocks below 640 KB, as the lines of its list box.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pcv::memscan {

enum class BlockKind : uint8_t { kFixed = 0, kMovable = 1, kFree = 2 };

struct HeapBlock {
  uint16_t owner = 0;
  BlockKind kind = BlockKind::kFree;
  uint32_t address = 0;  // linear
  uint32_t size = 0;
};

constexpr size_t kMaxBlocks = 1024;
constexpr size_t kMaxOwners = 512;
constexpr uint32_t kConventionalTop = 0xA0000;

// A name matches a pattern when it equals it or, for a pattern with '*',
// begins with the text before the '*'.  Case counts.
bool MatchesPatternList(std::string_view name, const std::vector<std::string_view>& patterns);

// 'X' for the product's modules, 'W' for Windows' own, 'O' for the others.
char OwnerSet(std::string_view ownerName);

// The report's lines.  `ownerName` names an owner handle.
using OwnerNamer = std::function<std::string(uint16_t owner)>;
std::vector<std::string> BuildReport(const std::vector<HeapBlock>& blocks,
                                     const OwnerNamer& ownerName);

// Where the list's top line goes after a refill, so that the view stays at
// about the same relative place.
int KeptTopIndex(int oldCount, int oldTop, int newCount);

}  // namespace pcv::memscan
