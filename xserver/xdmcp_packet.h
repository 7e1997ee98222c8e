// XDMCP packets as the server's login client sends and reads them: the
// query, the request and manage of one display, the keep-alive, and the
// display manager's answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pcv::xktr {

enum XdmcpOpcode : uint16_t {
  XDMCP_QUERY = 2,
  XDMCP_WILLING = 5,
  XDMCP_UNWILLING = 6,
  XDMCP_REQUEST = 7,
  XDMCP_ACCEPT = 8,
  XDMCP_DECLINE = 9,
  XDMCP_MANAGE = 10,
  XDMCP_REFUSE = 11,
  XDMCP_FAILED = 12,
  XDMCP_KEEPALIVE = 13,
  XDMCP_ALIVE = 14,
};

std::string XdmcpQuery();
// One TCP display at a 4-byte IPv4 address, no authentication and no
// authorisation.
std::string XdmcpRequest(uint16_t display, const uint8_t address[4], std::string_view manufacturer);
std::string XdmcpManage(uint32_t session, uint16_t display, std::string_view displayClass);
std::string XdmcpKeepAlive(uint16_t display, uint32_t session);

// An answer: its opcode and the fields the client uses.
struct XdmcpReply {
  uint16_t opcode = 0;
  std::string hostname;  // Willing, Unwilling
  std::string status;    // Willing, Unwilling, Decline, Failed
  uint32_t session = 0;  // Accept, Refuse, Failed, Alive
  bool running = false;  // Alive
};
// Nothing for a packet that is not a whole XDMCP version 1 answer.
std::optional<XdmcpReply> ParseXdmcpReply(std::string_view packet);

}  // namespace pcv::xktr
