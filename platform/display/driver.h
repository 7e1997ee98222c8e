// Helpers shared inside the DISPLAY driver.
#pragma once

#include "platform/display/display.h"

namespace pcv::display {

// One 8-pixel period of the pattern on scan line y, laid out from x0 (the
// pattern repeats every 8 pixels), and its transparent-hatch gaps.
void PatternPeriod(const PBRUSH& brush, const DRAWMODE* dm, int bpp, int y, int x0,
                   uint8_t period[8], uint8_t skipPeriod[8]);
// n pattern pixels of scan line y from x0, in the device's format; `skip`
// marks the gaps of a transparent hatch.
void PatternRow(const PBRUSH& brush, const DRAWMODE* dm, int bpp, int y, int x0, int n,
                uint8_t* out, uint8_t* skip);
// Fills a box with the brush through a ROP2, clipped to `clip` (may be null)
// and the surface.
void FillBoxRop2(const PDEVICE* dev, int x, int y, int w, int h, const PBRUSH& brush,
                 const DRAWMODE* dm, const RECT16* clip);

}  // namespace pcv::display
