#include "xserver/engine/engine_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "platform/user/rect.h"
#include "xhost/vosta16/event_queue.h"

namespace pcv::xktr {

namespace {

using vosta16::EventQueueView;
using vosta16::EventRecord;

// Rounds of damage taken in one serve; more is left for the next.
constexpr int kDamageRounds = 8;

// The free entries of the palette: a 6x6x6 colour cube, then greys.
void CubeColour(int i, BYTE rgb[3]) {
  const int k = i - 10;
  if (k < 216) {
    rgb[0] = static_cast<BYTE>((k % 6) * 51);
    rgb[1] = static_cast<BYTE>((k / 6 % 6) * 51);
    rgb[2] = static_cast<BYTE>((k / 36) * 51);
  } else {
    rgb[0] = rgb[1] = rgb[2] = static_cast<BYTE>(8 + (k - 216) * 12);
  }
}

// X keysyms of the virtual keys that have no character of their own.
struct KeyRow {
  BYTE vk;
  uint32_t keysym;
};
// clang-format off
const KeyRow kKeys[] = {
  {VK_BACK, 0xFF08},   {VK_TAB, 0xFF09},      {VK_RETURN, 0xFF0D},   {VK_SHIFT, 0xFFE1},
  {VK_CONTROL, 0xFFE3}, {VK_MENU, 0xFFE9},    {VK_PAUSE, 0xFF13},    {VK_CAPITAL, 0xFFE5},
  {VK_ESCAPE, 0xFF1B}, {VK_SPACE, 0x0020},    {VK_PRIOR, 0xFF55},    {VK_NEXT, 0xFF56},
  {VK_END, 0xFF57},    {VK_HOME, 0xFF50},     {VK_LEFT, 0xFF51},     {VK_UP, 0xFF52},
  {VK_RIGHT, 0xFF53},  {VK_DOWN, 0xFF54},     {VK_INSERT, 0xFF63},   {VK_DELETE, 0xFFFF},
  {VK_NUMLOCK, 0xFF7F}, {VK_SCROLL, 0xFF14},  {VK_MULTIPLY, 0xFFAA}, {VK_ADD, 0xFFAB},
  {VK_SUBTRACT, 0xFFAD}, {VK_DECIMAL, 0xFFAE}, {VK_DIVIDE, 0xFFAF},
};
// clang-format on
constexpr BYTE kExtended = 0x01;  // high byte of keyData

bool ParseNumber(const std::string& s, int lo, int hi, int* out) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int v = std::stoi(s);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

bool ParseEngineOptions(const std::string& xvfb, const std::string& screen, EngineOptions* out,
                        std::string* error) {
  *out = EngineOptions{};
  if (xvfb.empty()) return true;
  out->enabled = true;
  if (xvfb != "auto") {
    const std::string n = xvfb[0] == ':' ? xvfb.substr(1) : xvfb;
    if (!ParseNumber(n, 0, 32767, &out->number)) {
      *error = "xktr.xvfb is \"auto\" or a display number, not " + xvfb;
      return false;
    }
  }
  if (!screen.empty()) {
    const size_t x = screen.find('x');
    if (x == std::string::npos || !ParseNumber(screen.substr(0, x), 64, 4096, &out->width) ||
        !ParseNumber(screen.substr(x + 1), 64, 4096, &out->height)) {
      *error = "xktr.xvfb-screen is WIDTHxHEIGHT (64 to 4096 each), not " + screen;
      return false;
    }
  }
  return true;
}

bool EngineDisplay::start(const EngineOptions& options, std::string* error) {
  stop();
  const std::string screen =
      std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  if (!xvfb_.start(options.number, screen, error)) return false;
  engine_ = XEngine::Open(xvfb_.display(), error);
  if (engine_ && !v16_.load()) *error = "VOSTA16.DLL cannot be loaded";
  if (!engine_ || !v16_.library) {
    stop();
    return false;
  }
  return true;
}

bool EngineDisplay::attach(HWND window, UINT wake, std::string* error) {
  window_ = window;
  HDC dc = GetDC(window);
  bitmap_ = CreateCompatibleBitmap(dc, engine_->width(), engine_->height());
  ReleaseDC(window, dc);
  BITMAP bm{};
  if (!bitmap_ || GetObject(bitmap_, sizeof bm, &bm) != sizeof bm) {
    *error = "no bitmap for the engine's screen";
    return false;
  }
  rowBytes_ = static_cast<DWORD>(bm.bmWidthBytes);
  block_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, rowBytes_ * static_cast<DWORD>(bm.bmHeight));
  if (!block_) {
    *error = "no memory for the engine's screen";
    return false;
  }
  // The engine's colours get the free entries of the hardware palette.
  v16_.identifyDriverStyle(nullptr);
  if (v16_.isPalDevice()) {
    for (int i = 10; i < 246; ++i) {
      BYTE rgb[3];
      CubeColour(i, rgb);
      v16_.writePaletteEntry(static_cast<WORD>(i), rgb[0], rgb[1], rgb[2]);
    }
  }
  queue_ = static_cast<BYTE*>(HostPtrOf(v16_.initEventHook(0, static_cast<WORD>(wake)),
                                        vosta16::kEventQueueBytes));
  hooked_ = queue_ != nullptr;
  if (hooked_) v16_.initLockKeyStates();
  redraw({{0, 0, engine_->width(), engine_->height()}});
  return true;
}

void EngineDisplay::stop() {
  if (hooked_) v16_.releaseEventHook();
  hooked_ = false;
  queue_ = nullptr;
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = 0;
  if (block_) GlobalFree(block_);
  block_ = 0;
  window_ = 0;
  map_.clear();
  v16_.unload();
  engine_.reset();
  xvfb_.stop();
}

bool EngineDisplay::serve() {
  if (!engine_) return false;
  drainInput();
  for (int round = 0; round < kDamageRounds; ++round) {
    std::vector<EngineRect> damage = engine_->takeDamage();
    if (damage.empty()) return false;
    redraw(damage);
  }
  return true;
}

BYTE EngineDisplay::indexOf(uint32_t rgb) {
  if (map_.empty()) map_.assign(1 << 15, -1);
  const unsigned r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  const size_t cell = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
  if (map_[cell] < 0) {
    // The nearest entry to the cell's middle.
    const int cr = static_cast<int>((r & ~7u) | 4), cg = static_cast<int>((g & ~7u) | 4),
              cb = static_cast<int>((b & ~7u) | 4);
    int best = 0, bestD = 1 << 30;
    for (int i = 0; i < 256; ++i) {
      const int dr = palette_[4 * i] - cr, dg = palette_[4 * i + 1] - cg,
                db = palette_[4 * i + 2] - cb;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestD) bestD = d, best = i;
    }
    map_[cell] = static_cast<int16_t>(best);
  }
  return static_cast<BYTE>(map_[cell]);
}

