// The proxy's select masks follow its relay buffers: a side is read only
// while its buffer has room, and written only while the other way holds
// bytes.
#include <gtest/gtest.h>

#include "tools/tracer/socket_proxy.h"
#include "tools/tracer/testing/tracer_fixture.h"

namespace pcv::tracer {
namespace {

using testing::TracerTest;

bool Has(const std::array<uint32_t, 4>& mask, int s) { return (mask[s >> 5] >> (s & 31)) & 1u; }

class SocketProxyTest : public TracerTest {};

TEST_F(SocketProxyTest, MasksFollowTheRelayBuffers) {
  struct Case {
    uint32_t toServer, toClient;
    bool readClient, writeServer, readServer, writeClient;
  } cases[] = {
      {0, 0, true, false, true, false},
      {100, 0, true, true, true, false},
      {kRelayBuffer, 0, false, true, true, false},  // full: the client waits
      {0, kRelayBuffer, true, false, false, true},
      {kRelayBuffer, kRelayBuffer, false, true, false, true},
  };
  tracer_->listenSocket = 3;
  TraceConnection& c = conn(1);
  c.inUse = c.active = true;
  c.clientSocket = 40;  // in the second mask word
  c.serverSocket = 7;
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.toServer << "/" << k.toClient);
    c.toServerCount = k.toServer;
    c.toClientCount = k.toClient;
    VKBuildMasks(*tracer_);
    EXPECT_TRUE(Has(tracer_->readMask, 3));
    EXPECT_EQ(Has(tracer_->readMask, 40), k.readClient);
    EXPECT_EQ(Has(tracer_->writeMask, 7), k.writeServer);
    EXPECT_EQ(Has(tracer_->readMask, 7), k.readServer);
    EXPECT_EQ(Has(tracer_->writeMask, 40), k.writeClient);
  }
  // An ended connection's sockets leave the masks.
  c.active = false;
  VKBuildMasks(*tracer_);
  EXPECT_FALSE(Has(tracer_->readMask, 40));
  EXPECT_FALSE(Has(tracer_->writeMask, 7));
  c.clientSocket = c.serverSocket = -1;
}

}  // namespace
}  // namespace pcv::tracer
