#include "xserver/xdmcp_packet.h"

#include <gtest/gtest.h>

namespace pcv::xktr {
namespace {

std::string A8(const std::string& s) {
  return std::string{static_cast<char>(s.size() >> 8), static_cast<char>(s.size())} + s;
}
std::string Packet(uint16_t op, const std::string& body) {
  return std::string{0, 1, static_cast<char>(op >> 8), static_cast<char>(op), static_cast<char>(body.size() >> 8),
                     static_cast<char>(body.size())} +
         body;
}

TEST(XdmcpPacket, WhatTheClientSends) {
  EXPECT_EQ(XdmcpQuery(), std::string("\0\1\0\2\0\1\0", 7));
  const uint8_t loopback[4] = {127, 0, 0, 1};
  EXPECT_EQ(XdmcpRequest(3, loopback, "PC"),
            Packet(7, std::string("\0\3" "\1\0\0" "\1\0\4\x7f\0\0\1" "\0\0" "\0\0" "\0" "\0\2PC", 21)));
  EXPECT_EQ(XdmcpManage(0x01020304, 3, "KTR"), Packet(10, std::string("\1\2\3\4\0\3\0\3KTR", 11)));
  EXPECT_EQ(XdmcpKeepAlive(3, 9), Packet(13, std::string("\0\3\0\0\0\x09", 6)));
}

TEST(XdmcpPacket, AnswersReadOrAreRefused) {
  const std::string session("\0\0\0\7", 4);
  struct Case {
    std::string packet;
    bool ok;
    uint16_t opcode;
    std::string hostname, status;
    uint32_t session;
    bool running;
  } cases[] = {
      {Packet(5, A8("") + A8("xdmhost") + A8("Linux")), true, 5, "xdmhost", "Linux", 0, false},
      {Packet(6, A8("xdmhost") + A8("busy")), true, 6, "xdmhost", "busy", 0, false},
      {Packet(8, session + A8("") + A8("") + A8("MIT-MAGIC-COOKIE-1") + A8("0123")), true, 8, "", "", 7, false},
      {Packet(9, A8("No valid address") + A8("") + A8("")), true, 9, "", "No valid address", 0, false},
      {Packet(11, session), true, 11, "", "", 7, false},
      {Packet(12, session + A8("no display")), true, 12, "", "no display", 7, false},
      {Packet(14, std::string("\1", 1) + session), true, 14, "", "", 7, true},
      // An array longer than the packet, a short body, a length past the
      // bytes, another version, an opcode a display never gets.
      {Packet(6, A8("xdmhost") + std::string("\0\x50", 2) + "ab"), false},
      {Packet(11, std::string("\0\0", 2)), false},
      {Packet(11, session).substr(0, 8), false},
      {std::string("\0\2", 2) + Packet(11, session).substr(2), false},
      {Packet(2, std::string("\0", 1)), false},
      {std::string("\0", 1), false},
  };
  for (const Case& c : cases) {
    auto r = ParseXdmcpReply(c.packet);
    ASSERT_EQ(r.has_value(), c.ok) << testing::PrintToString(c.packet);
    if (!r) continue;
    EXPECT_EQ(r->opcode, c.opcode);
    EXPECT_EQ(r->hostname, c.hostname);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->session, c.session);
    EXPECT_EQ(r->running, c.running);
  }
}

}  // namespace
}  // namespace pcv::xktr