void EngineDisplay::refreshPalette() {
  std::array<BYTE, 1024> now{};
  HDC dc = GetDC(window_);
  v16_.getPhysicalPalette(dc, 0, 256, now.data());
  ReleaseDC(window_, dc);
  if (now != palette_ || map_.empty()) {
    palette_ = now;
    map_.assign(1 << 15, -1);
  }
}

void EngineDisplay::redraw(const std::vector<EngineRect>& rects) {
  if (!block_ || rects.empty()) return;
  const std::array<BYTE, 1024> before = palette_;
  refreshPalette();
  EngineRect box = rects[0];
  if (palette_ != before) box = {0, 0, engine_->width(), engine_->height()};
  for (const EngineRect& r : rects) {
    const int x1 = std::max(box.x + box.width, r.x + r.width);
    const int y1 = std::max(box.y + box.height, r.y + r.height);
    box.x = std::min(box.x, r.x);
    box.y = std::min(box.y, r.y);
    box.width = x1 - box.x;
    box.height = y1 - box.y;
  }
  const std::vector<uint32_t> px = engine_->pixels(box);
  if (px.empty()) return;
  auto* bits = static_cast<BYTE*>(GlobalLock(block_));
  if (!bits) return;
  for (int y = 0; y < box.height; ++y) {
    BYTE* row = bits + static_cast<DWORD>(box.y + y) * rowBytes_ + static_cast<DWORD>(box.x);
    const uint32_t* from = px.data() + static_cast<size_t>(y) * static_cast<size_t>(box.width);
    for (int x = 0; x < box.width; ++x) row[x] = indexOf(from[x]);
  }
  GlobalUnlock(block_);
  v16_.setHugeBitmapBits(bitmap_, rowBytes_ * static_cast<DWORD>(engine_->height()), block_);
  show(box);
}

