// Program Manager group files: the bytes as a .GRP file.  A group that reads
// is written again and must read back the same.
#include "fuzz/fuzz_pc.h"
#include "platform/shell/group_file.h"

using namespace pcv;

namespace {

bool Same(const shell::GroupItem& a, const shell::GroupItem& b) {
  return a.name == b.name && a.command == b.command && a.workDir == b.workDir && a.iconPath == b.iconPath &&
         a.iconIndex == b.iconIndex && a.x == b.x && a.y == b.y && a.hotKey == b.hotKey && a.minimized == b.minimized;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto group = shell::ParseGroupFile(std::vector<uint8_t>(data, data + size));
  if (!group) return 0;
  const auto again = shell::ParseGroupFile(shell::BuildGroupFile(*group));
  if (!again) fuzz::Finding("a group that read does not read back once written");
  bool same = again->name == group->name && again->showCmd == group->showCmd &&
              again->items.size() == group->items.size();
  for (size_t i = 0; same && i < group->items.size(); ++i) same = Same(again->items[i], group->items[i]);
  if (!same) fuzz::Finding("a group written reads back otherwise");
  return 0;
}
