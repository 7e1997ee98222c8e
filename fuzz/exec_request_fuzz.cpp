// A command request as the X server's "execd" reads it: the bytes are what
// a client sends, made whole with the NULs its four fields end with, and
// the server must answer with its status byte (0 started, 1 and a text
// not) before it closes.  Logins are the simulated reports, so that no
// host display starts; no user interface listens for them.
#include "fuzz/fuzz_pc.h"
#include "fuzz/local_sockets.h"
#include "xserver/xktr.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzPc* pc =
      new fuzz::FuzzPc({&vostsock::VostsockModule(), &vostsock::VkmainModule(), &xktr::XktrModule()});
  pc->beginInput(50);
  pc->pc().config().settings["xktr.login"] = "simulated";
  if (!xktr::ServerRunning()) {
    kernel::SpawnTask("XKTR", [] { return static_cast<int>(xktr::VOSTASTARTUP("")); });
  }
  bool done = false;
  const std::string request = std::string(fuzz::Text(data, size)) + std::string(4, '\0');
  pc->runTask(
      [&] {
        fuzz::StartSockets();
        const win16::INT s = fuzz::ConnectLocal("execd");
        if (s >= 0) {
          const std::string answer = fuzz::Exchange(s, request);
          vostsock::VKCLOSESOCKET(s);
          if (answer.empty() || (answer[0] != 0 && answer[0] != 1))
            fuzz::Finding("execd answered without its status byte");
        } else if (xktr::ServerRunning()) {
          fuzz::Finding("the running server does not take a connection");
        }
        vostsock::VKCLEANUP();
        done = true;
      },
      [&] { return done; });
  return 0;
}
