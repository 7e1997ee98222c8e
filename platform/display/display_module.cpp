// The DISPLAY driver module: its entries by ordinal.
#include "platform/display/ddi.h"
#include "platform/kernel/module.h"

namespace pcv::display {
namespace {

const ModuleDef kDisplay{
    .name = "DISPLAY",
    .fileName = "DISPLAY.DRV",
    .kind = ModuleKind::Library,
    .exports =
        {
            // ord name              entry
            {1, "BITBLT", PCV_PROC(BitBlt)},
            {2, "COLORINFO", PCV_PROC(ColorInfo)},
            {3, "CONTROL", PCV_PROC(Control)},
            {8, "OUTPUT", PCV_PROC(Output)},
            {9, "PIXEL", PCV_PROC(Pixel)},
            {10, "REALIZEOBJECT", PCV_PROC(RealizeObject)},
            {11, "STRBLT", PCV_PROC(StrBlt)},
            {14, "EXTTEXTOUT", PCV_PROC(ExtTextOut)},
            {15, "GETCHARWIDTH", PCV_PROC(GetCharWidth)},
            {17, "FASTBORDER", PCV_PROC(FastBorder)},
            {22, "SETPALETTE", PCV_PROC(SetPalette)},
            {23, "GETPALETTE", PCV_PROC(GetPalette)},
        },
    .boot = true,
};
ModuleRegistration reg(kDisplay);

}  // namespace
}  // namespace pcv::display
