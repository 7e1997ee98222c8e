#include "platform/dos/interrupts.h"

#include <array>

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
}

void RegisterInt21(uint8_t function, InterruptService service) {
  Table().int21[function] = std::move(service);
}

bool CallInterrupt(uint8_t vector, RealModeRegs& regs) {
  auto& t = Table();
  if (vector == 0x21) {
    auto& s = t.int21[regs.ah()];
    if (s) {
      s(regs);
      return true;
    }
  }
  auto& s = t.vectors[vector];
  if (!s) return false;
  s(regs);
  return true;
}

}  // namespace pcv::dos
