// A tracer over host files in a folder of the temporary directory, made
// once per fuzz run; each input gets a tracer state of its own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tools/tracer/testing/host_file_io.h"
#include "tools/tracer/trace_file.h"
#include "tools/tracer/tracer_state.h"

namespace pcv::fuzz {

struct TracerRig {
  TracerRig()
      : dir(std::filesystem::temp_directory_path() / ("pcvtracer-" + std::to_string(::getpid()))),
        io((std::filesystem::create_directories(dir / "c" / "traces"), dir)) {}
  ~TracerRig() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A new tracer, its listing window open so that every record is decoded.
  tracer::TracerState& fresh() {
    host = std::make_unique<tracer::testing::RecordingHost>();
    state = std::make_unique<tracer::TracerState>(io, *host);
    state->connections[0].hasListingWindow = true;
    return *state;
  }
  // Lets go of every file and window of the last input's tracer.
  void release() {
    for (auto& c : state->connections) tracer::VKReleaseConnection(c);
  }

  std::filesystem::path dir;
  tracer::testing::HostFileIo io;
  std::unique_ptr<tracer::testing::RecordingHost> host;
  std::unique_ptr<tracer::TracerState> state;
};

}  // namespace pcv::fuzz
