// The X server's drawing-engine settings: the bytes up to a newline are
// "xktr.xvfb", the rest "xktr.xvfb-screen".  Accepted values stay in range;
// refused ones say why.
#include <string>

#include "fuzz/fuzz_pc.h"
#include "xserver/engine/engine_display.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::Text(data, size));
  const size_t nl = text.find('\n');
  const std::string xvfb = text.substr(0, nl);
  const std::string screen = nl == std::string::npos ? std::string() : text.substr(nl + 1);
  xktr::EngineOptions o;
  std::string error;
  if (!xktr::ParseEngineOptions(xvfb, screen, &o, &error)) {
    if (error.empty()) fuzz::Finding("a refused setting without a reason");
    return 0;
  }
  if (o.enabled == xvfb.empty()) fuzz::Finding("the engine on without the setting, or off with it");
  if (o.number < -1 || o.number > 32767) fuzz::Finding("a display number out of range");
  if (o.width < 64 || o.width > 4096 || o.height < 64 || o.height > 4096)
    fuzz::Finding("a screen size out of range");
  return 0;
}
