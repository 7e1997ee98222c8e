// The TOOLHELP module: a DLL in the system directory, bound by name.
// Ordinals follow TOOLHELP.DLL of Windows 3.1.
#include "platform/kernel/module.h"
#include "platform/toolhelp/toolhelp.h"

namespace win16 {
namespace {

const pcv::ModuleDef kToolhelp{
    .name = "TOOLHELP",
    .fileName = "TOOLHELP.DLL",
    .kind = pcv::ModuleKind::Library,
    .exports =
        {
            // clang-format off
            // ordinal, name, entry
            {51,   "GlobalFirst",         PCV_PROC(GlobalFirst)},
            {52,   "GlobalNext",          PCV_PROC(GlobalNext)},
            {53,   "GlobalInfo",          PCV_PROC(GlobalInfo)},
            {54,   "GlobalEntryHandle",   PCV_PROC(GlobalEntryHandle)},
            {56,   "LocalInfo",           PCV_PROC(LocalInfo)},
            {57,   "LocalFirst",          PCV_PROC(LocalFirst)},
            {58,   "LocalNext",           PCV_PROC(LocalNext)},
            {59,   "ModuleFirst",         PCV_PROC(ModuleFirst)},
            {60,   "ModuleNext",          PCV_PROC(ModuleNext)},
            {61,   "ModuleFindName",      PCV_PROC(ModuleFindName)},
            {62,   "ModuleFindHandle",    PCV_PROC(ModuleFindHandle)},
            {63,   "TaskFirst",           PCV_PROC(TaskFirst)},
            {64,   "TaskNext",            PCV_PROC(TaskNext)},
            {65,   "TaskFindHandle",      PCV_PROC(TaskFindHandle)},
            {72,   "MemManInfo",          PCV_PROC(MemManInfo)},
            {73,   "NotifyRegister",      PCV_PROC(NotifyRegister)},
            {74,   "NotifyUnRegister",    PCV_PROC(NotifyUnRegister)},
            // clang-format on
        },
    .heapSize = 0,
    .systemDir = true,
};
pcv::ModuleRegistration reg(kToolhelp);

}  // namespace
}  // namespace win16

const pcv::ModuleDef& pcv::ToolhelpModule() { return win16::kToolhelp; }