// The engine's screen goes straight to the display where no other window
// covers the window; the rest waits for the window's WM_PAINT.
void EngineDisplay::show(const EngineRect& r) {
  if (IsIconic(window_) || !IsWindowVisible(window_)) return;
  POINT o{0, 0};
  ClientToScreen(window_, &o);
  auto i16 = [](int v) { return static_cast<INT>(v); };
  const RECT onScreen{i16(o.x + r.x), i16(o.y + r.y), i16(o.x + r.x + r.width),
                      i16(o.y + r.y + r.height)};
  for (HWND h = GetWindow(window_, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV)) {
    RECT w{}, both{};
    if (!IsWindowVisible(h)) continue;
    GetWindowRect(h, &w);
    if (IntersectRect(&both, &w, &onScreen)) {
      const RECT inClient{i16(r.x), i16(r.y), i16(r.x + r.width), i16(r.y + r.height)};
      InvalidateRect(window_, &inClient, FALSE);
      return;
    }
  }
  // On the screen's own DC the driver's device coordinates and GDI's are
  // the same.
  HDC screen = GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  const HGDIOBJ old = mem ? SelectObject(mem, bitmap_) : 0;
  if (old) {
    v16_.bitBlt(screen, onScreen.left, onScreen.top, r.width, r.height, mem, r.x, r.y, SRCCOPY);
    SelectObject(mem, old);
  }
  if (mem) DeleteDC(mem);
  ReleaseDC(0, screen);
}

// GDI clips the window's DC to what shows of it.
void EngineDisplay::paint(HWND window) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  HDC mem = engine_ && bitmap_ ? CreateCompatibleDC(dc) : 0;
  const HGDIOBJ old = mem ? SelectObject(mem, bitmap_) : 0;
  if (old) {
    const RECT& r = ps.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
  }
  if (mem) DeleteDC(mem);
  EndPaint(window, &ps);
}

// Pointer events over the window's client area (and, while a button that
// went down there is held, anywhere) move the engine's pointer; keys
// reach it while the window is active.
void EngineDisplay::drainInput() {
  if (!hooked_) return;
  v16_.enableMessage();
  EventQueueView q(queue_);
  bool any = false;
  for (DWORD head = q.get(vosta16::kHeadAt); head != q.get(vosta16::kTailAt);) {
    const EventRecord r = q.slot(head);
    head = (head + 1) % vosta16::kQueueSlots;
    q.set(vosta16::kHeadAt, head);
    any = true;
    if (r.kind == vosta16::kKeyEvent) {
      key(r);
      continue;
    }
    if (r.kind != vosta16::kPointerEvent) continue;
    POINT pt{r.pointer.x, r.pointer.y};
    ScreenToClient(window_, &pt);
    const bool inside = pt.x >= 0 && pt.y >= 0 && pt.x < engine_->width() && pt.y < engine_->height();
    if (!inside && buttonsFromInside_ == 0) continue;
    engine_->moveTo(std::clamp<int>(pt.x, 0, engine_->width() - 1),
                    std::clamp<int>(pt.y, 0, engine_->height() - 1));
    int button = 0;
    bool down = false;
    switch (r.message) {
      case 0x201: button = 1, down = true; break;
      case 0x202: button = 1; break;
      case 0x207: button = 2, down = true; break;
      case 0x208: button = 2; break;
      case 0x204: button = 3, down = true; break;
      case 0x205: button = 3; break;
      default: break;
    }
    if (!button) continue;
    engine_->button(button, down);
    buttonsFromInside_ = std::max(0, buttonsFromInside_ + (down ? 1 : -1));
  }
  if (any) engine_->flush();
}

void EngineDisplay::key(const EventRecord& r) {
  // Lock keys made up at the start always go: they set the engine's locks
  // to the PC's.
  const bool made = (r.key.keyData & vosta16::kLockKeyMark) != 0;
  if (!made && GetActiveWindow() != window_) return;
  const BYTE vk = r.key.virtualKey;
  const bool down = r.message == 0x100 || r.message == 0x104;
  const bool extended = (r.key.keyData >> 8 & kExtended) != 0;
  uint32_t keysym = 0;
  if (vk >= 'A' && vk <= 'Z') keysym = static_cast<uint32_t>(vk - 'A' + 'a');
  else if (vk >= '0' && vk <= '9') keysym = vk;
  else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) keysym = 0xFFB0u + (vk - VK_NUMPAD0);
  else if (vk >= VK_F1 && vk <= VK_F12) keysym = 0xFFBEu + (vk - VK_F1);
  else if (vk == VK_CONTROL && extended) keysym = 0xFFE4;
  else if (vk == VK_MENU && extended) keysym = 0xFFEA;
  for (const KeyRow& k : kKeys) {
    if (!keysym && k.vk == vk) keysym = k.keysym;
  }
  if (!keysym) {
    // Punctuation: the character the key gives with no modifier down.
    BYTE state[256] = {};
    DWORD chars = 0;
    if (v16_.toAscii(vk, r.key.keyData & 0xFF, state, &chars, 0) == 1) {
      const BYTE c = static_cast<BYTE>(chars & 0xFF);
      if (c >= 0x20 && c < 0x7F) keysym = c;
    }
  }
  if (keysym) engine_->key(keysym, down);
}

}  // namespace pcv::xktr
