// A command request as the X server's "execd" reads it: the bytes are what
// a client sends, made whole with the NULs its four fields end with, and
// the server must answer with its status byte (0 started, 1 and a text
// not) before it closes.  Logins are the simulated reports, so that no
// host display starts; no user interface listens for them.
#include "fuzz/xktr_rig.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzPc* pc = fuzz::XktrPc();
  pc->beginInput(50);
  pc->pc().config().settings["xktr.login"] = "simulated";
  const auto answer =
      fuzz::ExchangeWithServer(pc, "execd", std::string(fuzz::Text(data, size)) + std::string(4, '\0'));
  if (answer && (answer->empty() || ((*answer)[0] != 0 && (*answer)[0] != 1)))
    fuzz::Finding("execd answered without its status byte");
  return 0;
}
