// Native interrupt services of DOS and the BIOS.
//
// A service is registered per interrupt vector, and INT 21h services per
// function (AH).  CallInterrupt() is how protected-mode code (through DPMI
// 0300h) and DOS programs reach them.  The real-mode vector table in the
// arena decides which handler a vector reaches: while a vector still points
// at the system's own stub, its registered service runs; once a program
// hooked it, the program's native handler runs (see realmode.h).
#pragma once

#include <cstdint>

#include "platform/dos/regs.h"

namespace pcv::dos {

void RegisterInterrupt(uint8_t vector, InterruptService service);
void RegisterInt21(uint8_t function, InterruptService service);
// The service registered now (empty when none), so that a later
// registration can chain to the one it replaces.
InterruptService InterruptServiceOf(uint8_t vector);
InterruptService Int21Service(uint8_t function);
// Runs INT `vector` with the registers, following the vector table; false
// when nothing serves it (the registers are then unchanged, as an IRET would
// leave them).
bool CallInterrupt(uint8_t vector, RealModeRegs& regs);
// Runs the registered service of a vector, ignoring the vector table (what
// the system stub of that vector does).
bool RunSystemService(uint8_t vector, RealModeRegs& regs);

}  // namespace pcv::dos
