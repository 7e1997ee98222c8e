// WinHelp: no help viewer runs; each call is recorded for tests.
#include "platform/controls/controls.h"
#include "platform/pc/pc.h"
#include "platform/stubs/stubs.h"

namespace pcv::stubs {

namespace {
struct HelpState {
  std::vector<HelpCall> calls;
};
}  // namespace

const std::vector<HelpCall>& WinHelpLog() { return Pc::current().state<HelpState>().calls; }

}  // namespace pcv::stubs

namespace win16 {

BOOL WinHelp(HWND, LPCSTR file, UINT command, DWORD data) {
  pcv::stubs::HelpCall call;
  call.file = file ? file : "";
  call.command = command;
  call.data = data;
  // These commands pass a far pointer to a key string.
  if (command == HELP_KEY || command == HELP_PARTIALKEY || command == HELP_COMMAND) {
    if (data) pcv::ReadFarString(data, &call.key);
  }
  pcv::Pc::current().state<pcv::stubs::HelpState>().calls.push_back(call);
  return TRUE;
}

}  // namespace win16
