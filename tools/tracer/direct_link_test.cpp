// The direct link: the server's reports, block by block, into the slots.
#include "tools/tracer/direct_link.h"

#include <gtest/gtest.h>

#include <utility>

#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/trace_file.h"

namespace pcv::tracer {
namespace {

using testing::Bytes;

class LinkHost : public testing::RecordingHost {
 public:
  PostResult PostServerCommand(uint16_t code, uint16_t argument) override {
    if (!server) return PostResult::kNoServer;
    posts.emplace_back(code, argument);
    return PostResult::kPosted;
  }
  bool WaitForServer() override {
    ++waits;
    server = serverAfterWait;
    return server;
  }
  bool server = true;
  bool serverAfterWait = false;
  int waits = 0;
  std::vector<std::pair<uint16_t, uint16_t>> posts;
};

Bytes Block(uint16_t client, uint16_t kind, const Bytes& data = {}, bool mark = true) {
  Bytes b(ServerBlockSize(static_cast<uint16_t>(data.size())), 0);
  b[0] = static_cast<uint8_t>(data.size());
  b[1] = static_cast<uint8_t>(data.size() >> 8);
  const uint16_t code = static_cast<uint16_t>(client * 100 + kind);
  b[4] = static_cast<uint8_t>(code);
  b[5] = static_cast<uint8_t>(code >> 8);
  std::copy(data.begin(), data.end(), b.begin() + kBlockHead);
  if (mark) b[kBlockHead + data.size() + 1] = kBlockMark;
  return b;
}

class DirectLinkTest : public testing::TracerTest {
 protected:
  void SetUp() override {
    TracerTest::SetUp();
    tracer_ = std::make_unique<TracerState>(*io_, link_);
    tracer_->settings.debugFlag = true;
    tracer_->settings.debugFile = "";
  }
  void Send(const Bytes& b) { VKLocalDataBlock(*tracer_, b.data(), b.size()); }
  LinkHost link_;
};

TEST_F(DirectLinkTest, BlocksOpenFeedAndCloseTheirClientsSlot) {
  Send(Block(3, kKindOpen));
  ASSERT_EQ(VKFindPairByClient(*tracer_, 3), 0);
  TraceConnection& c = conn(0);
  EXPECT_TRUE(c.hasConnectionWindow);
  // Code 312: client 3's bytes to the server.
  Send(Block(3, kKindClientData, testing::ClientSetup().b));
  EXPECT_EQ(c.serverBytesWritten, 12);
  // Kind 13 with 1200 bytes goes in slices of at most 511 bytes.
  Bytes reply = testing::ServerSetup("Relay").b;
  Bytes reply2 = testing::Reply(1, 291).b;  // 32 + 1164
  Bytes big = reply;
  big.insert(big.end(), reply2.begin(), reply2.end());
  big.resize(1200, 0);
  Send(Block(3, kKindServerData, big));
  EXPECT_EQ(c.clientBytesWritten, 1200);
  // A close for a client no slot holds is ignored.
  Send(Block(7, kKindClosed));
  EXPECT_TRUE(c.active);
  const std::string path = c.path;
  Send(Block(3, kKindClosed));
  EXPECT_FALSE(c.active);
  EXPECT_EQ(link_.posts.back(), std::make_pair(kCmdReleaseClient, uint16_t{3}));
  // The trace is replayed into a listing of its own.
  ASSERT_TRUE(c.hasListingWindow);
  ASSERT_GE(c.listingLines.size(), 4u);
  EXPECT_EQ(c.listingLines[0], "--start of trace records--");
  EXPECT_EQ(c.listingLines[2].substr(0, 4), "ini>");
  EXPECT_EQ(c.listingLines[3].substr(0, 4), "ini<");
  const auto records = testing::ParseTraceFile(testing::ReadHostFile(host(path)));
  ASSERT_GE(records.size(), 4u);
  EXPECT_EQ(records.back().type, kRecEnd);
}

TEST_F(DirectLinkTest, AFifthClientIsReleasedAndTheOthersGoOn) {
  for (uint16_t client = 1; client <= 4; ++client) Send(Block(client, kKindOpen));
  link_.posts.clear();
  Send(Block(5, kKindOpen));
  ASSERT_EQ(link_.posts.size(), 1u);
  EXPECT_EQ(link_.posts[0], std::make_pair(kCmdReleaseClient, uint16_t{5}));
  ASSERT_FALSE(link_.boxes.empty());
  EXPECT_NE(link_.boxes.back().text.find("Maximum Clients Exceeded"), std::string::npos);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(conn(i).active);
  // Stopping posts the stop, then a release for every active client.
  VKLocalStopTrace(*tracer_);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {kCmdReleaseClient, 5}, {kCmdStopTrace, 0}, {kCmdReleaseClient, 1},
      {kCmdReleaseClient, 2}, {kCmdReleaseClient, 3}, {kCmdReleaseClient, 4}};
  EXPECT_EQ(link_.posts, expected);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(conn(i).active);
}

TEST_F(DirectLinkTest, DamagedBlocksAreReadWithinTheirBounds) {
  Send(Block(1, kKindOpen));
  // Without its mark the block is still processed.
  Send(Block(1, kKindClientData, testing::ClientSetup().b, false));
  EXPECT_EQ(conn(0).serverBytesWritten, 12);
  EXPECT_NE(std::find(link_.window.begin(), link_.window.end(), "didn't find the magic number!"),
            link_.window.end());
  // A count past the block's end reads only what the block holds.
  Bytes b = Block(1, kKindClientData, Bytes(16, 0));
  b[0] = 0xFF;
  b[1] = 0x7F;
  Send(b);
  EXPECT_EQ(conn(0).serverBytesWritten, 12 + 18);
  Send(Bytes(4, 0));  // shorter than its head: nothing
  EXPECT_EQ(conn(0).serverBytesWritten, 30);
}

TEST_F(DirectLinkTest, AMissingServerIsAwaitedOnceThenReported) {
  link_.server = false;
  VKLocalSuspend(*tracer_);
  EXPECT_EQ(link_.waits, 1);
  ASSERT_FALSE(link_.boxes.empty());
  EXPECT_NE(link_.boxes.back().text.find("Can't Find X Server"), std::string::npos);
  link_.serverAfterWait = true;
  VKLocalResume(*tracer_);
  EXPECT_EQ(link_.waits, 2);
  ASSERT_EQ(link_.posts.size(), 1u);
  EXPECT_EQ(link_.posts[0].first, kCmdResume);
}

TEST_F(DirectLinkTest, StartWithoutServerRefusesAndHelloIsChecked) {
  EXPECT_FALSE(VKStartLocalTrace(*tracer_, false));
  EXPECT_EQ(link_.boxes.back().title, "ZEBTrace - Start Listen");
  EXPECT_TRUE(link_.posts.empty());
  EXPECT_TRUE(VKStartLocalTrace(*tracer_, true));
  EXPECT_EQ(link_.posts.back().first, kCmdStartTrace);
  EXPECT_EQ(link_.boxes.back().text,
            "Talking directly to local X Server\r\nFile directory: c:\\traces");
  const size_t boxes = link_.boxes.size();
  VKServerNotify(*tracer_, kNotifyHello);
  VKHelloCheck(*tracer_);
  EXPECT_EQ(link_.boxes.size(), boxes);
  VKServerNotify(*tracer_, kNotifyGone);
  VKHelloCheck(*tracer_);
  EXPECT_EQ(link_.boxes.back().title, "ZEBTrace - Find Traceable Server");
}

}  // namespace
}  // namespace pcv::tracer
