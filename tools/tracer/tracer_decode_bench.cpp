// Decode throughput over one recorded set of X11 sessions (x11perf tests run
// whole, xlsfonts and xwininfo, against Xvfb through a relay).  Ours: the
// whole path the tracer runs, from each session's wire chunks (reassembly,
// records into the trace file, request/reply pairing) to the decoded text
// of its printed trace written to a file.  Theirs: one tshark process over
// all the sessions merged into one capture, its text written to a file, once
// with -O x11 (X11 detail only, the closest to our output) and once with -V.
// Prints the bytes and records each side handled and, last, ratio=R with
// R = ours MB/s / tshark -O x11 MB/s, both over the same wire bytes.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
  std::string name;
  std::vector<Chunk> chunks;
  size_t bytes = 0;
};

double Seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Lines of tshark's text that open one X11 message (request, reply, event
// or error) in its detail tree.
size_t CountTsharkMessages(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos) continue;
    std::string_view v(line.c_str() + i);
    n += v.rfind("opcode: ", 0) == 0 || v.rfind("event code: ", 0) == 0 ||
         v.rfind("reply: ", 0) == 0 || v.rfind("error code: ", 0) == 0;
  }
  return n;
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  for (const char* tool : {"Xvfb", "tshark", "x11perf", "xlsfonts", "xwininfo"}) {
    if (FindProgram(tool).empty()) {
      std::fprintf(stderr, "%s is not installed (scripts/debian-packages.txt)\n", tool);
      return 1;
    }
  }
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              (std::string("tracer-bench-").append(std::to_string(::getpid())));
  std::filesystem::create_directories(dir / "traces");
  HostFileIo io(dir);
  QuietHost host;
  TracerState tracer(io, host);
  tracer.settings.traceDirectory = (dir / "traces").string();

  Xvfb xvfb;
  Relay relay;
  if (!xvfb.Start() || !relay.Listen()) {
    std::fprintf(stderr, "Xvfb or the relay did not start\n");
    return 1;
  }
  // Fewer, longer sessions, each run to its end: a test's name is what its
  // traffic holds.
  const std::string perf = FindProgram("x11perf");
  const std::vector<std::vector<std::string>> clients = {
      {perf, "-repeat", "1", "-time", "1", "-getimage10"},
      {perf, "-repeat", "1", "-time", "1", "-prop"},
      {perf, "-repeat", "1", "-time", "1", "-pointer"},
      {perf, "-repeat", "1", "-time", "1", "-atom"},
      {FindProgram("xlsfonts"), "-l"},
      {FindProgram("xwininfo"), "-root", "-tree"},
  };
  std::vector<Session> sessions;
  size_t total = 0;
  for (const auto& argv : clients) {
    Session s;
    s.name = std::filesystem::path(argv[0]).filename().string() + " " + argv.back();
    if (!relay.RunClient(
            argv, xvfb.SocketPath(),
            [&](const Chunk& k) {
              s.chunks.push_back(k);
              s.bytes += k.bytes.size();
            },
            300)) {
      std::fprintf(stderr, "%s did not run to its end\n", s.name.c_str());
      return 1;
    }
    std::printf("session %-22s %8.2f MB in %zu chunks\n", s.name.c_str(), s.bytes / 1e6,
                s.chunks.size());
    total += s.bytes;
    sessions.push_back(std::move(s));
  }

  // Theirs get the same bytes: one capture of every session, one connection each.
  const std::string merged = (dir / "all.pcap").string();
  for (size_t i = 0; i < sessions.size(); ++i) {
    PcapWriter w(merged, relay.Port(), static_cast<uint16_t>(45000 + i), i > 0);
    for (const Chunk& k : sessions[i].chunks) w.Data(k.fromClient, k.bytes);
  }

  // Ours, best of three.
  double best = 1e9;
  size_t printed = 0, records = 0;
  const std::string out = (dir / "out.prt").string();
  for (int round = 0; round < 3; ++round) {
    printed = records = 0;
    const auto t0 = Clock::now();
    for (const Session& s : sessions) {
      TraceConnection& c = tracer.connections[0];
      VKReleaseConnection(c);
      if (!VKStartTrace(c)) return 1;
      for (const Chunk& k : s.chunks) {
        const uint32_t n = static_cast<uint32_t>(k.bytes.size());
        k.fromClient ? VKFeedFromClient(c, k.bytes.data(), n) : VKFeedFromServer(c, k.bytes.data(), n);
      }
      if (!VKEndTrace(c) || !VKPrintTrace(c, out)) return 1;
      printed += std::filesystem::file_size(out);
      records += static_cast<size_t>(c.stats.num_records);
    }
    best = std::min(best, Seconds(t0, Clock::now()));
  }
  VKReleaseConnection(tracer.connections[0]);
  const double ours = total / 1e6 / best;
  std::printf("tracer:        %.3f s, %.2f MB of X11 bytes, %zu trace records, %.1f MB of text, %.2f MB/s\n",
              best, total / 1e6, records, printed / 1e6, ours);

  // tshark, one process over the merged capture, best of two per mode.
  double rates[2] = {0, 0};
  const char* modes[2] = {"-O x11", "-V"};
  for (int m = 0; m < 2; ++m) {
    const std::string text = (dir / "tshark.txt").string();
    const std::string cmd = std::string("tshark -r ") + merged + " -d tcp.port==" +
                            std::to_string(relay.Port()) + ",x11 " + modes[m] + " > " + text +
                            " 2>/dev/null";
    double bestShark = 1e9;
    for (int round = 0; round < 2; ++round) {
      const auto t0 = Clock::now();
      if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "tshark failed: %s\n", cmd.c_str());
        return 1;
      }
      bestShark = std::min(bestShark, Seconds(t0, Clock::now()));
    }
    rates[m] = total / 1e6 / bestShark;
    std::printf("tshark %-6s: %.3f s, %.2f MB of X11 bytes, %zu X11 messages, %.1f MB of text, %.2f MB/s\n",
                modes[m], bestShark, total / 1e6, CountTsharkMessages(text),
                std::filesystem::file_size(text) / 1e6, rates[m]);
  }
  std::filesystem::remove_all(dir);
  std::printf("ratio=%.2f\n", ours / rates[0]);
  return 0;
}
