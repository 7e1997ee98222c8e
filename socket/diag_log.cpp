// The logger: texts to the X server's log input, the local service
// "diaginput".  It never waits for the service: the caller may be the very
// task the service's owner waits for, so a connection the service does not
// take within a few turns of the other tasks is given up, and the text
// with it.
#include <cstring>

#include "platform/kernel/kernel.h"
#include "socket/backend.h"

namespace pcv::vostsock {

namespace {
constexpr int kConnectTurns = 20;
}

void logDiagnostic(const std::string& text) {
  int slot = currentSlot();
  if (slot < 0) return;
  // The caller's own error number (1202 for a back end's text) survives.
  INT saved = S().tasks[slot].err;
  INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 1);
  if (s >= 0) {
    DWORD on = 1;
    VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &on);
    SOCKADDR_LOCAL a{};
    a.family = VKAF_LOCAL;
    std::strncpy(a.name, "diaginput", sizeof a.name);
    INT r = -1;
    for (int i = 0; i < kConnectTurns; ++i) {
      r = VKCONNECT(s, &a, sizeof a);
      if (r == 0 || VKGETERRNO() != WSAEINPROGRESS) break;
      Yield();
    }
    if (r == 0) VKSEND(s, text.data(), static_cast<INT>(text.size()), 0);
    VKCLOSESOCKET(s);
  }
  S().tasks[slot].err = saved;
}

}  // namespace pcv::vostsock
