// The resource compiler: .rc text (the subset Win16 programs here use) to
// Win16 binary resources, as a module carries them.
//
// A module points `ModuleDef::resources` at a ResourceScript: its .rc text
// and the files the text names (icons, cursors, bitmaps), whose bytes the
// module makes itself.  The script is compiled on first use.
//
// Supported: DIALOG (STYLE, CAPTION, MENU, CLASS, FONT and the control
// statements), MENU, STRINGTABLE, ACCELERATORS, ICON, CURSOR, BITMAP,
// VERSIONINFO, RCDATA with numbers and strings, #define of numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pcv::resource {

struct ResourceFile {
  const char* name;                          // as the .rc text names it, case-blind
  std::function<std::vector<uint8_t>()> bytes;
};

struct ResourceScript {
  const char* rc = "";
  std::vector<ResourceFile> files;
};

// A type or name: a number, or a string kept in upper case.
struct ResId {
  bool isId = true;
  uint16_t id = 0;
  std::string name;
  bool operator==(const ResId&) const = default;
};

struct Resource {
  ResId type;
  ResId name;
  uint16_t flags = 0x0030;  // MOVEABLE | PURE, as the compiler defaults
  std::vector<uint8_t> data;
};

struct Compiled {
  bool ok = false;
  std::string error;  // "line N: ..." when not ok
  std::vector<Resource> resources;  // in resource-directory order
};

Compiled Compile(std::string_view rc, const std::vector<ResourceFile>& files = {});

// Resource types.
constexpr uint16_t RT_CURSOR = 1, RT_BITMAP = 2, RT_ICON = 3, RT_MENU = 4, RT_DIALOG = 5,
                   RT_STRING = 6, RT_ACCELERATOR = 9, RT_RCDATA = 10, RT_GROUP_CURSOR = 12,
                   RT_GROUP_ICON = 14, RT_VERSION = 16;

}  // namespace pcv::resource
