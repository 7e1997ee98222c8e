// The library's settings in VOSTA.INI (in the Windows directory).
#include "socket/settings.h"

#include <cstring>

#include "platform/dpmi/dpmi.h"
#include "platform/kernel/kernel.h"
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

// DPMI 0500h fills a 48-byte record whose dword at 18h is the total of
// physical pages; 0604h (DPMI 1.0, which a 0.9 host lacks) gives the page
// size in BX:CX.
win16::DWORD PhysicalMemoryBytes() {
  win16::DWORD block = win16::GlobalDosAlloc(48);
  if (!block) return 0;
  win16::WORD sel = win16::LOWORD(block);
  dpmi::Regs r;
  r.ax = 0x0500;
  r.es = sel;
  r.di = 0;
  dpmi::Int31(r);
  win16::DWORD pages = 0;
  if (!r.carry) {
    const auto* info = static_cast<const uint8_t*>(win16::HostPtrOf(win16::MAKELP(sel, 0), 48));
    if (info) std::memcpy(&pages, info + 0x18, 4);
  }
  win16::GlobalDosFree(sel);
  dpmi::Regs ps;
  ps.ax = 0x0604;
  dpmi::Int31(ps);
  win16::DWORD pageSize = ps.carry ? 4096u : (win16::DWORD(ps.bx) << 16) | ps.cx;
  return pages * pageSize;
}

}  // namespace pcv::vostsock
