// The search of a listing: by record kind (F4-F8) or by the search text
// (F3), forward or backward from the selected line.
#pragma once

#include <cstdint>

#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

constexpr uint16_t kCmdNextString = 2012, kCmdPrevString = 2013, kCmdNextRequest = 2022,
                   kCmdPrevRequest = 2023, kCmdNextReply = 2024, kCmdPrevReply = 2025,
                   kCmdNextEvent = 2026, kCmdPrevEvent = 2027, kCmdNextError = 2028,
                   kCmdPrevError = 2029, kCmdNextBookmark = 2037, kCmdPrevBookmark = 2038;
constexpr size_t kSearchTextMax = 39;

// The listing a search looks in, or -1.
int VKSearchSlot(TracerState& t);
// Selects and decodes the first match; false (nothing changed) when none.
bool VKSearchListing(TracerState& t, uint16_t command);

}  // namespace pcv::tracer
