#include "platform/dos/dta.h"

#include "platform/dos/process_private.h"
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"

namespace pcv::dos {

uint32_t CurrentDtaLinear() {
  auto& t = detail::TaskDos();
  if (t.dtaSet) return win16::RealToLinear(t.dtaSeg, t.dtaOff);
  uint16_t psp = CurrentPsp();
  if (psp) return win16::RealToLinear(psp, 0x80);
  return win16::RealToLinear(sysarea::kDosDataSeg, sysarea::kDefaultDtaOff);
}

uint8_t* CurrentDtaBytes(uint32_t len) {
  auto& t = detail::TaskDos();
  if (t.dtaSet) return RealModeBytes(t.dtaSeg, t.dtaOff, len);
  const uint32_t lin = CurrentDtaLinear();
  return RealModeBytes(static_cast<uint16_t>(lin >> 4), static_cast<uint16_t>(lin & 0xF), len);
}

void SetDta(uint16_t seg, uint16_t off) {
  auto& t = detail::TaskDos();
  t.dtaSet = true;
  t.dtaSeg = seg;
  t.dtaOff = off;
}

}  // namespace pcv::dos
