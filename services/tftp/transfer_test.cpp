#include "services/tftp/transfer.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "services/tftp/memory_store.h"
#include "services/tftp/packet.h"

using namespace pcv::services::tftp;

namespace {

const Peer kClient{0x0100007F, 0x3930};
const Peer kStray{0x0100007F, 0x3A30};

// A client script: each receive takes the next datagram (or a time-out);
// what the service sends is recorded.
struct ScriptLink : Link {
  struct In {
    Peer from;
    std::string bytes;  // empty: time-out
  };
  std::deque<In> script;
  std::vector<std::pair<Peer, std::string>> sent;
  int receive(std::string* out, Peer* from) override {
    if (script.empty()) return kTimedOut;
    In in = script.front();
    script.pop_front();
    if (in.bytes.empty()) return kTimedOut;
    *out = in.bytes;
    *from = in.from;
    return static_cast<int>(out->size());
  }
  bool send(const Peer& to, const std::string& d) override {
    sent.emplace_back(to, d);
    return true;
  }
  void drain() override {}
};


ScriptLink::In Ack(uint16_t b, Peer from = kClient) { return {from, AckPacket(b)}; }
ScriptLink::In Timeout() { return {kClient, ""}; }

}  // namespace

TEST(TftpTransfer, A1024ByteFileEndsWithAnEmptyBlock) {
  ScriptLink link;
  MemoryStore file;
  file.bytes = std::string(1024, 'x');
  link.script = {Ack(1), Ack(2), Ack(3)};
  SendFile(link, file, kClient);
  ASSERT_EQ(link.sent.size(), 3u);
  EXPECT_EQ(link.sent[0].second.size(), 516u);
  EXPECT_EQ(link.sent[1].second.size(), 516u);
  EXPECT_EQ(link.sent[2].second, DataPacket(3, ""));
}

TEST(TftpTransfer, SixResendsThenGivesUp) {
  ScriptLink link;
  MemoryStore file;
  file.bytes = "hello";
  SendFile(link, file, kClient);  // the client never answers
  ASSERT_EQ(link.sent.size(), 1u + kMaxResends);
  for (const auto& s : link.sent) EXPECT_EQ(s.second, DataPacket(1, "hello"));
}

TEST(TftpTransfer, AStraySenderIsToldAndTheTransferGoesOn) {
  ScriptLink link;
  MemoryStore file;
  file.bytes = "hello";
  link.script = {Ack(1, kStray), Ack(1)};
  SendFile(link, file, kClient);
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[1].first, kStray);
  EXPECT_EQ(link.sent[1].second, ErrorPacket(5));
}

TEST(TftpTransfer, AnEarlierAckIsNotAnsweredWithAResend) {
  ScriptLink link;
  MemoryStore file;
  file.bytes = std::string(600, 'y');
  // A duplicated ACK(1) arrives while block 2 is out: no second block 2.
  link.script = {Ack(1), Ack(1), Ack(2)};
  SendFile(link, file, kClient);
  ASSERT_EQ(link.sent.size(), 2u);
  EXPECT_EQ(link.sent[1].second, DataPacket(2, std::string(88, 'y')));
}

TEST(TftpTransfer, ReceivesUntilTheShortBlockTimesOut) {
  ScriptLink link;
  MemoryStore file;
  const std::string a(512, 'a');
  link.script = {{kClient, DataPacket(1, a)},
                 {kClient, DataPacket(1, a)},  // its ACK was lost: ACK 1 again, written once
                 {kClient, DataPacket(2, "end")},
                 Timeout()};
  ReceiveFile(link, file, kClient);
  EXPECT_EQ(file.bytes, a + "end");
  std::vector<std::string> acks;
  for (const auto& s : link.sent) acks.push_back(s.second);
  EXPECT_EQ(acks, (std::vector<std::string>{AckPacket(0), AckPacket(1), AckPacket(1), AckPacket(2)}));
}
