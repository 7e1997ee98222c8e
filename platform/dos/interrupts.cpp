#include "platform/dos/interrupts.h"

#include <array>

#include "platform/dos/bios.h"
#include "platform/dos/realmode.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

namespace {
struct InterruptTable {
  std::array<InterruptService, 256> vectors;
  std::array<InterruptService, 256> int21;
};
InterruptTable& Table() { return Pc::current().state<InterruptTable>(); }
}  // namespace

void RegisterInterrupt(uint8_t vector, InterruptService service) {
  Table().vectors[vector] = std::move(service);
  InstallSystemVector(vector);
}

void RegisterInt21(uint8_t function, InterruptService service) {
  Table().int21[function] = std::move(service);
  InstallSystemVector(0x21);
}

InterruptService InterruptServiceOf(uint8_t vector) { return Table().vectors[vector]; }

InterruptService Int21Service(uint8_t function) { return Table().int21[function]; }

bool RunSystemService(uint8_t vector, RealModeRegs& regs) {
  auto& t = Table();
  if (vector == 0x21) {
    // Copies: a service may register another while it runs.
    InterruptService s = t.int21[regs.ah()];
    if (s) {
      // The InDOS flag counts DOS calls in progress, for resident programs
      // that must not re-enter DOS.
      struct InDos {
        uint32_t a = win16::RealToLinear(sysarea::kDosDataSeg, sysarea::kInDosOff);
        InDos() { Adjust(1); }
        ~InDos() { Adjust(-1); }
        void Adjust(int d) {
          auto& mem = Pc::current().memory();
          mem.write8(a, static_cast<uint8_t>(mem.read8(a) + d));
        }
      } inDos;
      s(regs);
      return true;
    }
  }
  InterruptService s = t.vectors[vector];
  if (!s) return false;
  s(regs);
  return true;
}

bool CallInterrupt(uint8_t vector, RealModeRegs& regs) {
  // Every interrupt is a moment where the BIOS clock may have ticked.
  bios::RefreshTicks();
  win16::SEGPTR h = GetVector(vector);
  return CallRealMode(static_cast<uint16_t>(h >> 16), static_cast<uint16_t>(h & 0xFFFF), regs);
}

}  // namespace pcv::dos
