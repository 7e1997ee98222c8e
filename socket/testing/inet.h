// Internet addresses for the tests of the library's network sockets.
#pragma once

#include <arpa/inet.h>

#include "platform/winsock/winsock.h"
#include "socket/vostsock.h"

namespace pcv::vostsock::testing {

inline winsock::SOCKADDR_IN Loopback(int port) {
  winsock::SOCKADDR_IN a{};
  a.sin_family = VKAF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace pcv::vostsock::testing
