// VSSTART: the program of the product's Program Manager items.  It hands
// its argument (a session icon file, usually) to the running user
// interface, or starts the user interface with it.
#pragma once

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace pcv::vsstart {

constexpr win16::UINT WM_VSUI_STARTARG = 1045;

const ModuleDef& VsstartModule();

}  // namespace pcv::vsstart
