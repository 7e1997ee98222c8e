#include "tools/tracer/connection_slots.h"

#include "tools/tracer/trace_file.h"
#include "tools/tracer/tracer_errors.h"

namespace pcv::tracer {

int VKTakeFreeSlot(TracerState& t) {
  for (TraceConnection& c : t.connections)
    if (c.inUse && !c.hasConnectionWindow && !c.hasListingWindow) VKReleaseConnection(c);
  for (TraceConnection& c : t.connections)
    if (!c.inUse) return c.slot;
  return -1;
}

TraceConnection* VKStartConnection(TracerState& t, const std::function<void()>& refuse) {
  const int slot = VKTakeFreeSlot(t);
  if (slot < 0) {
    refuse();
    t.refusing = true;
    VKReportError(t, kErrMaxClients, kModProc, __LINE__);
    t.refusing = false;
    return nullptr;
  }
  TraceConnection& c = t.connections[slot];
  // Opens the trace file, writes its statistics record first and starts both streams.
  if (!VKStartTrace(c)) {
    VKReleaseConnection(c);
    refuse();
    return nullptr;
  }
  return &c;
}

void VKShowConnection(TraceConnection& c) {
  TracerState& t = *c.tracer;
  c.hasConnectionWindow = true;
  t.host.ConnectionWindow(c.slot, true);
  t.host.CountersChanged(c.slot);
  if (t.listingOnConnect) VKOpenLiveListing(c);
  t.host.ToolbarChanged();
}

void VKOpenLiveListing(TraceConnection& c) {
  c.SetOutput(true, c.print, true);
  c.hasListingWindow = true;
  c.listingLines.push_back("--trace records from this point on--");
  c.detailLines.clear();
}

void VKClosePair(TraceConnection& c, bool endConnection, bool closeListing) {
  TracerState& t = *c.tracer;
  const bool wasActive = c.active;
  if (endConnection && wasActive) {
    VKEndTrace(c);  // the end record; the file is opened again for reading
    if (c.hasConnectionWindow) {
      c.hasConnectionWindow = false;
      t.host.ConnectionWindow(c.slot, false);
    }
  }
  if (closeListing && c.hasListingWindow) {
    c.SetOutput(false, false, false);
    c.hasListingWindow = false;
    c.listingLines.clear();
    c.listingSelection = -1;
  }
  if ((endConnection && wasActive && closeListing) || (!wasActive && !c.hasListingWindow)) {
    if (t.current == c.slot) VKSetCurrent(t, -1);
    VKReleaseConnection(c);
  }
  t.host.ToolbarChanged();
}

void VKReplayAfterClose(TraceConnection& c) {
  c.tracer->host.YieldToTasks(10);
  if (!c.inUse) return;
  c.hasListingWindow = true;
  VKReplayTrace(c, nullptr);
}

void VKSetCurrent(TracerState& t, int slot) {
  if (slot < 0 && t.current >= 0) t.previous = t.current;
  t.current = slot;
  t.host.ToolbarChanged();
}

}  // namespace pcv::tracer
