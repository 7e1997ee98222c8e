// Local sockets for the fuzz targets that play one side of a conversation:
// the socket library started in the calling task, and an exchange that
// sends every byte while it reads, so that neither side waits on a full
// buffer.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "platform/kernel/kernel.h"
#include "socket/vostsock.h"

namespace pcv::fuzz {

using namespace vostsock;

inline void StartSockets() {
  if (win16::LoadLibrary("VOSTSOCK.DLL") < 32) return;
  VKDATA d{};
  VKSTARTUP(2, "NONET", nullptr, &d);
}

inline SOCKADDR_LOCAL LocalName(const char* name) {
  SOCKADDR_LOCAL a{};
  a.family = VKAF_LOCAL;
  std::strncpy(a.name, name, sizeof a.name - 1);
  return a;
}

// A listening local socket, and the first connection it takes while the
// caller yields `tries` times; -1 when none came.
inline INT AcceptLocal(const char* name, int tries = 100) {
  INT l = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
  SOCKADDR_LOCAL a = LocalName(name);
  DWORD on = 1;
  if (VKBIND(l, &a, sizeof a) != 0 || VKLISTEN(l, 1) != 0 ||
      VKIOCTLSOCKET(l, static_cast<LONG>(VKFIONBIO), &on) != 0) {
    VKCLOSESOCKET(l);
    return -1;
  }
  INT c = -1;
  for (int i = 0; i < tries && c < 0; ++i) {
    c = VKACCEPT(l, nullptr, nullptr);
    if (c < 0) win16::Yield();
  }
  VKCLOSESOCKET(l);
  return c;
}

// A connection to a local service, tried while it may still be starting.
inline INT ConnectLocal(const char* name) {
  for (int i = 0; i < 100; ++i) {
    INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    SOCKADDR_LOCAL a = LocalName(name);
    if (VKCONNECT(s, &a, sizeof a) == 0) return s;
    VKCLOSESOCKET(s);
    win16::Yield();
  }
  return -1;
}

// Sends `out` whole (unless the peer goes), reading all the while, then
// (with `toTheEnd`) reads until the peer closes; returns what came.
inline std::string Exchange(INT s, std::string_view out, bool toTheEnd = true) {
  DWORD on = 1;
  VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &on);
  std::string in;
  char buf[512];
  size_t sent = 0;
  for (;;) {
    if (sent == out.size() && !toTheEnd) break;
    bool moved = false;
    if (sent < out.size()) {
      const INT n = VKSEND(s, out.data() + sent, static_cast<INT>(std::min<size_t>(out.size() - sent, 512)), 0);
      if (n > 0) sent += static_cast<size_t>(n), moved = true;
      else if (n < 0 && VKGETERRNO() != WSAEWOULDBLOCK) sent = out.size();
    }
    const INT n = VKRECV(s, buf, sizeof buf, 0);
    if (n > 0) {
      in.append(buf, static_cast<size_t>(n));
      moved = true;
    } else if (n == 0 || VKGETERRNO() != WSAEWOULDBLOCK) {
      break;
    }
    if (!moved) win16::Yield();
  }
  return in;
}

}  // namespace pcv::fuzz
