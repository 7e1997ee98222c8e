#include "tools/tracer/stream_reassembly.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "tools/tracer/record_processing.h"
#include "tools/tracer/tracer_bytes.h"
#include "tools/tracer/tracer_errors.h"

namespace pcv::tracer {
namespace {

constexpr uint64_t Pad4(uint64_t x) {
  return (x + 3) & ~uint64_t{3};
}

uint16_t Field16(const TraceConnection& c, const StreamBuffer& s, uint32_t off) {
  return Read16(s.data() + off, c.lsb());
}
uint32_t Field32(const TraceConnection& c, const StreamBuffer& s, uint32_t off) {
  return Read32(s.data() + off, c.lsb());
}

// Runs the continuation.  A message that was gathered cut leaves the rest of
// its bytes to be passed over once its processor has run.
void RunStep(TraceConnection& c, StreamBuffer& s) {
  uint32_t remainder = s.cutRemainder;
  s.cutRemainder = 0;
  StreamStep step = s.continuation;
  step(c, s);
  s.skipping += remainder;
}

}  // namespace

bool VKStreamGrow(TraceConnection& c, StreamBuffer& s, uint32_t n) {
  if (s.buffer.size() >= n) return true;
  try {
    s.buffer.resize(n, 0);
  } catch (const std::bad_alloc&) {
    s.failed = true;
    VKReportError(*c.tracer, kErrNoMemory, kModMisc, __LINE__);
    return false;
  }
  return true;
}

void VKStreamExpect(TraceConnection& c, StreamBuffer& s, uint64_t n, StreamStep step) {
  uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(n, kMaxCutMessage));
  if (n > kMaxCutMessage) {
    VKDebugPrint(*c.tracer, "pair %d: message of %llu bytes kept as its first %u\n", c.slot,
                 static_cast<unsigned long long>(n), want);
    s.cutRemainder = static_cast<uint32_t>(std::min<uint64_t>(n - want, UINT32_MAX));
  }
  if (!VKStreamGrow(c, s, want)) return;
  s.expected = want;
  s.continuation = step;
  if (s.filled == s.expected) RunStep(c, s);
}

void VKStreamFeed(TraceConnection& c, StreamBuffer& s, const uint8_t* bytes, uint32_t count) {
  while (count > 0 && !s.failed) {
    if (s.skipping > 0) {
      uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(s.skipping, count));
      s.skipping -= take;
      bytes += take;
      count -= take;
      continue;
    }
    if (s.continuation == nullptr || s.filled >= s.expected) return;
    uint32_t take = std::min(s.expected - s.filled, count);
    std::memcpy(s.buffer.data() + s.filled, bytes, take);
    s.filled += take;
    bytes += take;
    count -= take;
    if (s.filled == s.expected) RunStep(c, s);
  }
}

void VKStreamReset(StreamBuffer& s) {
  // Only the gathered bytes can be non-zero: the rest of the block stays zeroed.
  if (s.filled > 0) std::memset(s.buffer.data(), 0, s.filled);
  s.expected = 0;
  s.filled = 0;
  s.continuation = nullptr;
}

void VKStreamStart(TraceConnection& c) {
  for (StreamBuffer* s : {&c.fromServer, &c.fromClient}) {
    VKStreamReset(*s);
    s->cutRemainder = 0;
    s->skipping = 0;
    s->failed = false;
  }
  VKStreamExpect(c, c.fromServer, 8, _VKServerFirst);
  VKStreamExpect(c, c.fromClient, 12, _VKClientFirst);
}

// Client stream.  Bytes 6-7 and 8-9 of the set-up are the authorization name
// and data lengths.
void _VKClientFirst(TraceConnection& c, StreamBuffer& s) {
  if (s.buffer[0] == 'l') c.byteOrder = 1;
  uint16_t n = Field16(c, s, 6);
  uint16_t d = Field16(c, s, 8);
  VKStreamExpect(c, s, 12 + Pad4(n) + Pad4(d), _VKClientFirstFinal);
}

void _VKClientFirstFinal(TraceConnection& c, StreamBuffer& s) {
  VKSetupRecord(c, s, kRecClientSetup);
  VKStreamExpect(c, s, 4, _VKRequestHead);
}

void _VKRequestHead(TraceConnection& c, StreamBuffer& s) {
  uint16_t len = Field16(c, s, 2);
  if (len == 0) {
    // BIG-REQUESTS: a zero length is followed by the 32-bit length at 4-7.
    VKStreamExpect(c, s, 8, _VKBigRequestHead);
  } else if (len == 1) {
    _VKRequestFinal(c, s);
  } else {
    VKStreamExpect(c, s, 4 * uint64_t{len}, _VKRequestFinal);
  }
}

void _VKBigRequestHead(TraceConnection& c, StreamBuffer& s) {
  uint64_t len = Field32(c, s, 4);
  VKStreamExpect(c, s, std::max<uint64_t>(8, 4 * len), _VKRequestFinal);
}

void _VKRequestFinal(TraceConnection& c, StreamBuffer& s) {
  VKRequestRecord(c, s);
  VKStreamExpect(c, s, 4, _VKRequestHead);
}

// Server stream.
void _VKServerFirst(TraceConnection& c, StreamBuffer& s) {
  VKStreamExpect(c, s, 8 + 4 * uint64_t{Field16(c, s, 6)}, _VKServerFirstFinal);
}

void _VKServerFirstFinal(TraceConnection& c, StreamBuffer& s) {
  VKSetupRecord(c, s, kRecServerSetup);
  VKStreamExpect(c, s, 32, _VKReplyHead);
}

constexpr uint8_t kGenericEvent = 35;

void _VKReplyHead(TraceConnection& c, StreamBuffer& s) {
  uint8_t code = s.buffer[0];
  if (code == 1) {
    VKStreamExpect(c, s, 32 + 4 * uint64_t{Field32(c, s, 4)}, _VKReplyFinal);
    return;
  }
  if ((code & 0x7F) == kGenericEvent) {
    // GenericEvent carries 4 x (32-bit at 4) bytes after its 32.
    VKStreamExpect(c, s, 32 + 4 * uint64_t{Field32(c, s, 4)}, _VKGenericEventFinal);
    return;
  }
  if (code == 0) {
    VKErrorRecord(c, s);
  } else {
    VKEventRecord(c, s);
  }
  VKStreamExpect(c, s, 32, _VKReplyHead);
}

void _VKReplyFinal(TraceConnection& c, StreamBuffer& s) {
  VKReplyRecord(c, s);
  VKStreamExpect(c, s, 32, _VKReplyHead);
}

void _VKGenericEventFinal(TraceConnection& c, StreamBuffer& s) {
  VKEventRecord(c, s);
  VKStreamExpect(c, s, 32, _VKReplyHead);
}

}  // namespace pcv::tracer
