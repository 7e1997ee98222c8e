// The direct link's data blocks from the X server: the input is a run of
// blocks, each a 16-bit little-endian size and that many bytes, handed to
// the tracer as a block of that size (its head, count, client and kind,
// and the slice are the block's own word).  Connections open, carry data
// and close as the blocks say; every record is decoded into a listing.
#include <filesystem>

#include "fuzz/fuzz_pc.h"
#include "fuzz/tracer_rig.h"
#include "tools/tracer/direct_link.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::TracerRig* rig = new fuzz::TracerRig();
  tracer::TracerState& t = rig->fresh();
  t.listenStarted = t.listenActive = true;
  t.listingOnConnect = true;
  for (size_t i = 0; i + 2 <= size;) {
    const size_t n = std::min<size_t>(data[i] | (data[i + 1] << 8), size - i - 2);
    i += 2;
    tracer::VKLocalDataBlock(t, data + i, n);
    i += n;
  }
  rig->release();
  // The next input numbers its traces from the start again.
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(rig->dir / "c" / "traces", ec))
    std::filesystem::remove(f.path(), ec);
  return 0;
}
