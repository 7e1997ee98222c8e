#include "tools/tracer/direct_link.h"

#include <algorithm>
#include <cstdio>

#include "tools/tracer/connection_slots.h"
#include "tools/tracer/stream_reassembly.h"
#include "tools/tracer/trace_file.h"
#include "tools/tracer/tracer_errors.h"

namespace pcv::tracer {
namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void ClientOpen(TracerState& t, uint16_t client) {
  if (t.refusing) {
    VKPostServerCommand(t, kCmdReleaseClient, client);
    return;
  }
  TraceConnection* c =
      VKStartConnection(t, [&] { VKPostServerCommand(t, kCmdReleaseClient, client); });
  if (!c) return;
  c->serverClient = client;
  VKShowConnection(*c);
}

void ClientClosed(TracerState& t, uint16_t client) {
  const int slot = VKFindPairByClient(t, client);
  if (slot < 0) return;
  TraceConnection& c = t.connections[slot];
  VKLocalClosePair(c, true, false);
  VKReplayAfterClose(c);
}

void ClientData(TracerState& t, uint16_t client, bool fromClient, const uint8_t* data,
                uint32_t n) {
  const int slot = VKFindPairByClient(t, client);
  if (slot < 0) return;
  TraceConnection& c = t.connections[slot];
  // The feeds count the bytes into server_bytes_written / client_bytes_written.
  for (uint32_t done = 0; done < n && c.active;) {
    const uint32_t slice = std::min(kSliceMax, n - done);
    if (fromClient)
      VKFeedFromClient(c, data + done, slice);
    else
      VKFeedFromServer(c, data + done, slice);
    done += slice;
  }
  t.host.CountersChanged(slot);
}

}  // namespace

void VKPostServerCommand(TracerState& t, uint16_t code, uint16_t argument) {
  if (t.waitingForServer) return;
  if (t.host.PostServerCommand(code, argument) != TracerHost::PostResult::kNoServer) return;
  VKDebugPrint(t, "Can't find the server!\n");
  t.waitingForServer = true;
  const bool found = t.host.WaitForServer();
  t.waitingForServer = false;
  if (!found || t.host.PostServerCommand(code, argument) == TracerHost::PostResult::kNoServer)
    VKReportError(t, kErrNoXServer, kModProc, __LINE__);
}

bool VKStartLocalTrace(TracerState& t, bool serverPresent) {
  if (!serverPresent) {
    t.host.MessageBox(
        "Unable to find the PCVosta X Server running.\r\nPlease start PCVosta then \"Start "
        "Listen\"",
        "ZEBTrace - Start Listen", kMbOk | kMbIconStop);
    return false;
  }
  t.serverHello = false;
  VKPostServerCommand(t, kCmdStartTrace, 0);
  char text[300];
  std::snprintf(text, sizeof text, "Talking directly to local X Server\r\nFile directory: %.200s",
                t.settings.traceDirectory.c_str());
  t.host.MessageBox(text, "ZEBtrace - Network Parameters", kMbOk | kMbIconInformation);
  return true;
}

void VKHelloCheck(TracerState& t) {
  if (!t.serverHello)
    t.host.MessageBox("Server not responding - is it version 1.02 or later?",
                      "ZEBTrace - Find Traceable Server", kMbOk | kMbIconStop);
}

void VKLocalStopTrace(TracerState& t) {
  VKPostServerCommand(t, kCmdStopTrace, 0);
  for (TraceConnection& c : t.connections)
    if (c.inUse && c.active) VKLocalClosePair(c, true, false);
}

void VKLocalSuspend(TracerState& t) { VKPostServerCommand(t, kCmdSuspend, 0); }
void VKLocalResume(TracerState& t) { VKPostServerCommand(t, kCmdResume, 0); }

int VKFindPairByClient(TracerState& t, uint16_t client) {
  for (const TraceConnection& c : t.connections)
    if (c.inUse && c.active && c.serverClient == client) return c.slot;
  return -1;
}

void VKLocalClosePair(TraceConnection& c, bool endConnection, bool closeListing) {
  if (endConnection && c.active) VKPostServerCommand(*c.tracer, kCmdReleaseClient, c.serverClient);
  VKClosePair(c, endConnection, closeListing);
}

void VKServerNotify(TracerState& t, uint16_t code) {
  if (code == kNotifyHello) t.serverHello = true;
  if (code == kNotifyGone) t.serverHello = false;
}

namespace {

void HandleBlock(TracerState& t, const uint8_t* block, size_t size) {
  uint32_t n = Le16(block);
  const uint16_t code = Le16(block + 4);
  // The count is the server's word: never read past the block it sent.
  if (n > size - kBlockHead) {
    VKDebugPrint(t, "data block shorter than its count!\n");
    n = static_cast<uint32_t>(size - kBlockHead);
  }
  if (kBlockHead + n + 1 >= size || block[kBlockHead + n + 1] != kBlockMark)
    VKDebugPrint(t, "didn't find the magic number!\n");
  const uint16_t client = code / 100;
  switch (code % 100) {
    case kKindOpen: ClientOpen(t, client); break;
    case kKindClosed: ClientClosed(t, client); break;
    case kKindClientData: ClientData(t, client, true, block + kBlockHead, n); break;
    case kKindServerData: ClientData(t, client, false, block + kBlockHead, n); break;
    default: break;
  }
}

}  // namespace

void VKLocalDataBlock(TracerState& t, const uint8_t* block, size_t size) {
  if (!block || size < kBlockHead) return;
  if (t.replaying || !t.heldBlocks.empty()) {
    t.heldBlocks.emplace_back(block, block + size);
    VKLocalReleaseHeld(t);
    return;
  }
  HandleBlock(t, block, size);
}

void VKLocalReleaseHeld(TracerState& t) {
  // A replay that a held report starts (a client's close) holds what comes
  // meanwhile behind the rest: this loop goes on with it afterwards.
  if (t.releasingHeld) return;
  t.releasingHeld = true;
  while (!t.replaying && !t.heldBlocks.empty()) {
    const std::vector<uint8_t> b = std::move(t.heldBlocks.front());
    t.heldBlocks.pop_front();
    HandleBlock(t, b.data(), b.size());
  }
  t.releasingHeld = false;
}

}  // namespace pcv::tracer
