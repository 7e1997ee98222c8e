// The direct link with the X server: no bytes are relayed; the server's
// window reports each client's connect, every slice of its traffic and its
// close, in shareable global blocks, through WM_COMMAND 4096 messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

constexpr uint16_t kServerCommandId = 4096;  // WM_COMMAND wParam both ways

// Tracer to server.
constexpr uint16_t kCmdStartTrace = 1000;
constexpr uint16_t kCmdStopTrace = 1001;
constexpr uint16_t kCmdReleaseClient = 1002;
constexpr uint16_t kCmdSuspend = 1004;
constexpr uint16_t kCmdResume = 1005;
// Server to tracer.
constexpr uint16_t kNotifyHello = 2000;
constexpr uint16_t kNotifyData = 2001;
constexpr uint16_t kNotifyGone = 2005;

// A data block: u16 n, u16 -, u16 client * 100 + kind, u16 -, n bytes, one
// byte, then '~'.
constexpr size_t kBlockHead = 8;
constexpr uint8_t kBlockMark = '~';
constexpr uint16_t kKindOpen = 10, kKindClosed = 11, kKindClientData = 12, kKindServerData = 13;
constexpr uint32_t kSliceMax = 511;

inline size_t ServerBlockSize(uint16_t n) { return kBlockHead + n + 2; }

void VKPostServerCommand(TracerState& t, uint16_t code, uint16_t argument);
// Start Listen in direct mode; false when there is no server to talk to.
bool VKStartLocalTrace(TracerState& t, bool serverPresent);
// Timer 112: the hello check.
void VKHelloCheck(TracerState& t);
void VKLocalStopTrace(TracerState& t);
void VKLocalSuspend(TracerState& t);
void VKLocalResume(TracerState& t);
int VKFindPairByClient(TracerState& t, uint16_t client);
void VKLocalClosePair(TraceConnection& c, bool endConnection, bool closeListing);
// The frame's handler of WM_COMMAND 4096, for codes other than 2001.
void VKServerNotify(TracerState& t, uint16_t code);
// One report (code 2001): the block's bytes, `size` of them as allocated.
// While a trace is replayed it is held (copied) for later.
void VKLocalDataBlock(TracerState& t, const uint8_t* block, size_t size);
// The reports held during replays, in order, once no replay runs.
void VKLocalReleaseHeld(TracerState& t);

}  // namespace pcv::tracer
