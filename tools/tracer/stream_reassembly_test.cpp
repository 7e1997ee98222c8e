#include "tools/tracer/stream_reassembly.h"

#include <random>

#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/trace_file.h"

namespace pcv::tracer {
namespace {

using namespace testing;

// Runs a live trace on slot 0 and returns the records it wrote.
class ReassemblyTest : public TracerTest {
 protected:
  void SetUp() override {
    TracerTest::SetUp();
    ASSERT_TRUE(VKStartTrace(conn()));
  }
  void Client(const Bytes& b, size_t slice = SIZE_MAX) { Feed(true, b, slice); }
  void Server(const Bytes& b, size_t slice = SIZE_MAX) { Feed(false, b, slice); }
  void Feed(bool client, const Bytes& b, size_t slice) {
    for (size_t i = 0; i < b.size(); i += slice) {
      uint32_t n = static_cast<uint32_t>(std::min(slice, b.size() - i));
      client ? VKFeedFromClient(conn(), b.data() + i, n)
             : VKFeedFromServer(conn(), b.data() + i, n);
    }
  }
  std::vector<StoredRecord> Records() {
    EXPECT_TRUE(VKEndTrace(conn()));
    auto all = ParseTraceFile(ReadHostFile(host(conn().path)));
    // Without the statistics and end records.
    return {all.begin() + 1, all.end() - 1};
  }
  static Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

TEST_F(ReassemblyTest, ClientSetup_WorkedExampleInOneSlice) {
  Msg setup = ClientSetup(true, 18, 16);
  ASSERT_EQ(setup.b.size(), 48u);
  Msg req = Request(15, 4);  // QueryTree padded to 16 bytes
  Client(Cat({setup.b, req.b}));
  auto recs = Records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].type, kRecClientSetup);
  EXPECT_EQ(recs[0].payload.size(), 48u);
  EXPECT_EQ(recs[1].type, kRecRequest);
  EXPECT_EQ(recs[1].payload, req.b);
  EXPECT_EQ(conn().byteOrder, 1);
}

TEST_F(ReassemblyTest, Request_ByteAtATimeRecordedOnceWhenComplete) {
  Client(ClientSetup().b);
  Msg req = Request(16, 4);
  req.u16(4, 8).text(8, "WM_CLASS");
  for (size_t i = 0; i + 1 < req.b.size(); ++i) {
    VKFeedFromClient(conn(), &req.b[i], 1);
    EXPECT_EQ(conn().numRequests, 0) << i;
  }
  VKFeedFromClient(conn(), &req.b.back(), 1);
  EXPECT_EQ(conn().numRequests, 1);
  auto recs = Records();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].payload, req.b);
}

TEST_F(ReassemblyTest, Lengths_ShortRequestEmptyReplySyntheticEvent) {
  Client(Cat({ClientSetup().b, Request(43, 1).b, Request(43, 1).b}));
  Server(Cat({ServerSetup().b, Reply(1).b, Event(34 + 128, 1).b, Error(3, 2, 4).b}));
  auto recs = Records();
  ASSERT_EQ(recs.size(), 7u);
  EXPECT_EQ(recs[1].type, kRecRequest);
  EXPECT_EQ(recs[1].payload.size(), 4u);
  EXPECT_EQ(recs[3].type, kRecServerSetup);
  EXPECT_EQ(recs[4].type, kRecReply);
  EXPECT_EQ(recs[4].payload.size(), 32u);
  EXPECT_EQ(recs[5].type, kRecEvent);
  EXPECT_EQ(recs[5].payload[0], 34 + 128);
  EXPECT_EQ(recs[6].type, kRecError);
}

