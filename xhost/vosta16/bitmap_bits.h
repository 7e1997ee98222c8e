// VOSTA16's bitmap-bits services: bits of more than 64 KB in and out of
// GDI bitmaps, in bands that each stay inside one segment.
#pragma once

#include "platform/gdi/gdi.h"
#include "xhost/vosta16/vosta16.h"

namespace pcv::vosta16 {

DWORD WIN16GETHUGEBITMAPBITS(HBITMAP bitmap, DWORD count, HGLOBAL block);
DWORD WIN16SETHUGEBITMAPBITS(HBITMAP bitmap, DWORD count, HGLOBAL block);
INT WIN16GETDIBITS(HDC dc, HBITMAP bitmap, UINT first, UINT lines, HGLOBAL block, BITMAPINFO* info,
                   UINT usage);
HTASK WIN16TASKFROMHINSTANCE(HINSTANCE instance);
// The memory DC pair the band copy uses; made by WIN16INITEVENTHOOK.
void win16MakeMemoryDcs();
void win16DeleteMemoryDcs();

}  // namespace pcv::vosta16
