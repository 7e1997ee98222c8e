// KERNEL's view of the DOS environment: the task's environment block.
#pragma once

#include "platform/kernel/types.h"

namespace win16 {

// A far pointer to the running task's environment block: a real block in
// the PC's memory of NUL-ended "NAME=value" strings and a final NUL.  It is
// remade from the task's environment at each call (moving when it grows).
FARPTR GetDOSEnvironment();

}  // namespace win16
