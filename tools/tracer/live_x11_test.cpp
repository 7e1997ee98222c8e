// Real traffic: x11-utils clients run through a relay to Xvfb; the tracer
// records every byte, and tshark's X11 dissector decodes the same bytes
// from a pcap for comparison.
#include <cstdio>
#include <deque>
#include <cstring>
#include <regex>
#include <sstream>

#include "tools/tracer/decode_tables.h"
#include "tools/tracer/stream_reassembly.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/testing/x11_relay.h"
#include "tools/tracer/trace_file.h"

namespace pcv::tracer {
namespace {

using namespace testing;

// What tshark saw on one connection, in stream order per direction.
struct Dissected {
  std::vector<int> requestOpcodes;              // every request, in sequence order from 1
  std::vector<std::string> requestNames;        // tshark's names of them
  std::vector<std::pair<int, int>> replies;     // (sequence, the request's opcode)
  std::vector<int> events;                      // event codes
  std::vector<int> errors;                      // error codes
  std::vector<std::string> internAtomNames;
  // Requests (opcode) and replies (-sequence - 1) in the order of the stream.
  std::vector<int> order;
};

std::string RunCapture(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

Dissected Dissect(const std::string& pcap, uint16_t port) {
  std::string text = RunCapture("tshark -r " + pcap + " -d tcp.port==" + std::to_string(port) +
                                ",x11 -O x11 2>/dev/null");
  Dissected d;
  std::istringstream in(text);
  std::string line;
  std::regex request(R"(^X11, Request, opcode: (\d+) \(([^)]*)\))"), reply(R"(^X11, Reply, opcode: (\d+) )"),
      event(R"(^X11, Event, eventcode: (\d+) )"), error(R"(^X11, Error, errorcode: (\d+) )"),
      seq(R"(^    (reply-)?sequencenumber: (\d+))"), name(R"(^    name: (.*)$)");
  std::smatch m;
  int pendingReplyOpcode = -1;
  bool inInternAtom = false;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, request)) {
      d.requestOpcodes.push_back(std::stoi(m[1]));
      d.requestNames.push_back(m[2]);
      d.order.push_back(d.requestOpcodes.back());
      inInternAtom = d.requestOpcodes.back() == 16;
    } else if (std::regex_search(line, m, reply)) {
      pendingReplyOpcode = std::stoi(m[1]);
      inInternAtom = false;
    } else if (std::regex_search(line, m, event)) {
      d.events.push_back(std::stoi(m[1]));
      inInternAtom = false;
    } else if (std::regex_search(line, m, error)) {
      d.errors.push_back(std::stoi(m[1]));
      inInternAtom = false;
    } else if (pendingReplyOpcode >= 0 && std::regex_search(line, m, seq)) {
      d.replies.emplace_back(std::stoi(m[2]), pendingReplyOpcode);
      d.order.push_back(-std::stoi(m[2]) - 1);
      pendingReplyOpcode = -1;
    } else if (inInternAtom && std::regex_search(line, m, name)) {
      d.internAtomNames.push_back(m[1]);
      inInternAtom = false;
    } else if (line.rfind("X11,", 0) == 0) {
      inInternAtom = false;
    }
  }
  return d;
}

class LiveX11Test : public TracerTest {
 protected:
  void SetUp() override {
    TracerTest::SetUp();
    for (const char* tool : {"Xvfb", "tshark", "xdpyinfo", "xlogo", "xwd", "xwud", "timeout"}) {
      if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed (scripts/debian-packages.txt)";
    }
    ASSERT_TRUE(xvfb_.Start()) << "Xvfb did not start";
    ASSERT_TRUE(relay_.Listen()) << "no free port 6040-6063 on 127.0.0.1";
  }

  // Traces one client on slot 0 and returns the pcap's path.
  std::string Trace(const std::vector<std::string>& argv) {
    TraceConnection& c = conn();
    VKReleaseConnection(c);
    EXPECT_TRUE(VKStartTrace(c));
    std::string pcap = (dir_ / "cap.pcap").string();
    {
      PcapWriter w(pcap, relay_.Port());
      bool ok = relay_.RunClient(argv, xvfb_.SocketPath(), [&](const Chunk& k) {
        w.Data(k.fromClient, k.bytes);
        (k.fromClient ? clientBytes_ : serverBytes_) += k.bytes.size();
        uint32_t n = static_cast<uint32_t>(k.bytes.size());
        k.fromClient ? VKFeedFromClient(c, k.bytes.data(), n) : VKFeedFromServer(c, k.bytes.data(), n);
      });
      EXPECT_TRUE(ok) << argv[0];
    }
    EXPECT_TRUE(VKEndTrace(c));
    return pcap;
  }

  Xvfb xvfb_;
  Relay relay_;
  size_t clientBytes_ = 0, serverBytes_ = 0;
};

