// The report on synthetic heaps: sets, runs, percentages and the owner order.
#include "tools/memscan/memory_report.h"

#include <gtest/gtest.h>

#include <map>

namespace pcv::memscan {
namespace {

using K = BlockKind;

std::vector<std::string> Report(const std::vector<HeapBlock>& blocks,
                                std::map<uint16_t, std::string> names) {
  return BuildReport(blocks, [names](uint16_t o) {
    auto it = names.find(o);
    return it == names.end() ? std::string("<Unknown>") : it->second;
  });
}

// The lines of one section, after its header and the empty line.
std::vector<std::string> Section(const std::vector<std::string>& r, const std::string& title) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < r.size() && r[i] != title) ++i;
  for (i += 3; i < r.size() && !r[i].empty(); ++i) out.push_back(r[i]);
  return out;
}

TEST(MemoryReport, WholeReportOfASmallHeap) {
  // 0x1000: USER fixed 0x400; 0x1400 movable 0x200 then free 0x200 (one
  // available run); 0x1800 VOSTA16 fixed 0x100, then NBTCP fixed 0x100 (two
  // rows by address); a gap, then free 0x300 at 0x3000.
  const std::vector<HeapBlock> blocks = {
      {1, K::kFixed, 0x1000, 0x400},   {9, K::kMovable, 0x1400, 0x200},
      {0, K::kFree, 0x1600, 0x200},    {2, K::kFixed, 0x1800, 0x100},
      {3, K::kFixed, 0x1900, 0x100},   {0, K::kFree, 0x3000, 0x300},
  };
  const auto r = Report(blocks, {{1, "USER"}, {2, "VOSTA16"}, {3, "NBTCP"}});
  const std::vector<std::string> expected = {
      "Memory Usage",
      " Owner              Set   Amount Percent",
      "",
      " Windows Fixed       W      1024   30.76",
      " Vosta Fixed         X       512   15.38",
      " Other Fixed         O         0    0.00",
      " Total Fixed                1536   46.15",
      "",
      " Movable             A       512   15.38",
      " Free                A      1280   38.46",  // 0x200 + 0x300
      " Total Available     A      1792   53.84",
      "",
      " Total                      3328  100.00",
      "",
      "Memory Fragmentation",
      "",
      " Chunks Available    A         2   50.00",  // of four runs
      " Largest Available   A      1024   30.76",
      "",
      "Memory Usage By Owner",
      " Owner              Set   Amount Percent",
      "",
      " USER                W      1024   30.76",
      " NBTCP               X       256    7.69",  // equal totals: by name
      " VOSTA16             X       256    7.69",
      "",
      "Memory Usage By Address",
      " Owner              Set   Amount Percent",
      "",
      " USER                W      1024   30.76",
      "                     A      1024   30.76",
      " VOSTA16             X       256    7.69",
      " NBTCP               X       256    7.69",
      "                     A       768   23.07",
  };
  EXPECT_EQ(r, expected);
}

TEST(MemoryReport, OwnerSetsByPattern) {
  struct Case {
    const char* name;
    char set;
  } cases[] = {{"VOSTA16", 'X'}, {"NBIPX", 'X'},   {"NB", 'X'},       {"VSUI", 'X'},
               {"USER", 'W'},    {"user", 'O'},    {"PROGMAN", 'W'},  {"VOSTA1", 'O'},
               {"XNB", 'O'},     {"<Unknown>", 'O'}, {"", 'O'}};
  for (const Case& c : cases) EXPECT_EQ(OwnerSet(c.name), c.set) << c.name;
}

TEST(MemoryReport, OwnersSortBySetThenTotalAndSameOwnerRunsJoin) {
  const std::vector<HeapBlock> blocks = {
      {5, K::kFixed, 0x100, 0x10}, {5, K::kFixed, 0x110, 0x10},  // one run by address
      {6, K::kFixed, 0x200, 0x40}, {7, K::kFixed, 0x300, 0x08},
      {8, K::kFixed, 0x400, 0x30},
  };
  const auto r = Report(blocks, {{5, "OTHER"}, {6, "GDI"}, {7, "KERNEL"}, {8, "VSDESK"}});
  const auto owners = Section(r, "Memory Usage By Owner");
  ASSERT_EQ(owners.size(), 4u);
  EXPECT_EQ(owners[0].substr(1, 6), "GDI   ");
  EXPECT_EQ(owners[1].substr(1, 6), "KERNEL");
  EXPECT_EQ(owners[2].substr(1, 6), "VSDESK");
  EXPECT_EQ(owners[3].substr(1, 6), "OTHER ");
  const auto byAddress = Section(r, "Memory Usage By Address");
  ASSERT_EQ(byAddress.size(), 4u);
  EXPECT_EQ(byAddress[0], " OTHER               O        32   21.05");
}

TEST(MemoryReport, EmptyHeapShowsHundredPercentAgainstNothing) {
  const auto r = Report({}, {});
  EXPECT_EQ(r[3], " Windows Fixed       W         0  100.00");
  EXPECT_EQ(Section(r, "Memory Usage By Owner").size(), 0u);
}

TEST(MemoryReport, OwnersPastTheTableCountIntoOneOtherRow) {
  std::vector<HeapBlock> blocks;
  for (uint32_t i = 0; i < kMaxOwners + 3; ++i)
    blocks.push_back({static_cast<uint16_t>(i + 1), K::kFixed, 0x1000 + i * 0x20, 0x10});
  const auto owners = Section(Report(blocks, {}), "Memory Usage By Owner");
  ASSERT_EQ(owners.size(), kMaxOwners + 1);
  int overflowRows = 0;
  for (const auto& line : owners)
    if (line.find("<Others>") != std::string::npos) {
      ++overflowRows;
      EXPECT_NE(line.find("  48 "), std::string::npos) << line;
    }
  EXPECT_EQ(overflowRows, 1);
}

TEST(MemoryReport, TopIndexKeepsItsRelativePlace) {
  EXPECT_EQ(KeptTopIndex(100, 50, 200), 100);
  EXPECT_EQ(KeptTopIndex(0, 0, 40), 0);
  EXPECT_EQ(KeptTopIndex(3, 1, 4), 1);  // (4 + 1) / 3
  EXPECT_EQ(KeptTopIndex(40, 39, 40), 39);
}

}  // namespace
}  // namespace pcv::memscan
