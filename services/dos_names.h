// Names that arrive from the network and become file names on the PC: the
// checks the services share before a name reaches the file system.
#pragma once

#include <string_view>

namespace pcv::services {

// A DOS device name (CON, PRN, AUX, NUL, CLOCK$, COM1-9, LPT1-9), with or
// without an extension, case-blind: opening it would reach the device.
bool IsDeviceName(std::string_view component);

// One plain file name: not empty, no '\\', '/' or ':', not "." or "..",
// not a device name.
bool IsPlainName(std::string_view name);

}  // namespace pcv::services
