// VSUI's resource script: its dialogs, pages and accelerators.
#pragma once

#include "platform/resource/rc.h"

namespace pcv::vsui {

const resource::ResourceScript& VsuiResources();

}  // namespace pcv::vsui
