// The HP ARPA Services, 3Com TCP and LAN Manager TCP back ends.
#pragma once

#include "platform/kernel/module.h"

namespace pcv::net::hparpa {
const ModuleDef& HparpaDll();    // nbhparpa.dll
const ModuleDef& ThreeComDll();  // nb3comnt.dll
const ModuleDef& MslnmnExe();    // nbmslnmn.exe
const ModuleDef& HparpaExe();    // nbhparpa.exe
const ModuleDef& ThreeComExe();  // nb3comnt.exe
}  // namespace pcv::net::hparpa
