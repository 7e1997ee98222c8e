// FIXME: VOSTA.INI is read once the profile functions exist; until then the
// defaults apply (no network).
#include "socket/settings.h"

#include "platform/pc/pc.h"

namespace pcv::vostsock {

void ReadLibrarySettings(int& logNmErrors, int& capabilities) {
  logNmErrors = 0;
  capabilities = -1;
}

std::string NetworkTypeSetting() { return ""; }

win16::DWORD PhysicalMemoryBytes() { return Pc::current().config().physicalPages * 4096u; }

}  // namespace pcv::vostsock