TEST_F(LiveX11Test, Clients_RecordsMatchTsharkDissection) {
  std::vector<std::vector<std::string>> clients = {
      {FindProgram("xdpyinfo")},
      {FindProgram("xprop"), "-root"},
      {FindProgram("xwininfo"), "-root", "-tree"},
      {FindProgram("xlsfonts")},
      {FindProgram("xlsatoms")},
      {FindProgram("timeout"), "2", FindProgram("xlogo")},
      // Messages beyond a record's 65535 bytes: a 1.2 MB GetImage reply and
      // PutImage requests of 261144 bytes, cut in the records and in step.
      {FindProgram("xwd"), "-root", "-silent", "-out", (dir_ / "root.xwd").string()},
      {FindProgram("timeout"), "3", FindProgram("xwud"), "-in", (dir_ / "root.xwd").string()},
  };
  size_t cutRecords = 0;
  for (const auto& argv : clients) {
    SCOPED_TRACE(argv.back());
    clientBytes_ = serverBytes_ = 0;
    std::string pcap = Trace(argv);
    Dissected d = Dissect(pcap, relay_.Port());
    ASSERT_FALSE(d.requestOpcodes.empty()) << "tshark decoded nothing";

    auto recs = ParseTraceFile(ReadHostFile(host(conn().path)));
    ASSERT_GE(recs.size(), 4u);
    EXPECT_EQ(recs[1].type, kRecClientSetup);
    EXPECT_EQ(recs[2].type, kRecServerSetup);
    std::vector<int> requests, replies, events, errors;
    for (const auto& r : recs) {
      if (r.type == kRecRequest) requests.push_back(r.payload[0]);
      if (r.type == kRecReply) replies.push_back(tracer_->replyFlags[r.payload[2] | (r.payload[3] << 8)].link);
      if (r.type == kRecEvent) events.push_back(r.payload[0] & 0x7F);
      if (r.type == kRecError) errors.push_back(r.payload[1]);
      cutRecords += r.payload.size() == kMaxCutMessage;
    }
    // Requests: tshark's, less those with no row (extensions).
    std::vector<int> expectRequests;
    for (size_t i = 0; i < d.requestOpcodes.size(); ++i) {
      int op = d.requestOpcodes[i];
      if (!RequestRow(op)) continue;
      expectRequests.push_back(op);
      // Core requests carry the same names in both decoders.
      if (op <= 119) {
        EXPECT_EQ(RequestRow(op)->name, d.requestNames[i]);
      }
    }
    EXPECT_EQ(requests, expectRequests);
    EXPECT_EQ(conn().sequence, d.requestOpcodes.size()) << "the counter follows the server's numbering";

    // Replies: tshark's, paired with their requests by its sequence numbers,
    // less those whose request has no row or fell out of the 30 kept.
    std::vector<int> expectReplies;
    std::deque<std::pair<uint16_t, int>> queue;
    uint16_t seq = 0;
    for (int item : d.order) {
      if (item >= 0) {
        ++seq;
        if (RequestRow(item) && tracer_->requestFlags[item].link) queue.emplace_back(seq, item);
        if (queue.size() > 30) queue.pop_front();
        continue;
      }
      uint16_t s = static_cast<uint16_t>(-item - 1);
      size_t i = 0;
      while (i < queue.size() && static_cast<int16_t>(queue[i].first - s) < 0) ++i;
      if (i < queue.size() && queue[i].first == s) {
        expectReplies.push_back(queue[i].second);
        queue.erase(queue.begin(), queue.begin() + static_cast<long>(i) + 1);
      }
    }
    EXPECT_EQ(replies, expectReplies);
    if (argv.size() == 1 && argv[0].find("xlsatoms") != std::string::npos) {
      EXPECT_LT(replies.size(), d.replies.size()) << "more than 30 requests were outstanding";
    }
    std::vector<int> expectEvents;
    for (int e : d.events)
      if ((e & 0x7F) <= 34) expectEvents.push_back(e & 0x7F);
    EXPECT_EQ(events, expectEvents);
    EXPECT_EQ(errors, d.errors);

    // The statistics record agrees with the relay and the records.
    alignas(4) TraceFileStatistics st;
    std::memcpy(&st, recs[0].payload.data(), sizeof st);
    EXPECT_EQ(+st.num_records, static_cast<int32_t>(recs.size()));
    EXPECT_EQ(+st.num_requests, static_cast<int32_t>(requests.size()));
    EXPECT_EQ(+st.num_replies, static_cast<int32_t>(replies.size()));
    EXPECT_EQ(+st.server_bytes_written, static_cast<int32_t>(clientBytes_));
    EXPECT_EQ(+st.client_bytes_written, static_cast<int32_t>(serverBytes_));

    // The printed trace decodes the same atom names tshark does.
    ASSERT_TRUE(VKPrintTrace(conn(), (dir_ / "out.prt").string()));
    std::string prt = ReadHostFile(dir_ / "out.prt");
    std::vector<std::string> names;
    std::regex atomName("\tatom-name +\"([^\"]*)\"\r\n");
    for (std::sregex_iterator it(prt.begin(), prt.end(), atomName), end; it != end; ++it) names.push_back((*it)[1]);
    EXPECT_EQ(names, d.internAtomNames);
    size_t titles = 0;
    for (size_t p = prt.find("\nreq> "); p != std::string::npos; p = prt.find("\nreq> ", p + 1)) ++titles;
    EXPECT_EQ(titles + (prt.rfind("req> ", 0) == 0), requests.size());

    // Replayed into a listing: one line per record but the end record.
    conn().hasListingWindow = true;
    ASSERT_TRUE(VKReplayTrace(conn(), nullptr));
    EXPECT_EQ(conn().listingLines.size(), recs.size() - 1 + 2);
  }
  EXPECT_GE(cutRecords, 2u) << "the image reply and the image requests were cut";
}

}  // namespace
}  // namespace pcv::tracer
