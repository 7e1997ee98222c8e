// The KERNEL module: part of the system, loaded with the PC.  Its module
// handle owns the system's own blocks (the global atom table...).
//
// Rows are in ordinal order, numbered as Windows 3.1 numbers KERNEL's
// entries, so that programs that bind by ordinal find the same entry; every
// entry KERNEL implements has its row, so that binding by name finds it.
// (GetTickCount, the global atoms and GetFreeSystemResources are USER's, as
// in Windows.)
#include "platform/kernel/kernel.h"
#include "platform/dos/dos3call.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/thunks.h"
#include "platform/resource/resource.h"

namespace pcv::kernel {
namespace {

using namespace win16;

const ModuleDef kKernel{
    .name = "KERNEL",
    .fileName = "KRNL386.EXE",
    .kind = ModuleKind::Library,
    .exports =
        {
            // clang-format off
            // ordinal, name, entry
            {3,   "GetVersion",                PCV_PROC(GetVersion)},
            {4,   "LocalInit",                 PCV_PROC(LocalInit)},
            {5,   "LocalAlloc",                PCV_PROC(LocalAlloc)},
            {6,   "LocalReAlloc",              PCV_PROC(LocalReAlloc)},
            {7,   "LocalFree",                 PCV_PROC(LocalFree)},
            {8,   "LocalLock",                 PCV_PROC(LocalLock)},
            {9,   "LocalUnlock",               PCV_PROC(LocalUnlock)},
            {10,  "LocalSize",                 PCV_PROC(LocalSize)},
            {11,  "LocalHandle",               PCV_PROC(LocalHandle)},
            {12,  "LocalFlags",                PCV_PROC(LocalFlags)},
            {13,  "LocalCompact",              PCV_PROC(LocalCompact)},
            {15,  "GlobalAlloc",               PCV_PROC(GlobalAlloc)},
            {16,  "GlobalReAlloc",             PCV_PROC(GlobalReAlloc)},
            {17,  "GlobalFree",                PCV_PROC(GlobalFree)},
            {18,  "GlobalLock",                PCV_PROC(GlobalLock)},
            {19,  "GlobalUnlock",              PCV_PROC(GlobalUnlock)},
            {20,  "GlobalSize",                PCV_PROC(GlobalSize)},
            {21,  "GlobalHandle",              PCV_PROC(GlobalHandle)},
            {22,  "GlobalFlags",               PCV_PROC(GlobalFlags)},
            {23,  "LockSegment",               PCV_PROC(LockSegment)},
            {24,  "UnlockSegment",             PCV_PROC(UnlockSegment)},
            {25,  "GlobalCompact",             PCV_PROC(GlobalCompact)},
            {29,  "Yield",                     PCV_PROC(Yield)},
            {33,  "LockCurrentTask",           PCV_PROC(LockCurrentTask)},
            {36,  "GetCurrentTask",            PCV_PROC(GetCurrentTask)},
            {37,  "GetCurrentPDB",             PCV_PROC(GetCurrentPDB)},
            {47,  "GetModuleHandle",           PCV_PROC(GetModuleHandle)},
            {48,  "GetModuleUsage",            PCV_PROC(GetModuleUsage)},
            {49,  "GetModuleFileName",         PCV_PROC(GetModuleFileName)},
            {50,  "GetProcAddress",            PCV_PROC(GetProcAddress)},
            {51,  "MakeProcInstance",          PCV_PROC(MakeProcInstance)},
            {52,  "FreeProcInstance",          PCV_PROC(FreeProcInstance)},
            {54,  "GetInstanceData",           PCV_PROC(GetInstanceData)},
            {55,  "Catch",                     PCV_PROC(Catch)},
            {56,  "Throw",                     PCV_PROC(Throw)},
            {57,  "GetProfileInt",             PCV_PROC(GetProfileInt)},
            {58,  "GetProfileString",          PCV_PROC(GetProfileString)},
            {59,  "WriteProfileString",        PCV_PROC(WriteProfileString)},
            {60,  "FindResource",              PCV_PROC(FindResource)},
            {61,  "LoadResource",              PCV_PROC(LoadResource)},
            {62,  "LockResource",              PCV_PROC(LockResource)},
            {63,  "FreeResource",              PCV_PROC(FreeResource)},
            {65,  "SizeofResource",            PCV_PROC(SizeofResource)},
            {68,  "InitAtomTable",             PCV_PROC(InitAtomTable)},
            {69,  "FindAtom",                  PCV_PROC(FindAtom)},
            {70,  "AddAtom",                   PCV_PROC(AddAtom)},
            {71,  "DeleteAtom",                PCV_PROC(DeleteAtom)},
            {72,  "GetAtomName",               PCV_PROC(GetAtomName)},
            {73,  "GetAtomHandle",             PCV_PROC(GetAtomHandle)},
            {74,  "OpenFile",                  PCV_PROC(OpenFile)},
            {81,  "_lclose",                   PCV_PROC(_lclose)},
            {82,  "_lread",                    PCV_PROC(_lread)},
            {83,  "_lcreat",                   PCV_PROC(_lcreat)},
            {84,  "_llseek",                   PCV_PROC(_llseek)},
            {85,  "_lopen",                    PCV_PROC(_lopen)},
            {86,  "_lwrite",                   PCV_PROC(_lwrite)},
            {87,  "lstrcmp",                   PCV_PROC(lstrcmp)},
            {88,  "lstrcpy",                   PCV_PROC(lstrcpy)},
            {89,  "lstrcat",                   PCV_PROC(lstrcat)},
            {90,  "lstrlen",                   PCV_PROC(lstrlen)},
            {92,  "GetTempDrive",              PCV_PROC(GetTempDrive)},
            {95,  "LoadLibrary",               PCV_PROC(LoadLibrary)},
            {96,  "FreeLibrary",               PCV_PROC(FreeLibrary)},
            {97,  "GetTempFileName",           PCV_PROC(GetTempFileName)},
            {102, "DOS3Call",                  PCV_PROC(DOS3Call)},
            {107, "SetErrorMode",              PCV_PROC(SetErrorMode)},
            {115, "OutputDebugString",         PCV_PROC(OutputDebugString)},
            {122, "IsTaskLocked",              PCV_PROC(IsTaskLocked)},
            {127, "GetPrivateProfileInt",      PCV_PROC(GetPrivateProfileInt)},
            {128, "GetPrivateProfileString",   PCV_PROC(GetPrivateProfileString)},
            {129, "WritePrivateProfileString", PCV_PROC(WritePrivateProfileString)},
            {131, "GetDOSEnvironment",         PCV_PROC(GetDOSEnvironment)},
            {132, "GetWinFlags",               PCV_PROC(GetWinFlags)},
            {134, "GetWindowsDirectory",       PCV_PROC(GetWindowsDirectory)},
            {135, "GetSystemDirectory",        PCV_PROC(GetSystemDirectory)},
            {150, "DirectedYield",             PCV_PROC(DirectedYield)},
            {166, "WinExec",                   PCV_PROC(WinExec)},
            {169, "GetFreeSpace",              PCV_PROC(GetFreeSpace)},
            {175, "AllocSelector",             PCV_PROC(AllocSelector)},
            {176, "FreeSelector",              PCV_PROC(FreeSelector)},
            {177, "PrestoChangoSelector",      PCV_PROC(PrestoChangoSelector)},
            {184, "GlobalDosAlloc",            PCV_PROC(GlobalDosAlloc)},
            {185, "GlobalDosFree",             PCV_PROC(GlobalDosFree)},
            {186, "GetSelectorBase",           PCV_PROC(GetSelectorBase)},
            {187, "SetSelectorBase",           PCV_PROC(SetSelectorBase)},
            {188, "GetSelectorLimit",          PCV_PROC(GetSelectorLimit)},
            {189, "SetSelectorLimit",          PCV_PROC(SetSelectorLimit)},
            {197, "GlobalFix",                 PCV_PROC(GlobalFix)},
            {198, "GlobalUnfix",               PCV_PROC(GlobalUnfix)},
            {199, "SetHandleCount",            PCV_PROC(SetHandleCount)},
            {320, "IsTask",                    PCV_PROC(IsTask)},
            {334, "IsBadReadPtr",              PCV_PROC(IsBadReadPtr)},
            {335, "IsBadWritePtr",             PCV_PROC(IsBadWritePtr)},
            {336, "IsBadCodePtr",              PCV_PROC(IsBadCodePtr)},
            {337, "IsBadStringPtr",            PCV_PROC(IsBadStringPtr)},
            {346, "IsBadHugeReadPtr",          PCV_PROC(IsBadHugeReadPtr)},
            {347, "IsBadHugeWritePtr",         PCV_PROC(IsBadHugeWritePtr)},
            {353, "lstrcpyn",                  PCV_PROC(lstrcpyn)},
            // clang-format on
        },
    .heapSize = 0,
    .boot = true,
};
ModuleRegistration reg(kKernel);

}  // namespace
}  // namespace pcv::kernel