TEST_F(ReassemblyTest, ByteOrder_MsbFirstReadsLengthsBigEndian) {
  Msg setup = ClientSetup(false, 5, 0);
  Msg req = Request(16, 3, false);
  req.u16(4, 4).text(8, "ATOM");
  Msg reply = Reply(1, 2, false);
  Client(Cat({setup.b, req.b}));
  Server(Cat({ServerSetup("V", false).b, reply.b}));
  EXPECT_EQ(conn().byteOrder, 0);
  auto recs = Records();
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].payload.size(), 20u);
  EXPECT_EQ(recs[1].payload, req.b);
  EXPECT_EQ(recs[3].payload.size(), 40u);
}

TEST_F(ReassemblyTest, BigRequestAndGenericEvent_StayInStep) {
  // PutImage with BIG-REQUESTS: length 0, then 32-bit length 5 (20 bytes).
  Msg big(20);
  big.u8(0, 72).u16(2, 0).u32(4, 5);
  Msg generic(32 + 8);
  generic.u8(0, 35).u16(2, 1).u32(4, 2);
  Client(Cat({ClientSetup().b, big.b, Request(43, 1).b}), 3);
  Server(Cat({ServerSetup().b, generic.b, Reply(2).b}), 5);
  EXPECT_EQ(conn().numRequests, 2);
  EXPECT_EQ(conn().numEvents, 0);  // GenericEvent has no row: cut whole, not recorded
  EXPECT_EQ(conn().numReplies, 1);
  auto recs = Records();
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(recs[1].payload, big.b);
  EXPECT_EQ(recs[2].payload, Request(43, 1).b);
  EXPECT_EQ(recs[4].type, kRecReply);
}

TEST_F(ReassemblyTest, OversizedMessages_CutAndPassedOver) {
  // A GetImage reply of 100000 bytes, then an event: the record keeps the
  // first 65532 bytes and the event is still cut in step.
  Client(Cat({ClientSetup().b, Request(73, 5).b}));
  Msg reply = Reply(1, (100000 - 32) / 4);
  Server(Cat({ServerSetup().b, reply.b, Event(12, 1).b}), 4096);
  auto recs = Records();
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(recs[3].type, kRecReply);
  EXPECT_EQ(recs[3].payload.size(), kMaxCutMessage);
  EXPECT_EQ(recs[4].type, kRecEvent);
  EXPECT_EQ(recs[4].payload[0], 12);
}

TEST_F(ReassemblyTest, RandomSlicing_GivesTheSameRecords) {
  Msg prop = Request(18, 9);
  prop.u8(16, 8).u32(12, 31).u32(20, 12).text(24, "hello, world");
  Bytes client = Cat({ClientSetup(true, 18, 16).b, Request(43, 1).b, prop.b, Request(16, 4).b});
  Bytes server = Cat({ServerSetup("Some Vendor").b, Reply(1).b, Event(12, 1).b, Reply(3, 1).b});
  auto run = [&](std::mt19937* rng) {
    VKReleaseConnection(conn());
    EXPECT_TRUE(VKStartTrace(conn()));
    std::uniform_int_distribution<size_t> len(1, 40);
    // Each request goes ahead of its reply, as on the wire.
    for (size_t i = 0; i < client.size();) {
      size_t k = std::min(rng ? len(*rng) : SIZE_MAX, client.size() - i);
      VKFeedFromClient(conn(), client.data() + i, static_cast<uint32_t>(k));
      i += k;
    }
    for (size_t i = 0; i < server.size();) {
      size_t k = std::min(rng ? len(*rng) : SIZE_MAX, server.size() - i);
      VKFeedFromServer(conn(), server.data() + i, static_cast<uint32_t>(k));
      i += k;
    }
    auto r = Records();
    std::vector<std::pair<uint16_t, Bytes>> out;
    for (auto& x : r) out.emplace_back(x.type, x.payload);
    return out;
  };
  auto whole = run(nullptr);
  ASSERT_EQ(whole.size(), 8u);
  std::mt19937 rng(7);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(run(&rng), whole) << "run " << i;
}

}  // namespace
}  // namespace pcv::tracer
