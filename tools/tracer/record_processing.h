// Record processors: every whole message from the reassembly or the trace
// reader is recorded (live traces), paired with its request (replies),
// counted and shown on the outputs that are on.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

void VKSetupRecord(TraceConnection& c, StreamBuffer& s, uint16_t type);
void VKRequestRecord(TraceConnection& c, StreamBuffer& s);
void VKReplyRecord(TraceConnection& c, StreamBuffer& s);
void VKEventRecord(TraceConnection& c, StreamBuffer& s);
void VKErrorRecord(TraceConnection& c, StreamBuffer& s);
void VKStatisticsRecord(TraceConnection& c, StreamBuffer& s);
void VKBookmarkRecord(TraceConnection& c, StreamBuffer& s);
// Hands a record read back from a file to its processor.  Returns false (and
// reports 5025) for a record that cannot be one of its type: too short for
// its fixed part, or a message code with no row.
bool VKProcessStoredRecord(TraceConnection& c, StreamBuffer& s, uint16_t type);

// Output routines.
void VKOutputLine(TraceConnection& c, const char* tag, std::string_view name);
void VKOutputField(TraceConnection& c, std::string_view label, std::string_view value);
void VKOutputText(TraceConnection& c, std::string_view text, char prefix);
// Writes what the printed trace has gathered; false after a short write (5026).
bool VKFlushPrint(TraceConnection& c);

}  // namespace pcv::tracer
