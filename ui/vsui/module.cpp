// VSUI: the user interface program.
#include "platform/kernel/module.h"

#include "ui/vsui/dialog_table.h"
#include "ui/vsui/program.h"
#include "ui/vsui/resources.h"
#include "ui/vsui/ui_classes.h"
#include "ui/vsui/window_procs.h"

namespace pcv::vsui {

namespace {

const ModuleDef kVsui{
    .name = "VSUI",
    .fileName = "VSUI.EXE",
    .kind = ModuleKind::Program,
    .exports = {{1, "MAINWNDPROC", PCV_PROC(MAINWNDPROC)},
                {2, "MAINDLGPROC", PCV_PROC(MAINDLGPROC)}           },
    .imports = {"VOSTSOCK",                                "ZEB3DV2"},
    .winMain = VsuiWinMain,
    .heapSize = 8192,
    .resources = &VsuiResources(),
};
ModuleRegistration kRegistration(kVsui);

}  // namespace

const ModuleDef& VsuiModule() {
  return kVsui;
}

}  // namespace pcv::vsui
