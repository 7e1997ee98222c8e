// A stand-by DTA for the find functions while nothing else keeps one.
//
// The real-mode side of DOS (INT 21h 1Ah/2Fh, the PSPs of DOS programs)
// owns the DTA and defines these two functions; the weak definitions here
// only take effect in a build without it: the task's own DTA once set, else
// its PSP:0080h, else a record of DOS's own in conventional memory.
#include "platform/dos/dta.h"

#include "platform/kernel/kernel.h"
#include "platform/kernel/tasks.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

namespace {
struct FallbackDta {
  bool set = false;
  uint32_t linear = 0;
};
struct HostFallbackDta {
  FallbackDta dta;
};

FallbackDta& Current() {
  Pc& pc = Pc::current();
  return pc.currentTask() ? pc.currentTask()->state_of<FallbackDta>() : pc.state<HostFallbackDta>().dta;
}
}  // namespace

__attribute__((weak)) uint32_t CurrentDtaLinear() {
  FallbackDta& d = Current();
  if (!d.set) {
    auto* info = kernel::CurrentInfo();
    if (info && info->pdbSegment) {
      d.linear = win16::RealToLinear(info->pdbSegment, 0x80);
    } else {
      d.linear = win16::RealToLinear(win16::HIWORD(win16::GlobalDosAlloc(0x80)), 0);
    }
    // 0 (no memory) is no DTA; the vector table is never one.
    d.set = d.linear != 0;
  }
  return d.linear;
}

__attribute__((weak)) void SetDta(uint16_t seg, uint16_t off) {
  FallbackDta& d = Current();
  d.linear = win16::RealToLinear(seg, off);
  d.set = true;
}

}  // namespace pcv::dos
