// The module definitions of WINSOCK.DLL: the host-sockets stack, and the
// product's own TCP/IP stack (the same DLL with getifflags).  Either one is
// the PC's winsock.dll, by the stub file on its disk.
#pragma once

#include "platform/kernel/module.h"

namespace pcv::winsock {

const ModuleDef& WinsockModule();
const ModuleDef& ProductWinsockModule();
// True when the loaded winsock.dll is the product's own stack.
bool ProductStackLoaded();

}  // namespace pcv::winsock
