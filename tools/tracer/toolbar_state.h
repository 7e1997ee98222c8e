// The toolbar's five slots and which of each slot's buttons shows, enabled
// or not, for the listen and the current connection.
#pragma once

#include <array>
#include <cstdint>

#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

struct ToolbarSlot {
  uint16_t primary;
  const char* primaryText;
  uint16_t alternate;  // 0: none
  const char* alternateText;
};
constexpr std::array<ToolbarSlot, 5> kToolbarSlots = {{
    {2019, "Start Listen", 2020, "Stop Listen"},
    {2033, "Suspend Trace", 2032, "Resume Trace"},
    {2034, "Show Listing", 2035, "Hide Listing"},
    {2002, "Set Filters...", 0, nullptr},
    {2036, "Add Bookmark", 0, nullptr},
}};

struct ToolbarLook {
  bool alternate = false;  // the alternate button shows instead of the primary
  bool enabled = true;
};

std::array<ToolbarLook, 5> VKToolbarLook(const TracerState& t);

}  // namespace pcv::tracer
