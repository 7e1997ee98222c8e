// MMSYSTEM: the multimedia system library.  So far it has its timer entry
// and reports no wave devices; wave output comes with its own stand-in.
#pragma once

#include "platform/kernel/types.h"

namespace win16 {

// Milliseconds since the PC started.
DWORD timeGetTime();
// The number of wave output (input) devices: none yet.
UINT waveOutGetNumDevs();
UINT waveInGetNumDevs();

}  // namespace win16
