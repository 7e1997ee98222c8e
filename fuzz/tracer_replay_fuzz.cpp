// Trace-file replay: the bytes as a trace file, replayed into the listing
// (every record decoded) and printed.
#include "fuzz/fuzz_pc.h"
#include "fuzz/tracer_rig.h"
#include "testsupport/temp_pc.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::TracerRig* rig = new fuzz::TracerRig();
  const std::string name = "c:\\traces\\fuzz_01.trc";
  testing::WriteHostFile(rig->io.HostPath(name), std::string(fuzz::Text(data, size)));
  tracer::TracerState& t = rig->fresh();
  tracer::TraceConnection& c = t.connections[0];
  if (tracer::VKReplayTrace(c, &name)) tracer::VKPrintTrace(c, "c:\\traces\\fuzz_01.prt");
  rig->release();
  return 0;
}
