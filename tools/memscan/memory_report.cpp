#include "tools/memscan/memory_report.h"

#include <algorithm>
#include <cstdio>

namespace pcv::memscan {
namespace {

const std::vector<std::string_view> kProductModules = {
    "VOSTA16",  "RORARE", "NB*",      "VKSTEPDN", "VSSTEPDN", "BWMAIN",  "VSSTSRVR", "VSDESK",
    "VSSTART",  "VSCONFIG", "VKMAIN", "ZEBSTPDN", "CTLSTPDN", "ZEB3DV2", "VSUI"};
const std::vector<std::string_view> kWindowsModules = {
    "USER",  "KERNEL", "DISPLAY", "GDI",   "WIN87EM", "FONTS",   "KEYBOARD",
    "COMM",  "SOUND",  "MOUSE",   "SYSTEM", "TIMER",  "PROGMAN", "MMSYSTEM"};

struct OwnerRow {
  uint16_t owner = 0;
  std::string name;
  char set = 'O';
  int64_t total = 0;
};

std::string Header() {
  char buf[80];
  std::snprintf(buf, sizeof buf, " %-18.18s %3s %8s %5s", "Owner", "Set", "Amount", "Percent");
  return buf;
}

// Whole part and two truncated decimals; a zero divisor shows 100.00.
std::string Row(std::string_view name, std::string_view set, int64_t amount, int64_t of) {
  int64_t hundredths = of == 0 ? 10000 : amount * 10000 / of;
  char buf[96];
  const std::string n(name);
  const std::string s(set);
  std::snprintf(buf, sizeof buf, " %-18.18s  %1s  %8ld %4d.%02d", n.c_str(), s.c_str(),
                static_cast<long>(amount), static_cast<int>(hundredths / 100),
                static_cast<int>(hundredths % 100));
  return buf;
}

int SetRank(char set) { return set == 'W' ? 0 : set == 'X' ? 1 : 2; }

}  // namespace

bool MatchesPatternList(std::string_view name, const std::vector<std::string_view>& patterns) {
  for (std::string_view p : patterns) {
    const size_t star = p.find('*');
    if (star == std::string_view::npos ? name == p : name.substr(0, star) == p.substr(0, star))
      return true;
  }
  return false;
}

char OwnerSet(std::string_view ownerName) {
  if (MatchesPatternList(ownerName, kProductModules)) return 'X';
  if (MatchesPatternList(ownerName, kWindowsModules)) return 'W';
  return 'O';
}

std::vector<std::string> BuildReport(const std::vector<HeapBlock>& blocks,
                                     const OwnerNamer& ownerName) {
  int64_t total = 0, fixed = 0, movable = 0, freeBytes = 0;
  std::vector<OwnerRow> owners;
  bool overflowUsed = false;
  OwnerRow overflow{0, "<Others>", 'O', 0};
  for (const HeapBlock& b : blocks) {
    total += b.size;
    if (b.kind == BlockKind::kMovable) movable += b.size;
    if (b.kind == BlockKind::kFree) freeBytes += b.size;
    if (b.kind != BlockKind::kFixed) continue;
    fixed += b.size;
    auto it = std::find_if(owners.begin(), owners.end(),
                           [&](const OwnerRow& r) { return r.owner == b.owner; });
    if (it != owners.end()) {
      it->total += b.size;
    } else if (owners.size() < kMaxOwners) {
      std::string name = ownerName(b.owner);
      const char set = OwnerSet(name);
      owners.push_back({b.owner, std::move(name), set, static_cast<int64_t>(b.size)});
    } else {
      overflowUsed = true;
      overflow.total += b.size;
    }
  }
  if (overflowUsed) owners.push_back(overflow);
  int64_t fixedW = 0, fixedX = 0;
  for (const OwnerRow& r : owners) {
    if (r.set == 'W') fixedW += r.total;
    if (r.set == 'X') fixedX += r.total;
  }

  // Runs of neighbouring blocks: by fixed / not fixed for the fragmentation,
  // and by owner among fixed blocks for the address map.
  long runs = 0, availableRuns = 0;
  int64_t largestAvailable = 0;
  struct AddressRun {
    bool fixed;
    uint16_t owner;
    int64_t size;
  };
  std::vector<AddressRun> addressRuns;
  uint32_t end = 0;
  bool inRun = false, runFixed = false;
  int64_t runSize = 0;
  auto closeRun = [&] {
    if (!inRun) return;
    ++runs;
    if (!runFixed) {
      ++availableRuns;
      largestAvailable = std::max(largestAvailable, runSize);
    }
  };
  for (const HeapBlock& b : blocks) {
    const bool isFixed = b.kind == BlockKind::kFixed;
    const bool adjoins = inRun && b.address == end;
    if (adjoins && isFixed == runFixed) {
      runSize += b.size;
    } else {
      closeRun();
      inRun = true;
      runFixed = isFixed;
      runSize = b.size;
    }
    if (adjoins && !addressRuns.empty() && addressRuns.back().fixed == isFixed &&
        (!isFixed || addressRuns.back().owner == b.owner)) {
      addressRuns.back().size += b.size;
    } else {
      addressRuns.push_back({isFixed, b.owner, static_cast<int64_t>(b.size)});
    }
    end = b.address + b.size;
  }
  closeRun();

  std::sort(owners.begin(), owners.end(), [](const OwnerRow& a, const OwnerRow& b) {
    if (SetRank(a.set) != SetRank(b.set)) return SetRank(a.set) < SetRank(b.set);
    if (a.total != b.total) return a.total > b.total;
    return a.name < b.name;
  });

  std::vector<std::string> out;
  out.push_back("Memory Usage");
  out.push_back(Header());
  out.push_back("");
  out.push_back(Row("Windows Fixed", "W", fixedW, total));
  out.push_back(Row("Vosta Fixed", "X", fixedX, total));
  out.push_back(Row("Other Fixed", "O", fixed - fixedW - fixedX, total));
  out.push_back(Row("Total Fixed", "", fixed, total));
  out.push_back("");
  out.push_back(Row("Movable", "A", movable, total));
  out.push_back(Row("Free", "A", freeBytes, total));
  out.push_back(Row("Total Available", "A", movable + freeBytes, total));
  out.push_back("");
  out.push_back(Row("Total", "", total, total));
  out.push_back("");
  out.push_back("Memory Fragmentation");
  out.push_back("");
  out.push_back(Row("Chunks Available", "A", availableRuns, runs));
  out.push_back(Row("Largest Available", "A", largestAvailable, total));
  out.push_back("");
  out.push_back("Memory Usage By Owner");
  out.push_back(Header());
  out.push_back("");
  for (const OwnerRow& r : owners) out.push_back(Row(r.name, std::string(1, r.set), r.total, total));
  out.push_back("");
  out.push_back("Memory Usage By Address");
  out.push_back(Header());
  out.push_back("");
  for (const AddressRun& r : addressRuns) {
    if (!r.fixed) {
      out.push_back(Row("", "A", r.size, total));
      continue;
    }
    auto it = std::find_if(owners.begin(), owners.end(),
                           [&](const OwnerRow& o) { return o.owner == r.owner; });
    const std::string name = it != owners.end() && it->name != overflow.name ? it->name
                                                                             : ownerName(r.owner);
    out.push_back(Row(name, std::string(1, OwnerSet(name)), r.size, total));
  }
  return out;
}

int KeptTopIndex(int oldCount, int oldTop, int newCount) {
  if (oldCount <= 0) oldCount = 1;
  return (newCount * oldTop + oldCount / 2) / oldCount;
}

}  // namespace pcv::memscan
