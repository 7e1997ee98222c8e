// What the library reads of the PC's configuration.
#pragma once

#include <string>

#include "platform/kernel/types.h"

namespace pcv::vostsock {

// [VOSTSOCK] log_nm_errors and capabilities of VOSTA.INI.
void ReadLibrarySettings(int& logNmErrors, int& capabilities);
// [NVRAM] net-network-software-type of VOSTA.INI: at most 15 characters.
std::string NetworkTypeSetting();
// DPMI 0500h total physical pages times the page size of DPMI 0604h.
win16::DWORD PhysicalMemoryBytes();

}  // namespace pcv::vostsock
