#include "tools/tracer/win16_file_io.h"

#include <cstring>

#include "testsupport/pc_fixture.h"
#include "tools/tracer/stream_reassembly.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/trace_file.h"
#include "tools/tracer/tracer_errors.h"

namespace pcv::tracer {
namespace {

using namespace testing;

class Win16FileIoTest : public pcv::testing::PcFixture {
 protected:
  void Feed(TraceConnection& c, bool client, const Bytes& b) {
    uint32_t n = static_cast<uint32_t>(b.size());
    client ? VKFeedFromClient(c, b.data(), n) : VKFeedFromServer(c, b.data(), n);
  }
};

TEST_F(Win16FileIoTest, Trace_RecordedOnTheDriveAndReplayed) {
  writeFile("C:\\TRACES\\TRACE_10.TRC", "trace ten");
  std::vector<std::string> listing;
  std::string path;
  spawn("tracer", [&] {
    Win16FileIo io;
    RecordingHost host;
    TracerState t(io, host);
    t.settings.traceLastNo = 99;  // trace_100 .. trace_109 are TRACE_10.TRC on DOS
    TraceConnection& c = t.connections[0];
    ASSERT_TRUE(VKStartTrace(c));
    path = c.path;
    Feed(c, true, ClientSetup().b);
    Feed(c, false, ServerSetup("Vendor").b);
    Feed(c, true, Request(43, 1).b);
    Msg big = Reply(1, 20000);  // 80032 bytes: more than one _lwrite
    Feed(c, false, big.b);
    ASSERT_TRUE(VKEndTrace(c));
    c.hasListingWindow = true;
    ASSERT_TRUE(VKReplayTrace(c, nullptr));
    listing = c.listingLines;
    ASSERT_TRUE(VKPrintTrace(c, "C:\\TRACES\\TRACE.PRT"));
    VKReleaseConnection(c);
    EXPECT_EQ(t.errorCode, 0);
  });
  run();
  EXPECT_EQ(path, "c:\\traces\\trace_11.trc");
  EXPECT_EQ(readFile("C:\\TRACES\\TRACE_10.TRC"), "trace ten");
  auto recs = ParseTraceFile(readFile("C:\\TRACES\\TRACE_11.TRC"));
  ASSERT_EQ(recs.size(), 6u);
  EXPECT_EQ(recs[4].type, kRecReply);
  EXPECT_EQ(recs[4].payload.size(), kMaxCutMessage);
  EXPECT_EQ(recs[5].type, kRecEnd);
  ASSERT_EQ(listing.size(), 7u);
  EXPECT_EQ(listing[5].rfind("rep< GetInputFocusReply\t", 0), 0u);
  EXPECT_NE(readFile("C:\\TRACES\\TRACE.PRT").find("req> GetInputFocus\r\n"), std::string::npos);
}

}  // namespace
}  // namespace pcv::tracer
