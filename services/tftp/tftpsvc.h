// TFTPSVC.EXE: the PC's file transfer service.  A minimised program that
// serves TFTP read and write requests on UDP port 69 under the root
// directory of the server's configuration, one transfer at a time.
#pragma once

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace pcv::services::tftp {

inline constexpr const char kServiceClass[] = "KTR_VSTftpsvcWClass";
inline constexpr const char kRootKey[] = "exec-tftpsvc-root-directory";
inline constexpr const char kOverwriteKey[] = "exec-tftp-overwrite-files";

// From the X server when the two settings change.
constexpr win16::UINT WM_TFTPSVC_RELOAD_ROOT = 0x0400 + 11;
constexpr win16::UINT WM_TFTPSVC_RELOAD_OVERWRITE = 0x0400 + 12;

// The system-menu command of the settings dialog.
constexpr win16::UINT kSettingsCommand = 16;

const ModuleDef& TftpsvcModule();

}  // namespace pcv::services::tftp
