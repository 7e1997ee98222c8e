// INT 2Fh, the multiplex interrupt.
//
// 1600h is the enhanced-mode check (AL = major, AH = minor version while
// Windows runs; AL = 0 in DOS outside Windows).  1684h gives the
// protected-mode API entry of a virtual device in ES:DI, from a registry
// that stand-ins fill; an unknown device gives 0:0.  Other multiplex ids go
// down a chain of handlers (the newest first), after any resident program
// that hooked the vector itself.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/dos/regs.h"
#include "platform/dpmi/dpmi.h"
#include "platform/kernel/types.h"

namespace pcv::dos {

// The API entry of a virtual device, called far with the caller's registers.
using VirtualDeviceEntry = std::function<void(dpmi::Regs&)>;
// Registers a device id (22C6h, 329Bh...); returns the entry's far address.
// A second registration of an id replaces the entry and keeps the address.
win16::FARPTR RegisterVirtualDevice(uint16_t id, VirtualDeviceEntry entry);
void UnregisterVirtualDevice(uint16_t id);
// Calls the device entry at `entry` (the ES:DI that 1684h gave); false when
// no device is there.
bool CallVirtualDevice(win16::FARPTR entry, dpmi::Regs& regs);

// A handler for other multiplex ids: true when it answered the call.
using MultiplexHandler = std::function<bool(RealModeRegs&)>;
int AddMultiplexHandler(MultiplexHandler handler);
void RemoveMultiplexHandler(int id);

// INT 2Fh issued by protected-mode code: 1600h and 1684h are answered in
// protected mode, the rest is reflected to real mode (segment registers are
// not carried across).
void Int2FProtected(dpmi::Regs& regs);

// Whether the Windows session runs (false while the DOS phase runs programs
// outside Windows).  True unless the DOS phase says otherwise.
bool WindowsRunning();
void SetWindowsRunning(bool running);

}  // namespace pcv::dos
