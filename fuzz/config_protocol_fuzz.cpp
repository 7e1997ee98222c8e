// The configuration protocol as the X server reads it: the bytes are what a
// client sends to "wincfg" (then "cancel" and "quit"), and the server's
// replies are read until it ends the session.  The server keeps running
// across inputs, with what they applied; one that stopped it is started
// again, reading back its [NVRAM].
#include "fuzz/xktr_rig.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzPc* pc = fuzz::XktrPc();
  pc->beginInput(50);
  fuzz::ExchangeWithServer(pc, "wincfg", std::string(fuzz::Text(data, size)) + "\ncancel\nquit\n");
  return 0;
}
