// The configuration protocol as the X server reads it: the bytes are what a
// client sends to "wincfg" (then "cancel" and "quit"), and the server's
// replies are read until it ends the session.  The server keeps running
// across inputs, with what they applied; one that stopped it is started
// again, reading back its [NVRAM].
#include "fuzz/fuzz_pc.h"
#include "fuzz/local_sockets.h"
#include "xserver/xktr.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzPc* pc =
      new fuzz::FuzzPc({&vostsock::VostsockModule(), &vostsock::VkmainModule(), &xktr::XktrModule()});
  pc->beginInput(50);
  if (!xktr::ServerRunning()) {
    kernel::SpawnTask("XKTR", [] { return static_cast<int>(xktr::VOSTASTARTUP("")); });
  }
  bool done = false;
  const std::string request = std::string(fuzz::Text(data, size)) + "\ncancel\nquit\n";
  pc->runTask(
      [&] {
        fuzz::StartSockets();
        const win16::INT s = fuzz::ConnectLocal("wincfg");
        if (s >= 0) {
          fuzz::Exchange(s, request);
          vostsock::VKCLOSESOCKET(s);
        } else if (xktr::ServerRunning()) {
          fuzz::Finding("the running server does not take a connection");
        }
        vostsock::VKCLEANUP();
        done = true;
      },
      [&] { return done; });
  return 0;
}
