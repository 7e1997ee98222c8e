// nbunload, the unloader of resident DOS network modules.
#pragma once

#include "platform/kernel/module.h"

namespace pcv::net {
const ModuleDef& NbunloadModule();
}  // namespace pcv::net
