// The system caret.  It does not blink: it is inverted once when it shows
// and inverted back when it hides or moves, so whatever is under it comes
// back unchanged.
#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"

namespace pcv::user {

using namespace win16;

namespace {

struct CaretState {
  CaretInfo caret;
  UINT blinkMs = 500;
};

CaretInfo& Caret() { return Pc::current().state<CaretState>().caret; }

void Invert(CaretInfo& c) {
  if (!IsWindow(c.owner) || !IsWindowVisible(c.owner)) return;
  HDC dc = controls::ClientDc(c.owner);
  if (!dc) return;
  InvertRect(dc, &c.rect);
  controls::ReleaseClientDc(dc);
}

void Erase(CaretInfo& c) {
  if (!c.drawn) return;
  Invert(c);
  c.drawn = false;
}

void Draw(CaretInfo& c) {
  if (c.drawn || c.hideCount > 0 || !c.owner) return;
  Invert(c);
  c.drawn = true;
}

// A null window means the caret's own owner, as in Win16.
bool Owns(HWND hwnd) {
  const CaretInfo& c = Caret();
  return c.owner && (!hwnd || hwnd == c.owner);
}

}  // namespace

CaretInfo CurrentCaret() { return Caret(); }

}  // namespace pcv::user

namespace win16 {

using pcv::user::Caret;

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, INT width, INT height) {
  if (!IsWindow(hwnd)) return FALSE;
  DestroyCaret();
  // A width or height of 0 is the width of a window border.
  if (width <= 0) width = 1;
  if (height <= 0) height = 1;
  BITMAP bm{};
  if (bitmap && GetObject(bitmap, sizeof bm, &bm) >= static_cast<int>(sizeof bm)) {
    width = bm.bmWidth;
    height = bm.bmHeight;
  }
  auto& c = Caret();
  c.owner = hwnd;
  c.rect = RECT{0, 0, width, height};
  c.hideCount = 1;
  c.drawn = false;
  return TRUE;
}

BOOL DestroyCaret() {
  auto& c = Caret();
  if (!c.owner) return FALSE;
  pcv::user::Erase(c);
  c = pcv::user::CaretInfo{};
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  if (!pcv::user::Owns(hwnd)) return FALSE;
  auto& c = Caret();
  if (c.hideCount > 0) --c.hideCount;
  pcv::user::Draw(c);
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  if (!pcv::user::Owns(hwnd)) return FALSE;
  auto& c = Caret();
  pcv::user::Erase(c);
  ++c.hideCount;
  return TRUE;
}

BOOL SetCaretPos(INT x, INT y) {
  auto& c = Caret();
  if (!c.owner) return FALSE;
  const bool wasDrawn = c.drawn;
  pcv::user::Erase(c);
  const INT w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
  c.rect = RECT{x, y, static_cast<INT>(x + w), static_cast<INT>(y + h)};
  if (wasDrawn) pcv::user::Draw(c);
  return TRUE;
}

void GetCaretPos(POINT* pt) {
  if (!pt) return;
  const auto& c = Caret();
  *pt = POINT{c.rect.left, c.rect.top};
}

void SetCaretBlinkTime(UINT ms) { pcv::Pc::current().state<pcv::user::CaretState>().blinkMs = ms; }
UINT GetCaretBlinkTime() { return pcv::Pc::current().state<pcv::user::CaretState>().blinkMs; }

}  // namespace win16
