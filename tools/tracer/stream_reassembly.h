// Cuts each traced connection's two byte streams into whole X11 messages and
// hands each to its record processor, in the feeding call.
#pragma once

#include <cstdint>

#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

// Makes `stream` complete at `n` bytes, then run `step`.  Longer messages than
// a record can hold are gathered cut and the rest is passed over.
void VKStreamExpect(TraceConnection& c, StreamBuffer& stream, uint64_t n, StreamStep step);
void VKStreamFeed(TraceConnection& c, StreamBuffer& stream, const uint8_t* bytes, uint32_t count);
// Clears a stream after its message was processed.
void VKStreamReset(StreamBuffer& stream);
// Grows a buffer to hold n bytes; false (and error 5020) when it cannot.
bool VKStreamGrow(TraceConnection& c, StreamBuffer& stream, uint32_t n);

// Sets both streams of a new connection to their first steps.
void VKStreamStart(TraceConnection& c);

// Feeding entry points: bytes the client sent to the server, and back.
inline void VKFeedFromClient(TraceConnection& c, const uint8_t* bytes, uint32_t count) {
  c.serverBytesWritten += static_cast<int32_t>(count);  // delivered to the server
  VKStreamFeed(c, c.fromClient, bytes, count);
}
inline void VKFeedFromServer(TraceConnection& c, const uint8_t* bytes, uint32_t count) {
  c.clientBytesWritten += static_cast<int32_t>(count);  // delivered to the client
  VKStreamFeed(c, c.fromServer, bytes, count);
}

// The steps.
void _VKClientFirst(TraceConnection& c, StreamBuffer& s);
void _VKClientFirstFinal(TraceConnection& c, StreamBuffer& s);
void _VKRequestHead(TraceConnection& c, StreamBuffer& s);
void _VKBigRequestHead(TraceConnection& c, StreamBuffer& s);
void _VKRequestFinal(TraceConnection& c, StreamBuffer& s);
void _VKServerFirst(TraceConnection& c, StreamBuffer& s);
void _VKServerFirstFinal(TraceConnection& c, StreamBuffer& s);
void _VKReplyHead(TraceConnection& c, StreamBuffer& s);
void _VKReplyFinal(TraceConnection& c, StreamBuffer& s);
void _VKGenericEventFinal(TraceConnection& c, StreamBuffer& s);

}  // namespace pcv::tracer
