// The tracer's stream reassembly and record decode: the bytes are slices of
// a traced connection's two streams, each a header byte (top bit set: from
// the server; the low seven bits: one less than the slice's length) and the
// slice.  The trace is recorded, decoded into the listing, then replayed.
#include "fuzz/fuzz_pc.h"
#include "fuzz/tracer_rig.h"
#include "tools/tracer/stream_reassembly.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::TracerRig* rig = new fuzz::TracerRig();
  tracer::TracerState& t = rig->fresh();
  tracer::TraceConnection& c = t.connections[0];
  if (!tracer::VKStartTrace(c)) fuzz::Finding("a trace does not start");
  for (size_t i = 0; i < size;) {
    const bool fromServer = data[i] & 0x80;
    const size_t n = std::min<size_t>((data[i] & 0x7F) + 1u, size - i - 1);
    ++i;
    if (fromServer) tracer::VKFeedFromServer(c, data + i, static_cast<uint32_t>(n));
    else tracer::VKFeedFromClient(c, data + i, static_cast<uint32_t>(n));
    i += n;
  }
  tracer::VKEndTrace(c);
  const std::string path = c.path;
  rig->release();
  if (!path.empty()) tracer::VKReplayTrace(c, &path);
  rig->release();
  // The next input's trace takes the same name again.
  std::error_code ec;
  std::filesystem::remove(rig->io.HostPath(path), ec);
  return 0;
}
