// Native interrupt services of DOS and the BIOS.
//
// A service is registered per interrupt vector, and INT 21h services per
// function (AH).  CallInterrupt() is how protected-mode code (through DPMI
// 0300h) and DOS programs reach them.  The real-mode vector table in the
// arena decides which handler a vector reaches: while a vector still points
// at the system's own handler, its registered service runs.
#pragma once

#include <cstdint>

#include "platform/dos/regs.h"

namespace pcv::dos {

void RegisterInterrupt(uint8_t vector, InterruptService service);
void RegisterInt21(uint8_t function, InterruptService service);
// Runs INT `vector` with the registers; false when nothing serves it (the
// registers are then unchanged, as an IRET would leave them).
bool CallInterrupt(uint8_t vector, RealModeRegs& regs);

}  // namespace pcv::dos
