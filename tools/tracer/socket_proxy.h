// The socket proxy: the tracer listens as an X display on TCP 6000 +
// client-port and, for each client, connects to the real X server (TCP
// 6000 + server-port, or this PC's local socket "/tmp/.X11-unix/X<n>"),
// relaying both ways through 512-byte buffers on a zero-timeout select
// polled from a timer.  All calls go through the socket client library.
#pragma once

#include <string>

#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

// Start Listen in socket mode: the socket library (once), both hosts
// resolved, the parameters box, the listen socket.  False when it failed
// (its box was shown).
bool VKCreateListenSocket(TracerState& t);
// One poll (timer 111); true when anything happened.
bool VKPollSockets(TracerState& t);
// Accepts a client and opens its way to the server.
void VKAcceptConnection(TracerState& t);
// Closes a connection (its sockets first when it ends) as VKClosePair does.
void VKProxyClosePair(TraceConnection& c, bool endConnection, bool closeListing);
// Stop Listen: every connection ends, the listen socket closes.
void VKCloseListenSocket(TracerState& t);
// Program end: the socket library stops when it was started.
void VKStopSockets(TracerState& t);

// The network parameters box's text.
std::string VKNetworkParametersText(const TracerState& t);

// The select masks for the slots' state (poll step 1); headless.
void VKBuildMasks(TracerState& t);

constexpr int kXPortBase = 6000;

}  // namespace pcv::tracer
