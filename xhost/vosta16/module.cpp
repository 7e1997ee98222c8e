// VOSTA16.DLL: the export table by ordinal.
#include "platform/kernel/module.h"

#include "xhost/srvstart.h"
#include "xhost/vosta16/state.h"

namespace pcv::vosta16 {

namespace {

#define V16_ROW(ord, fn) ExportRow{ord, #fn, PCV_PROC(fn)}

const ModuleDef kVosta16{
    .name = "VOSTA16",
    .fileName = "VOSTA16.DLL",
    .kind = ModuleKind::Library,
    .exports =
        {
            V16_ROW(1, WIN16INITEVENTHOOK),
            V16_ROW(2, WIN16RELEASEEVENTHOOK),
            V16_ROW(3, WIN16VERIFYEVENTHOOK),
            V16_ROW(4, WIN16ENABLEMESSAGE),
            V16_ROW(5, WIN16INITLOCKKEYSTATES),
            V16_ROW(6, WIN16GETKEYBOARDDRIVERDATA),
            V16_ROW(7, WIN16RELEASEKEYBOARDDRIVERDATA),
            V16_ROW(8, WIN16TOASCII),
            V16_ROW(9, WIN16GETMOUSEBUTTONCOUNT),
            V16_ROW(10, WIN16SETCALLWNDPROCHOOK),
            V16_ROW(11, WIN16SETGETMSGHOOK),
            V16_ROW(12, WIN16SETSYSMSGHOOK),
            V16_ROW(13, WIN16GRABKEYBOARD),
            V16_ROW(14, WIN16GRABPOINTER),
            V16_ROW(15, WIN16MAPTIMERCALLBACK),
            V16_ROW(16, WIN16SETWINDOWSHOOKEX),
            V16_ROW(17, CALLWNDPROCHOOK),
            V16_ROW(18, GETMSGHOOK),
            V16_ROW(19, SYSMSGHOOK),
            V16_ROW(20, WIN16CALLWNDPROC),
        },
};
ModuleRegistration kReg(kVosta16);

}  // namespace

const ModuleDef& Vosta16Module() {
  return kVosta16;
}

Vosta16State& State() {
  return DllData<Vosta16State>(kVosta16);
}

}  // namespace pcv::vosta16

namespace pcv::xhost {
const ModuleDef& Vosta16Module() {
  return vosta16::Vosta16Module();
}
}  // namespace pcv::xhost
