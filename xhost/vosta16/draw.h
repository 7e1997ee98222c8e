// VOSTA16's direct drawing exports.  Argument arrays are 16-bit values:
// segments {x1, y1, x2, y2}, boxes {left, top, right, bottom} (right and
// bottom exclusive), text items {x, y, length, offset}, blit items {sx, sy,
// dx, dy, width, height}.
#pragma once

#include "platform/display/ddi.h"
#include "xhost/vosta16/vosta16.h"

namespace pcv::vosta16 {

WORD WIN16GDISEGMENT();
void WIN16SIMPSSPOLYSEGMENT(HDC hdc, INT count, const INT* segs, const display::RECT16* clip,
                            BOOL brush);
void WIN16SIMPLEFILLSPANS(HDC hdc, INT count, const display::POINT16* starts, const WORD* widths,
                          const display::RECT16* clip);
void WIN16SIMPLEFILLBOXES(HDC hdc, DWORD rop3, INT count, const display::RECT16* boxes);
void WIN16SIMPLEPOLYPOINT(HDC hdc, INT count, const display::POINT16* points);
void WIN16SIMPLEPOLYFULLARC(HDC hdc, INT count, const display::RECT16* rects);
void WIN16SIMPLEPOLYRECTANGLE(HDC hdc, INT count, INT lineWidth, const display::RECT16* rects,
                              const display::RECT16* clip);
INT WIN16BITBLT(HDC dst, INT x, INT y, INT width, INT height, HDC src, INT sx, INT sy, DWORD rop3);
void WIN16POLYBITBLT(HDC dst, const INT* items, HDC src, INT count, DWORD rop3);
void WIN16POLYTOTEXT(HDC hdc, const INT* items, const char* base, INT count, INT xOrigin,
                     INT yOrigin, const display::RECT16* clip);
void WIN16POLYOPAQUETEXT(HDC hdc, const INT* items, const char* base, const RECT* rects,
                         INT count, INT yOrigin);
void WIN16SSPOLYSEGMENT();
void WIN16SIMPDSPOLYSEGMENT();
void WIN16SIMPDSPOLYLINE();
void WIN16DSPOLYSEGMENT();
void WIN16DSPOLYLINE();

}  // namespace pcv::vosta16
