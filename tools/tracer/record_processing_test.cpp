#include "tools/tracer/record_processing.h"

#include "tools/tracer/decode_tables.h"
#include "tools/tracer/stream_reassembly.h"
#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/trace_file.h"
#include "tools/tracer/tracer_errors.h"

namespace pcv::tracer {
namespace {

using namespace testing;

class ProcessingTest : public TracerTest {
 protected:
  void SetUp() override {
    TracerTest::SetUp();
    ASSERT_TRUE(VKStartTrace(conn()));
    Client(ClientSetup().b);
    Server(ServerSetup().b);
  }
  void Client(const Bytes& b) {
    VKFeedFromClient(conn(), b.data(), static_cast<uint32_t>(b.size()));
  }
  void Server(const Bytes& b) {
    VKFeedFromServer(conn(), b.data(), static_cast<uint32_t>(b.size()));
  }
  std::vector<uint16_t> PendingSequences() {
    std::vector<uint16_t> out;
    for (const PendingReply& p : conn().pending) out.push_back(p.sequence);
    return out;
  }
  std::vector<StoredRecord> Records() {
    EXPECT_TRUE(VKEndTrace(conn()));
    auto all = ParseTraceFile(ReadHostFile(host(conn().path)));
    return {all.begin() + 3, all.end() - 1};  // after statistics and both set-ups
  }
};

TEST_F(ProcessingTest, Replies_MatchedByQueueAndRenumbered) {
  for (int i = 0; i < 3; ++i) Client(Request(43, 1).b);  // GetInputFocus, sequences 1-3
  EXPECT_EQ(PendingSequences(), (std::vector<uint16_t>{1, 2, 3}));
  Server(Reply(2).b);
  EXPECT_EQ(PendingSequences(), (std::vector<uint16_t>{3}));  // entry 1 discarded with 2
  Server(Reply(3).b);
  EXPECT_TRUE(conn().pending.empty());
  auto recs = Records();
  ASSERT_EQ(recs.size(), 5u);
  for (int i = 3; i < 5; ++i) {
    EXPECT_EQ(recs[i].type, kRecReply);
    EXPECT_EQ(recs[i].payload[2] | (recs[i].payload[3] << 8), 14) << "GetInputFocusReply";
  }
}

TEST_F(ProcessingTest, Replies_UnmatchedDroppedQueueUnchanged) {
  Client(Request(43, 1).b);
  Client(Request(43, 1).b);
  Server(Reply(7).b);  // no such request
  Server(Reply(1, 0).b);
  Server(Reply(1, 0).b);  // a second reply to 1: already removed
  EXPECT_EQ(PendingSequences(), (std::vector<uint16_t>{2}));
  EXPECT_EQ(conn().numReplies, 1);
  // Requests without replies never enter the queue.
  Client(Request(8, 2).b);  // MapWindow
  EXPECT_EQ(PendingSequences(), (std::vector<uint16_t>{2}));
}

TEST_F(ProcessingTest, Queue_KeepsThirtyOfThirtyOne) {
  for (int i = 0; i < 31; ++i) Client(Request(43, 1).b);
  ASSERT_EQ(conn().pending.size(), 30u);
  EXPECT_EQ(conn().pending.front().sequence, 2);
  EXPECT_EQ(conn().pending.back().sequence, 31);
}

TEST_F(ProcessingTest, Replies_MatchAcrossSequenceWrap) {
  conn().sequence = 65532;
  for (int i = 0; i < 4; ++i) Client(Request(43, 1).b);  // 65533, 65534, 65535, 0
  Server(Reply(0).b);
  EXPECT_TRUE(conn().pending.empty()) << "the three before 0 are older and go with it";
  EXPECT_EQ(conn().numReplies, 1);
  for (int i = 0; i < 2; ++i) Client(Request(43, 1).b);  // 1, 2
  Server(Reply(2).b);
  EXPECT_EQ(conn().numReplies, 2);
}

TEST_F(ProcessingTest, Requests_DroppedBeyondTableStillCounted) {
  Client(Request(200, 1).b);
  Client(Request(43, 1).b);
  EXPECT_EQ(conn().sequence, 2);
  EXPECT_EQ(PendingSequences(), (std::vector<uint16_t>{2}));
  Server(Reply(2).b);
  auto recs = Records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].payload[0], 43);
}

TEST_F(ProcessingTest, Events_SyntheticKeptCode35Skipped) {
  TraceConnection& c = conn();
  c.hasListingWindow = true;
  c.SetOutput(true, false, false);
  Msg synthetic = Event(2 + 128, 0);
  synthetic.u32(8, 0x1234);
  Server(synthetic.b);
  Server(Event(35).b);
  EXPECT_EQ(c.numEvents, 1);
  ASSERT_EQ(c.listingLines.size(), 1u);
  EXPECT_EQ(c.listingLines[0].substr(0, 14), "evt- KeyPress\t");
  // Listing on, detail off: the title line only.
  EXPECT_TRUE(c.detailLines.empty());
  auto recs = Records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].payload, synthetic.b);
}

TEST_F(ProcessingTest, Errors_ExtensionCodesRecordedAndNamed) {
  TraceConnection& c = conn();
  c.hasListingWindow = true;
  c.SetOutput(true, false, false);
  Server(Error(3, 1, 4).b);
  Server(Error(150, 1, 140).b);
  EXPECT_EQ(c.numErrors, 2);
  ASSERT_EQ(c.listingLines.size(), 2u);
  EXPECT_EQ(c.listingLines[0].substr(0, 17), "err* WindowError\t");
  EXPECT_EQ(c.listingLines[1].substr(0, 20), "err* ExtensionError\t");
}

TEST_F(ProcessingTest, Filter_HidesKindButStillRecords) {
  TraceConnection& c = conn();
  c.SetOutput(true, false, false);
  tracer_->requestFlags[43].filter = 1;
  Client(Request(43, 1).b);
  EXPECT_TRUE(c.listingLines.empty());
  EXPECT_EQ(c.numRequests, 1);
}

TEST_F(ProcessingTest, VKOutputField_CutsLongValuesAndDetailLines) {
  TraceConnection& c = conn();
  c.SetOutput(false, false, true);
  VKOutputField(c, "name", std::string(250, 'x'));
  VKOutputField(c, "short", std::string(150, 'y'));
  ASSERT_EQ(c.detailLines.size(), 2u);
  EXPECT_EQ(c.detailLines[0], "name " + std::string(100, 'x'));
  EXPECT_EQ(c.detailLines[1].size(), 127u);
  for (int i = 0; i < 30; ++i) VKOutputField(c, "f", "v");
  EXPECT_EQ(c.detailLines.size(), 20u);
}

TEST_F(ProcessingTest, VKOutputText_SplitsAtLineEndsAnd80) {
  TraceConnection& c = conn();
  c.SetOutput(false, false, true);
  VKOutputText(c, "a\rb\nc\r\n" + std::string(85, 'z'), '>');
  EXPECT_EQ(c.detailLines,
            (std::vector<std::string>{">a", ">b", ">c", ">" + std::string(80, 'z'), ">zzzzz"}));
}

TEST_F(ProcessingTest, Print_ShortWriteIsLogFileError) {
  TraceConnection& c = conn();
  ASSERT_TRUE(VKEndTrace(c));
  io_->FailWritesAfter(0);
  EXPECT_FALSE(VKPrintTrace(c, "c:\\traces\\p.prt"));
  EXPECT_EQ(tracer_->errorCode, kErrLogFileWrite);
}

}  // namespace
}  // namespace pcv::tracer
