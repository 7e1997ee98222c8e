// Trace file I/O: naming, the record writer and reader, positioning, the
// statistics rewrite, replay into a listing, decoding one listing line into
// the detail pane, and the printable copy.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

enum TraceOpenMode { kTraceRead = 0, kTraceWrite = 1 };

// The next trace file's path from the settings, skipping numbers whose DOS
// (8.3) name already exists; "" when none is free.  Stores the number taken
// into trace-lastno.
std::string VKNextTraceName(TracerState& t, int* number);
// The 8.3 form DOS stores a name under: base cut to 8, extension to 3.
std::string DosShortName(const std::string& path);

bool VKTraceOpen(TraceConnection& c, const std::string* name, TraceOpenMode mode);
bool VKTraceWrite(TraceConnection& c, const void* payload, uint32_t length, uint16_t type);
// Writes the records VKTraceWrite holds back into the file.  On a short
// write (error 5023) the record counts go back to what the file holds.
bool VKFlushTraceWrites(TraceConnection& c);
// Reads one record into `buf` (grown only up to its capacity: a longer
// payload is error 5022).  Returns the payload length, -1 after an error.
int32_t VKTraceRead(TraceConnection& c, StreamBuffer& buf, uint16_t* type);
bool VKTraceSeek(TraceConnection& c, int32_t offset, TraceFileIo::Origin origin);
bool VKRewriteStatistics(TraceConnection& c);
void VKTraceClose(TraceConnection& c);

// Starting and closing a live trace.
bool VKStartTrace(TraceConnection& c);
bool VKEndTrace(TraceConnection& c);

// Replays a trace (a file by name, or the connection's own) into the listing.
// Returns false when the replay stopped on an error.
bool VKReplayTrace(TraceConnection& c, const std::string* name);
void VKDecodeListingLine(TraceConnection& c, const std::string& line);
bool VKPrintTrace(TraceConnection& c, const std::string& outputPath);

// Releases a slot completely: closes its files and zero-fills it.
void VKReleaseConnection(TraceConnection& c);

}  // namespace pcv::tracer
