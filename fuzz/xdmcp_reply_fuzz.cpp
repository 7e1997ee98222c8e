// The login client's reading of a display manager's XDMCP answer: any
// datagram either reads as an answer or is refused, never read past.
#include <string_view>

#include "xserver/xdmcp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pcv::xktr::ParseXdmcpReply(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
