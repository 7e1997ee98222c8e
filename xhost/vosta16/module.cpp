// VOSTA16.DLL: the export table by ordinal.
#include "platform/kernel/module.h"

#include "xhost/srvstart.h"
#include "xhost/vosta16/bitmap_bits.h"
#include "xhost/vosta16/draw.h"
#include "xhost/vosta16/memory.h"
#include "xhost/vosta16/palette.h"
#include "xhost/vosta16/shapes.h"
#include "xhost/vosta16/state.h"
#include "xhost/vosta16/wave.h"

namespace pcv::vosta16 {

namespace {

// Library start and exit: USER's and GDI's hook points go in and out with
// the library.
int LibMain(HINSTANCE, WORD, WORD, LPSTR) {
  win16InstallPatches();
  return 1;
}
int Wep(int) {
  win16RemovePatches();
  return 1;
}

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
            V16_ROW(30, WIN16GDISEGMENT),
            V16_ROW(31, WIN16SIMPSSPOLYSEGMENT),
            V16_ROW(32, WIN16SIMPLEFILLSPANS),
            V16_ROW(33, WIN16SIMPLEFILLBOXES),
            V16_ROW(34, WIN16SIMPLEPOLYPOINT),
            V16_ROW(35, WIN16SIMPLEPOLYFULLARC),
            V16_ROW(36, WIN16SIMPLEPOLYRECTANGLE),
            V16_ROW(37, WIN16BITBLT),
            V16_ROW(38, WIN16POLYBITBLT),
            V16_ROW(39, WIN16POLYTOTEXT),
            V16_ROW(40, WIN16POLYOPAQUETEXT),
            V16_ROW(41, WIN16SSPOLYSEGMENT),
            V16_ROW(42, WIN16SIMPDSPOLYSEGMENT),
            V16_ROW(43, WIN16SIMPDSPOLYLINE),
            V16_ROW(44, WIN16DSPOLYSEGMENT),
            V16_ROW(45, WIN16DSPOLYLINE),
            V16_ROW(50, WIN16IDENTIFYDRIVERSTYLE),
            V16_ROW(51, WIN16PALSTYLE),
            V16_ROW(52, WIN16ISPALDEVICE),
            V16_ROW(53, WIN16WRITEPALETTEENTRY),
            V16_ROW(54, WIN16GETPHYSICALPALETTE),
            V16_ROW(55, WIN16GDIREALIZEPALETTE),
            V16_ROW(60, WIN16GETHUGEBITMAPBITS),
            V16_ROW(61, WIN16SETHUGEBITMAPBITS),
            V16_ROW(62, WIN16TASKFROMHINSTANCE),
            V16_ROW(63, WIN16GETDIBITS),
            V16_ROW(64, WIN16MEMSCANAVAIL),
            V16_ROW(65, WIN16MEMAVAIL),
            V16_ROW(66, WIN16ALLOCATEBLOCK),
            V16_ROW(67, WIN16FREEBLOCK),
            V16_ROW(68, WIN16FINDTIME),
            V16_ROW(70, WIN16REGISTERWINDOWSHAPE),
            V16_ROW(71, _WIN16SHAPEHEAD),
            V16_ROW(72, _WIN16RGNCACHE),
            V16_ROW(80, WIN16WAVEOPENDEVICE),
            V16_ROW(81, WIN16WAVEWRITEDEVICE),
            V16_ROW(82, WIN16WAVEPOLLDEVICE),
            V16_ROW(83, WIN16WAVECLOSEDEVICE),
            V16_ROW(84, WIN16WAVEQUERYCAPABILITIES),
        },
    .libMain = LibMain,
    .wep = Wep,
};
ModuleRegistration kReg(kVosta16);

}  // namespace

const ModuleDef& Vosta16Module() {
  return kVosta16;
}

Vosta16State& State() {
  return DllData<Vosta16State>(kVosta16);
}

Vosta16State* LoadedState() {
  return FindDllData<Vosta16State>(kVosta16);
}

}  // namespace pcv::vosta16

namespace pcv::xhost {
const ModuleDef& Vosta16Module() {
  return vosta16::Vosta16Module();
}
}  // namespace pcv::xhost
