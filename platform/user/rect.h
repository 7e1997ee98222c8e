// USER's rectangle arithmetic.  An empty rectangle has no area (right <=
// left or bottom <= top); the right and bottom edges lie outside it.
#pragma once

#include "platform/kernel/types.h"

namespace win16 {

void SetRect(RECT* r, INT left, INT top, INT right, INT bottom);
void SetRectEmpty(RECT* r);
BOOL CopyRect(RECT* dst, const RECT* src);
BOOL IsRectEmpty(const RECT* r);
BOOL PtInRect(const RECT* r, POINT p);
void OffsetRect(RECT* r, INT dx, INT dy);
void InflateRect(RECT* r, INT dx, INT dy);
// TRUE when the result is not empty; an empty result is set to all zeros.
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);

}  // namespace win16
