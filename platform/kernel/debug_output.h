// OutputDebugString: what a program tells the debugger goes to the host's
// standard error.
#pragma once

#include "platform/kernel/types.h"

namespace win16 {

void OutputDebugString(LPCSTR text);

}  // namespace win16
