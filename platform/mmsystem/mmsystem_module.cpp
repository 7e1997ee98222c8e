// The MMSYSTEM module: a DLL in the system directory.  Ordinals follow
// MMSYSTEM.DLL of Windows 3.1.
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/mmsystem/mmsystem.h"

namespace win16 {

DWORD timeGetTime() { return GetTickCount(); }

namespace {

const pcv::ModuleDef kMmsystem{
    .name = "MMSYSTEM",
    .fileName = "MMSYSTEM.DLL",
    .kind = pcv::ModuleKind::Library,
    .exports =
        {
            // clang-format off
            // ordinal, name, entry
            {401,  "waveOutGetNumDevs",      PCV_PROC(waveOutGetNumDevs)},
            {402,  "waveOutGetDevCaps",      PCV_PROC(waveOutGetDevCaps)},
            {404,  "waveOutOpen",            PCV_PROC(waveOutOpen)},
            {405,  "waveOutClose",           PCV_PROC(waveOutClose)},
            {406,  "waveOutPrepareHeader",   PCV_PROC(waveOutPrepareHeader)},
            {407,  "waveOutUnprepareHeader", PCV_PROC(waveOutUnprepareHeader)},
            {408,  "waveOutWrite",           PCV_PROC(waveOutWrite)},
            {411,  "waveOutReset",           PCV_PROC(waveOutReset)},
            {501,  "waveInGetNumDevs",       PCV_PROC(waveInGetNumDevs)},
            {502,  "waveInGetDevCaps",       PCV_PROC(waveInGetDevCaps)},
            {607,  "timeGetTime",         PCV_PROC(timeGetTime)},
            // clang-format on
        },
    .heapSize = 0,
    .systemDir = true,
};
pcv::ModuleRegistration reg(kMmsystem);

}  // namespace
}  // namespace win16
