// Program Manager group files (.GRP, signature "PMCC") as Windows 3.1
// writes them, and the groups they hold.
//
// Layout (little-endian words):
//   header, 34 bytes: "PMCC", checksum (the file's words sum to 0), size of
//   the group part, nCmdShow, the normal rectangle, the icon position, the
//   offset of the group name (22), screen resolution and colour depth, then
//   the item count (32) and that many item offsets;
//   item, 24 bytes: position, icon index (4), icon resource sizes and
//   offsets, offsets of the name (18), command line (20) and icon path (22);
//   then, past the group part, tagged records: 0x8000 "PMCC" starts them,
//   0x8101 an item's working directory, 0x8102 its hot key, 0x8103 its
//   run-minimised flag, 0xFFFF ends them.
// No icon pictures are kept: their sizes and offsets are 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pcv::shell {

struct GroupItem {
  std::string name;
  std::string command;
  std::string workDir;
  std::string iconPath;
  uint16_t iconIndex = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint16_t hotKey = 0;
  bool minimized = false;
};

struct Group {
  std::string name;
  std::string file;  // DOS path of its .GRP file
  uint16_t showCmd = 1;
  std::vector<GroupItem> items;
};

std::vector<uint8_t> BuildGroupFile(const Group& group);
// Reads a group file's bytes; nullopt when the header, an offset or a
// string lies outside the file.  Every string is cut at its NUL or at the
// file's end, whichever comes first.
std::optional<Group> ParseGroupFile(const std::vector<uint8_t>& bytes);

}  // namespace pcv::shell
