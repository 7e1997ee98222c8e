// The four connection slots as both link modes use them: taking a free
// slot, a live listing, closing a connection (its trace, its listing or
// both) and the replay once its client has gone.
#pragma once

#include <functional>

#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

// Releases slots that are in use with no window left, then takes the first
// free one; -1 when all four are busy.
int VKTakeFreeSlot(TracerState& t);
// A new client's slot with its trace started, or nullptr after `refuse` ran:
// all four busy (`refuse` runs first, then error 5010 is shown with
// `refusing` set), or the trace file could not be opened.
TraceConnection* VKStartConnection(TracerState& t, const std::function<void()>& refuse);
// A started connection shows: its window and counters, a live listing when
// listing on at connect is set, and the toolbar.
void VKShowConnection(TraceConnection& c);
// Listing and detail output on, the listing window made with its marker line.
void VKOpenLiveListing(TraceConnection& c);
// Ends an active connection and/or closes its listing; a slot left with
// neither is released.  (The socket side closes its sockets first.)
void VKClosePair(TraceConnection& c, bool endConnection, bool closeListing);
// After an X client has gone: other tasks run, then the trace is replayed
// into the listing, which is opened when there is none.
void VKReplayAfterClose(TraceConnection& c);
// The current connection: set when one of its windows is activated or its
// trace loaded; -1 for none remembers the one before.
void VKSetCurrent(TracerState& t, int slot);

}  // namespace pcv::tracer
