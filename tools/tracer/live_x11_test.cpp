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
#include "tools/tracer/testing/tshark_check.h"
#include "tools/tracer/testing/x11_relay.h"
#include "tools/tracer/trace_file.h"

namespace pcv::tracer {
namespace {

using namespace testing;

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
    const RecordKinds k = KindsOf(recs, *tracer_);
    cutRecords += k.cutRecords;
    ExpectRecordsMatch(k, d, *tracer_);
    EXPECT_EQ(conn().sequence, d.requestOpcodes.size()) << "the counter follows the server's numbering";
    const auto& requests = k.requests;
    const auto& replies = k.replies;
    if (argv.size() == 1 && argv[0].find("xlsatoms") != std::string::npos) {
      EXPECT_LT(replies.size(), d.replies.size()) << "more than 30 requests were outstanding";
    }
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
