// DOS3Call: INT 21h for protected-mode callers.
//
// The caller's DS and ES hold selectors.  Functions that take buffers have
// them copied through a transfer block in conventional memory (file names,
// reads and writes in pieces, the current directory, find records through
// the protected-mode DTA), each bounded by its descriptor's limit.  Functions
// without pointers go to DOS as they are; a function with pointers this
// layer does not translate fails with error 1 rather than reading a selector
// as a segment.
#pragma once

#include "platform/dos/regs.h"

namespace win16 {

void DOS3Call(pcv::dos::RealModeRegs& regs);

}  // namespace win16
