// The screen of the PC: an 8-bit palettised framebuffer in host memory, and
// host-side helpers of the DISPLAY driver that GDI and the screenshot code use.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/display/ddi.h"
#include "platform/kernel/types.h"

namespace pcv::display {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A surface the driver draws on: 8 bits (palette indices) or 1 bit (MSB
// leftmost, 1 = white) per pixel.
struct Surface {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per scan line
  int bpp = 8;
  uint8_t get(int x, int y) const {
    if (bpp == 8) return bits[y * stride + x];
    return (bits[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void set(int x, int y, uint8_t v) {
    if (bpp == 8) {
      bits[y * stride + x] = v;
    } else {
      uint8_t& b = bits[y * stride + (x >> 3)];
      const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
      b = v & 1 ? (b | m) : (b & ~m);
    }
  }
  uint8_t pixelMask() const { return bpp == 8 ? 0xFF : 0x01; }
};

struct Screen {
  int width = 800;
  int height = 600;
  std::vector<uint8_t> pixels;   // width * height palette indices
  std::array<Rgb, 256> palette;  // the hardware palette (the DAC)
  win16::HGLOBAL deviceBlock = 0;  // the screen PDEVICE in the PC's memory
  // Bumped on every palette change and every draw, for mirrors.
  uint64_t paletteSerial = 0;
  // Called after every change of the hardware palette (GDI mirrors it).
  std::function<void()> onPaletteChange;
  // Called whenever the screen may be drawn on or its palette changes (a
  // mirror schedules its next frame).
  std::function<void()> onDraw;
};

// The screen of the current PC.  Its size comes from the setting
// "display.size" ("800x600" unless set; 640x480 to 1280x1024).
Screen& TheScreen();
// The screen's PDEVICE, in a block of the PC's memory.
const PDEVICE* ScreenDevice();
win16::FARPTR ScreenDeviceFar();
Surface ScreenSurface();
// A device's surface; nullopt for a device whose bits cannot be reached or
// do not cover width x height (such a device is never drawn on).
std::optional<Surface> SurfaceOf(const PDEVICE* dev);

// The 20 reserved colours of an 8-bit display: 10 at the bottom of the
// palette and 10 at the top.
extern const std::array<Rgb, 20> kStaticColors;
bool IsStaticIndex(int index);
int StaticSlot(int index);  // 0..19 for a static index
// The nearest of the 20 static colours to an RGB value (a palette index).
uint8_t NearestStatic(Rgb c);
// The nearest of all 256 hardware entries.
uint8_t NearestHardware(Rgb c);
// The physical colour of a logical one for a device of `bpp` bits.
DWORD PhysicalColor(DWORD colorref, int bpp);
Rgb ToRgb(DWORD colorref);
DWORD ToColorref(Rgb c);

// GetDeviceCaps for the display, by the Win16 index (HORZRES 8, ...).
int DeviceCaps(int index);
// Settable dots per inch (96 or 120), from the setting "display.dpi".
int LogPixels();

// Clips the box (x, y, w, h) to [left, right) x [top, bottom); false when empty.
bool ClipBox(int& x, int& y, int& w, int& h, int left, int top, int right, int bottom);

// ROP3 of one pixel value set: every bit of the result is the ROP's
// boolean table applied to the matching bits of p, s and d.
constexpr uint64_t Rop3Word(uint8_t rop, uint64_t p, uint64_t s, uint64_t d) {
  uint64_t r = 0;
  for (int m = 0; m < 8; ++m) {
    if (!((rop >> m) & 1)) continue;
    r |= ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
  }
  return r;
}
// The Rop3 that applies a ROP2 (1..16) with the pattern as the pen.
DWORD Rop3OfRop2(int rop2);
// Applies a ROP2 to one pen value and destination value.
uint8_t ApplyRop2(int rop2, uint8_t pen, uint8_t dst, uint8_t mask);

}  // namespace pcv::display
