// Real x11-utils clients on the host, traced by ZEBTRACE on the PC however
// their traffic reaches it (through its proxy, or reported by the X server
// over the direct link): each client's output is what it prints against the
// Xvfb directly, and its trace file's records agree with tshark's dissection
// of the same connection captured on the loopback.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "testsupport/host_peer.h"
#include "tools/tracer/testing/host_file_io.h"
#include "tools/tracer/testing/mdi_children.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/testing/tshark_check.h"
#include "tools/tracer/testing/x11_relay.h"
#include "tools/tracer/trace_format.h"

namespace pcv::tracer::testing {

inline void Pump(int times) {
  using namespace win16;
  for (int i = 0; i < times; ++i) {
    Yield();
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
}

// Lets the PC run (real time) until `done`, at most `seconds`.
inline bool PumpUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Pump(1);
    ::usleep(2000);
  }
  return true;
}

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The output less the lines that name the display.
inline std::string WithoutDisplayName(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line))
    if (line.find("name of display") == std::string::npos) out += line + "\n";
  return out;
}

// The TCP payload bytes of one captured connection towards `port`, or from it.
inline long PayloadBytes(const std::string& pcap, int stream, uint16_t port, bool towards) {
  const std::string out = RunCapture(
      "tshark -r " + pcap + " -Y 'tcp.stream==" + std::to_string(stream) + " && tcp." +
      (towards ? "dstport" : "srcport") + "==" + std::to_string(port) +
      "' -T fields -e tcp.len 2>/dev/null");
  std::istringstream in(out);
  long total = 0, n = 0;
  while (in >> n) total += n;
  return total;
}

// The host programs a run needs; the first one missing, or "".
inline std::string MissingRealClientTool() {
  for (const char* tool : {"Xvfb", "tshark", "dumpcap", "socat", "xdpyinfo", "xlsfonts", "xprop",
                           "xwininfo", "xev", "xdotool", "timeout"})
    if (FindProgram(tool).empty()) return tool;
  return "";
}

// The clients, one after the other, each in its own trace slot; a fifth
// comes while the first four are kept in their listings.
class RealClientsRun {
 public:
  struct Client {
    std::string command;  // run by sh with DISPLAY set
    bool sameOutput;      // prints the same as against the Xvfb directly
  };

  // `port`: the TCP port the clients reach (6000 + `display`); `xvfb`: the
  // display number of the Xvfb behind it.
  RealClientsRun(std::filesystem::path out, int display, int xvfb)
      : out_(std::move(out)),
        port_(static_cast<uint16_t>(6000 + display)),
        viaPc_("DISPLAY=127.0.0.1:" + std::to_string(display) + " "),
        direct_("DISPLAY=:" + std::to_string(xvfb) + " "),
        pcap_((out_ / "cap.pcapng").string()) {
    std::filesystem::create_directories(out_);
  }

  // Starts the loopback capture of the port, before any client runs.
  void StartCapture() {
    capture_ = std::make_unique<pcv::testing::HostProcess>(std::vector<std::string>{
        "dumpcap", "-q", "-i", "lo", "-f", "tcp port " + std::to_string(port_), "-w", pcap_});
    for (int i = 0; i < 500 && !(std::filesystem::exists(pcap_) && std::filesystem::file_size(pcap_) > 0); ++i)
      ::usleep(10000);
    ::usleep(300000);  // dumpcap's filter is in place
  }
  void StopCapture() {
    ::usleep(500000);
    capture_.reset();
  }

