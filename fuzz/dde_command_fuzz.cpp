// The command strings of WM_DDE_EXECUTE that Program Manager takes.
#include "fuzz/fuzz_pc.h"
#include "platform/shell/dde_command.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto commands = shell::ParseDdeCommands(std::string(fuzz::Text(data, size)));
  if (commands)
    for (const shell::DdeCommand& c : *commands)
      if (c.name.empty()) fuzz::Finding("a command without a name");
  return 0;
}
