// The KERNEL module: part of the system, loaded with the PC.  Its module
// handle owns the system's own blocks (the global atom table...).
//
// Rows are in ordinal order, numbered as Windows 3.1 numbers KERNEL's
// entries, so that programs that bind by ordinal find the same entry.
#include "platform/kernel/debug_output.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"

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
            {3,    "GetVersion",          PCV_PROC(GetVersion)},
            {4,    "LocalInit",           PCV_PROC(LocalInit)},
            {5,    "LocalAlloc",          PCV_PROC(LocalAlloc)},
            {6,    "LocalReAlloc",        PCV_PROC(LocalReAlloc)},
            {7,    "LocalFree",           PCV_PROC(LocalFree)},
            {8,    "LocalLock",           PCV_PROC(LocalLock)},
            {9,    "LocalUnlock",         PCV_PROC(LocalUnlock)},
            {10,   "LocalSize",           PCV_PROC(LocalSize)},
            {11,   "LocalHandle",         PCV_PROC(LocalHandle)},
            {12,   "LocalFlags",          PCV_PROC(LocalFlags)},
            {13,   "LocalCompact",        PCV_PROC(LocalCompact)},
            {15,   "GlobalAlloc",         PCV_PROC(GlobalAlloc)},
            {16,   "GlobalReAlloc",       PCV_PROC(GlobalReAlloc)},
            {17,   "GlobalFree",          PCV_PROC(GlobalFree)},
            {18,   "GlobalLock",          PCV_PROC(GlobalLock)},
            {19,   "GlobalUnlock",        PCV_PROC(GlobalUnlock)},
            {20,   "GlobalSize",          PCV_PROC(GlobalSize)},
            {21,   "GlobalHandle",        PCV_PROC(GlobalHandle)},
            {22,   "GlobalFlags",         PCV_PROC(GlobalFlags)},
            {29,   "Yield",               PCV_PROC(Yield)},
            {115,  "OutputDebugString",   PCV_PROC(OutputDebugString)},
            {33,   "LockCurrentTask",     PCV_PROC(LockCurrentTask)},
            {36,   "GetCurrentTask",      PCV_PROC(GetCurrentTask)},
            {37,   "GetCurrentPDB",       PCV_PROC(GetCurrentPDB)},
            {47,   "GetModuleHandle",     PCV_PROC(GetModuleHandle)},
            {48,   "GetModuleUsage",      PCV_PROC(GetModuleUsage)},
            {49,   "GetModuleFileName",   PCV_PROC(GetModuleFileName)},
            {50,   "GetProcAddress",      PCV_PROC(GetProcAddress)},
            {54,   "GetInstanceData",     PCV_PROC(GetInstanceData)},
            {55,   "Catch",               PCV_PROC(Catch)},
            {56,   "Throw",               PCV_PROC(Throw)},
            {68,   "InitAtomTable",       PCV_PROC(InitAtomTable)},
            {69,   "FindAtom",            PCV_PROC(FindAtom)},
            {70,   "AddAtom",             PCV_PROC(AddAtom)},
            {71,   "DeleteAtom",          PCV_PROC(DeleteAtom)},
            {72,   "GetAtomName",         PCV_PROC(GetAtomName)},
            {73,   "GetAtomHandle",       PCV_PROC(GetAtomHandle)},
            {95,   "LoadLibrary",         PCV_PROC(LoadLibrary)},
            {96,   "FreeLibrary",         PCV_PROC(FreeLibrary)},
            {107,  "SetErrorMode",        PCV_PROC(SetErrorMode)},
            {132,  "GetWinFlags",         PCV_PROC(GetWinFlags)},
            {134,  "GetWindowsDirectory", PCV_PROC(GetWindowsDirectory)},
            {135,  "GetSystemDirectory",  PCV_PROC(GetSystemDirectory)},
            {150,  "DirectedYield",       PCV_PROC(DirectedYield)},
            {166,  "WinExec",             PCV_PROC(WinExec)},
            {169,  "GetFreeSpace",        PCV_PROC(GetFreeSpace)},
            {184,  "GlobalDosAlloc",      PCV_PROC(GlobalDosAlloc)},
            {185,  "GlobalDosFree",       PCV_PROC(GlobalDosFree)},
            {186,  "GetSelectorBase",     PCV_PROC(GetSelectorBase)},
            {320,  "IsTask",              PCV_PROC(IsTask)},
            // clang-format on
        },
    .heapSize = 0,
    .boot = true,
};
ModuleRegistration reg(kKernel);

}  // namespace
}  // namespace pcv::kernel