  // In a PC task, with ZEBTRACE's `frame` listening: runs the clients and
  // keeps each one's trace file, read by `readPcFile` once the tracer has
  // ended it.  The fifth client is refused a trace ("Maximum Clients
  // Exceeded"); with `fifthServed` the X server goes on serving it, else
  // it is disconnected.
  void RunClients(win16::HWND frame, bool fifthServed,
                  const std::function<std::string(const std::string&)>& readPcFile) {
    using pcv::testing::HostProcess;
    fifthServed_ = fifthServed;
    traced_.assign(clients_.size(), {});
    stream_.assign(clients_.size(), 0);
    int connections = 0;
    for (size_t i = 0; i < clients_.size(); ++i) {
      if (i == 4) {
        // Four traces kept in their listings: a fifth client is refused.
        // Once a listing closes, its slot is free again.
        const size_t boxes = pcv::user::MessageBoxLog().size();
        const std::string file = (out_ / "fifth").string();
        HostProcess fifth({"sh", "-c", viaPc_ + "xdpyinfo >" + file + " 2>&1"});
        EXPECT_TRUE(PumpUntil([&] { return fifth.finished(); }, 30));
        if (fifthServed) {
          EXPECT_EQ(fifth.status(), 0) << Slurp(file);
        } else {
          EXPECT_NE(fifth.status(), 0);
        }
        const auto& log = pcv::user::MessageBoxLog();
        for (size_t b = boxes; b < log.size(); ++b)
          fifthRefused_ |= log[b].text.find("Maximum Clients Exceeded") != std::string::npos;
        ++connections;
        for (win16::HWND w : MdiChildren(frame, "mdi_listing")) win16::SendMessage(w, win16::WM_CLOSE, 0, 0);
      }
      const std::string file = (out_ / ("traced" + std::to_string(i))).string();
      HostProcess client({"sh", "-c", viaPc_ + clients_[i].command + " >" + file + " 2>&1"});
      stream_[i] = connections++;
      if (clients_[i].command.find("xev") != std::string::npos) {
        // Moves the pointer until xev reports it, then ends xev.
        int x = 10;
        EXPECT_TRUE(PumpUntil(
            [&] {
              x = 130 - x;
              HostProcess({"sh", "-c", direct_ + "xdotool mousemove " + std::to_string(x) + " 50"}).wait();
              PumpUntil([] { return false; }, 1);
              return Slurp(file).find("MotionNotify") != std::string::npos;
            },
            30));
        client.stop();
      }
      EXPECT_TRUE(PumpUntil([&] { return client.finished(); }, 120)) << clients_[i].command;
      // The tracer sees the end and replays the trace.
      const std::string trc = "C:\\TRACES\\TRACE_0" + std::to_string(i + 1) + ".TRC";
      EXPECT_TRUE(PumpUntil(
          [&] {
            const auto recs = ParseTraceFile(readPcFile(trc));
            return !recs.empty() && recs.back().type == kRecEnd;
          },
          20))
          << clients_[i].command << ": " << Slurp(file);
      traced_[i] = readPcFile(trc);
    }
  }

  // After the PC has run and the capture has stopped.
  void Check() {
    using pcv::testing::HostProcess;
    EXPECT_TRUE(fifthRefused_);
    if (fifthServed_) {
      // Served untraced, it prints what it prints directly.
      const std::string file = (out_ / "direct-fifth").string();
      HostProcess({"sh", "-c", direct_ + "xdpyinfo >" + file + " 2>&1"}).wait();
      EXPECT_EQ(WithoutDisplayName(Slurp(out_ / "fifth")), WithoutDisplayName(Slurp(file)));
    }
    HostFileIo io;
    RecordingHost host;
    TracerState tables(io, host);
    for (size_t i = 0; i < clients_.size(); ++i) {
      SCOPED_TRACE(clients_[i].command);
      if (clients_[i].sameOutput) {
        const std::string file = (out_ / ("direct" + std::to_string(i))).string();
        HostProcess({"sh", "-c", direct_ + clients_[i].command + " >" + file + " 2>&1"}).wait();
        const std::string got = Slurp(out_ / ("traced" + std::to_string(i)));
        EXPECT_FALSE(got.empty());
        EXPECT_EQ(WithoutDisplayName(got), WithoutDisplayName(Slurp(file)));
      }
      const Dissected d = Dissect(pcap_, port_, "tcp.stream==" + std::to_string(stream_[i]));
      ASSERT_FALSE(d.requestOpcodes.empty()) << "tshark decoded nothing";
      const auto recs = ParseTraceFile(traced_[i]);
      ASSERT_GE(recs.size(), 4u);
      EXPECT_EQ(recs[1].type, kRecClientSetup);
      EXPECT_EQ(recs[2].type, kRecServerSetup);
      const RecordKinds k = KindsOf(recs, tables);
      ExpectRecordsMatch(k, d, tables);
      if (clients_[i].command.find("xev") != std::string::npos) {
        EXPECT_NE(std::find(k.events.begin(), k.events.end(), 6), k.events.end()) << "MotionNotify";
      }
      // The statistics record counts what went each way.
      alignas(4) TraceFileStatistics st;
      std::memcpy(&st, recs[0].payload.data(), sizeof st);
      EXPECT_EQ(+st.num_requests, static_cast<int32_t>(k.requests.size()));
      EXPECT_EQ(+st.server_bytes_written, PayloadBytes(pcap_, stream_[i], port_, true));
      EXPECT_EQ(+st.client_bytes_written, PayloadBytes(pcap_, stream_[i], port_, false));
    }
  }

 private:
  const std::vector<Client> clients_ = {
      {"xdpyinfo", true},
      {"xprop -root", true},
      {"xwininfo -root -tree", true},
      {"xlsfonts", true},
      // Pointer motion on the root, made on the Xvfb directly meanwhile.
      {"exec xev -root -event mouse", false},
  };
  std::filesystem::path out_;
  uint16_t port_;
  std::string viaPc_, direct_, pcap_;
  std::unique_ptr<pcv::testing::HostProcess> capture_;
  std::vector<std::string> traced_;
  std::vector<int> stream_;
  bool fifthRefused_ = false;
  bool fifthServed_ = false;
};

}  // namespace pcv::tracer::testing
