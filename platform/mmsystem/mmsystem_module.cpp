// The MMSYSTEM module: a DLL in the system directory.  Ordinals follow
// MMSYSTEM.DLL of Windows 3.1.
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/mmsystem/mmsystem.h"

namespace win16 {

DWORD timeGetTime() { return GetTickCount(); }
UINT waveOutGetNumDevs() { return 0; }
UINT waveInGetNumDevs() { return 0; }

namespace {

const pcv::ModuleDef kMmsystem{
    .name = "MMSYSTEM",
    .fileName = "MMSYSTEM.DLL",
    .kind = pcv::ModuleKind::Library,
    .exports =
        {
            // clang-format off
            // ordinal, name, entry
            {401,  "waveOutGetNumDevs",   PCV_PROC(waveOutGetNumDevs)},
            {501,  "waveInGetNumDevs",    PCV_PROC(waveInGetNumDevs)},
            {607,  "timeGetTime",         PCV_PROC(timeGetTime)},
            // clang-format on
        },
    .heapSize = 0,
    .systemDir = true,
};
pcv::ModuleRegistration reg(kMmsystem);

}  // namespace
}  // namespace win16
