// The X server stand-in for the fuzz targets that talk to one of its local
// services: started when it does not run (again after an input stopped it
// or a new PC), and one request exchanged with a service.
#pragma once

#include <optional>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "fuzz/local_sockets.h"
#include "platform/kernel/kernel.h"
#include "xserver/xktr.h"

namespace pcv::fuzz {

inline FuzzPc* XktrPc() {
  static FuzzPc* pc = new FuzzPc({&vostsock::VostsockModule(), &vostsock::VkmainModule(), &xktr::XktrModule()});
  return pc;
}

// Sends `request` to `service` and reads until the server closes; what it
// answered, or nothing when no connection was made (a finding while the
// server runs).
inline std::optional<std::string> ExchangeWithServer(FuzzPc* pc, const char* service, const std::string& request) {
  if (!xktr::ServerRunning()) {
    kernel::SpawnTask("XKTR", [] { return static_cast<int>(xktr::VOSTASTARTUP("")); });
  }
  std::optional<std::string> answer;
  bool done = false;
  pc->runTask(
      [&] {
        StartSockets();
        const win16::INT s = ConnectLocal(service);
        if (s >= 0) {
          answer = Exchange(s, request);
          vostsock::VKCLOSESOCKET(s);
        } else if (xktr::ServerRunning()) {
          Finding("the running server does not take a connection");
        }
        vostsock::VKCLEANUP();
        done = true;
      },
      [&] { return done; });
  return answer;
}

}  // namespace pcv::fuzz
