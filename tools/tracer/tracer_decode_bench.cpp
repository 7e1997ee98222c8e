// Decode throughput: one recorded set of X11 sessions (x11perf and x11-utils
// clients against Xvfb, a few MB in all), decoded into text lines by the
// tracer's printed trace and by `tshark -V` on a pcap of the same bytes.
// Prints MB/s for each and, last, ratio=R (ours / tshark's).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/tracer/stream_reassembly.h"
#include "tools/tracer/testing/host_file_io.h"
#include "tools/tracer/testing/x11_relay.h"
#include "tools/tracer/trace_file.h"

using namespace pcv::tracer;
using namespace pcv::tracer::testing;
using Clock = std::chrono::steady_clock;

namespace {

class QuietHost : public TracerHost {
 public:
  int MessageBox(std::string_view text, std::string_view, unsigned) override {
    if (text.rfind("Trace saved", 0) != 0)
      std::fprintf(stderr, "box: %.*s\n", int(text.size()), text.data());
    return 1;
  }
};

struct Session {
  std::string trace, pcap;
  size_t bytes = 0;
};

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main() {
  for (const char* tool : {"Xvfb", "tshark", "x11perf", "xlsfonts", "xwininfo"}) {
    if (FindProgram(tool).empty()) {
      std::fprintf(stderr, "%s is not installed (scripts/debian-packages.txt)\n", tool);
      return 1;
    }
  }
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              (std::string("tracer-bench-").append(std::to_string(::getpid())));
  std::filesystem::create_directories(dir);
  HostFileIo io(dir);
  QuietHost host;
  TracerState tracer(io, host);
  tracer.settings.traceDirectory = (dir / "traces").string();
  std::filesystem::create_directories(dir / "traces");

  Xvfb xvfb;
  Relay relay;
  if (!xvfb.Start() || !relay.Listen()) {
    std::fprintf(stderr, "Xvfb or the relay did not start\n");
    return 1;
  }
  std::string perf = FindProgram("x11perf");
  const size_t kPerSession = 700 * 1024;
  std::vector<std::vector<std::string>> clients = {
      {perf,       "-repeat", "1",            "-time", "1", "-seg10"},
      {perf,       "-repeat",        "1",                      "-time", "1", "-ftext"},
      {perf,"-repeat","1","-time", "1", "-rect10"},
      {perf,  "-repeat",           "1",                      "-time", "1", "-prop"},
      {perf,       "-repeat",                "1",                                                "-time", "1", "-getimage10"},
      {perf,          "-repeat",                "1",                    "-time", "1", "-dot"},
      {FindProgram("xlsfonts"),   "-l"        },
      {FindProgram("xwininfo"),       "-root", "-tree"},
  };
  std::vector<Session> sessions;
  for (size_t i = 0; i < clients.size(); ++i) {
    TraceConnection& c = tracer.connections[0];
    VKReleaseConnection(c);
    if (!VKStartTrace(c)) return 1;
    Session s;
    s.pcap = (dir / std::string("s").append(std::to_string(i)).append(".pcap")).string();
    {
      PcapWriter w(s.pcap, relay.Port());
      relay.RunClient(
          clients[i], xvfb.SocketPath(),
          [&](const Chunk& k) {
            if (s.bytes >= kPerSession) return;  // both decoders get the same bytes
            w.Data(k.fromClient, k.bytes);
            s.bytes += k.bytes.size();
            uint32_t n = static_cast<uint32_t>(k.bytes.size());
            k.fromClient ? VKFeedFromClient(c, k.bytes.data(), n)
                         : VKFeedFromServer(c, k.bytes.data(), n);
          },
          60, kPerSession);
    }
    VKEndTrace(c);
    s.trace = c.path;
    VKReleaseConnection(c);
    sessions.push_back(s);
  }
  size_t total = 0;
  for (auto& s : sessions) total += s.bytes;
  std::printf("session: %zu connections, %.2f MB of X11 traffic\n", sessions.size(), total / 1e6);

  // Ours: the printed trace of every session, best of three.
  // Rated on the bytes the trace files hold: extension requests and replies
  // that match no request are left out of them, and are no work for ours.
  double best = 1e9;
  size_t printed = 0, held = 0;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    printed = 0;
    held = 0;
    for (auto& s : sessions) {
      TraceConnection& c = tracer.connections[0];
      VKReleaseConnection(c);
      if (!VKTraceOpen(c, &s.trace, kTraceRead)) return 1;
      std::string out = (dir / "out.prt").string();
      VKPrintTrace(c, out);
      printed += std::filesystem::file_size(out);
      held += static_cast<size_t>(c.stats.logfile_bytes_written);
    }
    best = std::min(best, Seconds(t0, Clock::now()));
  }
  double ours = held / 1e6 / best;
  std::printf("tracer: %.3f s for %.2f MB held in the traces, %.1f MB of text, %.2f MB/s\n", best,
              held / 1e6, printed / 1e6, ours);

  // tshark -V over the same bytes, best of two.
  double bestShark = 1e9;
  for (int round = 0; round < 2; ++round) {
    auto t0 = Clock::now();
    for (auto& s : sessions) {
      std::string cmd = "tshark -r " + s.pcap +
                        std::string(" -d tcp.port==").append(std::to_string(relay.Port())) +
                        ",x11 -V > /dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "tshark failed\n");
        return 1;
      }
    }
    bestShark = std::min(bestShark, Seconds(t0, Clock::now()));
  }
  double shark = total / 1e6 / bestShark;
  std::printf("tshark -V: %.3f s, %.2f MB/s\n", bestShark, shark);
  std::filesystem::remove_all(dir);
  std::printf("ratio=%.2f\n", ours / shark);
  return 0;
}
