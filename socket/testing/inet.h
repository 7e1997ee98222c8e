// Internet addresses and host ports for the tests of network sockets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "platform/kernel/types.h"
#include "platform/winsock/winsock.h"
#include "testsupport/host_peer.h"

namespace pcv::vostsock::testing {

// A 4.3BSD internet socket address as callers of the library pass it.
struct InetAddress {
  win16::WORD family = 2;
  win16::WORD port = 0;   // network order
  win16::DWORD host = 0;  // network order
  win16::BYTE zero[8] = {};
};
static_assert(sizeof(InetAddress) == 16);

inline InetAddress Loopback(uint16_t port) {
  InetAddress a;
  a.port = htons(port);
  a.host = htonl(INADDR_LOOPBACK);
  return a;
}

// The same loopback address as the Windows Sockets record.
inline winsock::SOCKADDR_IN WsLoopback(int port) {
  winsock::SOCKADDR_IN a{};
  a.sin_family = winsock::WS_AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr = htonl(INADDR_LOOPBACK);
  return a;
}

using pcv::testing::FreePort;

}  // namespace pcv::vostsock::testing
