#include "platform/user/rect.h"

#include <algorithm>

namespace win16 {

void SetRect(RECT* r, INT left, INT top, INT right, INT bottom) {
  if (r) *r = RECT{left, top, right, bottom};
}

void SetRectEmpty(RECT* r) { SetRect(r, 0, 0, 0, 0); }

BOOL CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top ? TRUE : FALSE; }

BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom ? TRUE : FALSE;
}

void OffsetRect(RECT* r, INT dx, INT dy) {
  if (!r) return;
  SetRect(r, static_cast<INT>(r->left + dx), static_cast<INT>(r->top + dy), static_cast<INT>(r->right + dx),
          static_cast<INT>(r->bottom + dy));
}

void InflateRect(RECT* r, INT dx, INT dy) {
  if (!r) return;
  SetRect(r, static_cast<INT>(r->left - dx), static_cast<INT>(r->top - dy), static_cast<INT>(r->right + dx),
          static_cast<INT>(r->bottom + dy));
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty rectangle adds nothing to the other.
  if (IsRectEmpty(a)) return IsRectEmpty(b) ? (SetRectEmpty(dst), FALSE) : CopyRect(dst, b);
  if (IsRectEmpty(b)) return CopyRect(dst, a);
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom
             ? TRUE
             : FALSE;
}

}  // namespace win16
