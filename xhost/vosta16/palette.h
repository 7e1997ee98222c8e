// VOSTA16's palette services.
#pragma once

#include "xhost/vosta16/vosta16.h"

namespace pcv::vosta16 {

constexpr WORD kStyleEga = 1, kStyleVga = 2, kStyle8514 = 3, kStyleSetPalette = 6,
               kStyleUnknown = 7;

WORD WIN16IDENTIFYDRIVERSTYLE(const char* name);
DWORD WIN16PALSTYLE();
WORD WIN16ISPALDEVICE();
void WIN16WRITEPALETTEENTRY(WORD index, WORD red, WORD green, WORD blue);
void WIN16GETPHYSICALPALETTE(HDC hdc, WORD first, WORD count, BYTE* out);
void WIN16GDIREALIZEPALETTE();
void win16InstallPalettePatch();
void win16RemovePalettePatch();

}  // namespace pcv::vosta16
