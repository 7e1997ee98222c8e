// VOSTA16's window shapes: the server gives some windows a shape made of
// rectangles; USER then draws and hit-tests them through the shape.
#pragma once

#include "xhost/vosta16/vosta16.h"

namespace pcv::vosta16 {

#pragma pack(push, 1)
// The head of one shaped window's block; its rectangles follow it.
struct WindowShapeHead {
  FARPTR next;  // null at the end
  WORD window;
  WORD block;   // the global handle of this block
  WORD count;
};
// The one-entry cache of a window's union of rectangles.
struct ShapeRegionCache {
  WORD window;
  WORD region;
};
#pragma pack(pop)
static_assert(sizeof(WindowShapeHead) == 10, "WindowShape's head is 10 bytes");
static_assert(sizeof(RECT) == 8, "a shape rectangle is 8 bytes");

// Sets (rects non-null), replaces or removes (rects null) a window's shape;
// rectangles in screen coordinates, right and bottom exclusive.
WORD WIN16REGISTERWINDOWSHAPE(HWND window, WORD count, const RECT* rects);
FARPTR _WIN16SHAPEHEAD();
FARPTR _WIN16RGNCACHE();

// Library start and exit: USER's shape hook points and the palette's.
WORD win16InstallPatches();
void win16RemovePatches();
// What USER asks through its hook points.
void win16ShapeRectRgn(HWND window, HRGN region, BOOL client);
BOOL win16ShapeHitTest(HWND window, INT y, INT x);

}  // namespace pcv::vosta16
