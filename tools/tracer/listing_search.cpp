#include "tools/tracer/listing_search.h"

#include <string>
#include <string_view>

#include "tools/tracer/trace_file.h"
#include "tools/tracer/tracer_helpers.h"

namespace pcv::tracer {
namespace {

// The tag a kind search looks for at a line's start; nullptr for the text search.
const char* KindTag(uint16_t command) {
  switch (command) {
    case kCmdNextRequest: case kCmdPrevRequest: return "req>";
    case kCmdNextReply: case kCmdPrevReply: return "rep<";
    case kCmdNextEvent: case kCmdPrevEvent: return "evt-";
    case kCmdNextError: case kCmdPrevError: return "err*";
    case kCmdNextBookmark: case kCmdPrevBookmark: return "book=";
    default: return nullptr;
  }
}

bool Backward(uint16_t command) {
  switch (command) {
    case kCmdPrevString: case kCmdPrevRequest: case kCmdPrevReply: case kCmdPrevEvent:
    case kCmdPrevError: case kCmdPrevBookmark: return true;
    default: return false;
  }
}

}  // namespace

int VKSearchSlot(TracerState& t) {
  const int slot = t.current >= 0 ? t.current : t.previous;
  if (slot >= 0 && t.connections[slot].hasListingWindow) return slot;
  for (const TraceConnection& c : t.connections)
    if (c.inUse && c.hasListingWindow && !c.listingIconic) return c.slot;
  return -1;
}

bool VKSearchListing(TracerState& t, uint16_t command) {
  const int slot = VKSearchSlot(t);
  if (slot < 0) return false;
  TraceConnection& c = t.connections[slot];
  const char* tag = KindTag(command);
  if (!tag && command != kCmdNextString && command != kCmdPrevString) return false;
  const std::string needle = t.caseInsensitive ? VKUpperCase(t.searchText) : t.searchText;
  auto matches = [&](const std::string& line) {
    if (tag) return std::string_view(line).substr(0, std::string_view(tag).size()) == tag;
    return VKLineSearch(t.caseInsensitive ? VKUpperCase(line) : line, needle);
  };
  const int count = static_cast<int>(c.listingLines.size());
  const int sel = c.listingSelection;
  int found = -1;
  if (Backward(command)) {
    // Down to the second line; the first is never examined.
    for (int i = sel - 1; sel >= 0 && i >= 1 && found < 0; --i)
      if (matches(c.listingLines[i])) found = i;
  } else {
    for (int i = sel < 0 ? 0 : sel + 1; i < count && found < 0; ++i)
      if (matches(c.listingLines[i])) found = i;
  }
  if (found < 0) return false;
  c.listingSelection = found;
  VKDecodeListingLine(c, c.listingLines[found]);
  return true;
}

}  // namespace pcv::tracer
