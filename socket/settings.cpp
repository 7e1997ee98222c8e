// The library's settings in VOSTA.INI (in the Windows directory).
#include "socket/settings.h"

#include "platform/kernel/profile.h"
#include "platform/pc/pc.h"
#include "setup/productini/product_ini.h"

namespace pcv::vostsock {

void ReadLibrarySettings(int& logNmErrors, int& capabilities) {
  logNmErrors = static_cast<int16_t>(
      win16::GetPrivateProfileInt("VOSTSOCK", "log_nm_errors", 0, setup::kProductIni));
  capabilities = static_cast<int16_t>(
      win16::GetPrivateProfileInt("VOSTSOCK", "capabilities", -1, setup::kProductIni));
}

std::string NetworkTypeSetting() {
  char type[16] = {};
  win16::GetPrivateProfileString(setup::kSectionNvram, setup::kKeyNetworkSoftwareType, "", type,
                                 sizeof type, setup::kProductIni);
  return type;
}

// The figure DPMI 0500h reports as total physical pages, in 4096-byte pages.
win16::DWORD PhysicalMemoryBytes() { return Pc::current().config().physicalPages * 4096u; }

}  // namespace pcv::vostsock
