// Pictures of our own for icons, cursors and bitmaps, and their file
// forms (.ico, .cur, .bmp) for the resource compiler.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pcv::resource::art {

// Pixels as indices into the 16 VGA colours (0 black .. 15 white);
// kClear is transparent (icons and cursors only).
constexpr uint8_t kClear = 0xFF;
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> px;
  uint8_t& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

Picture Blank(int w, int h, uint8_t fill = kClear);
// Rows of characters, one a pixel, through a key; unknown characters clear.
Picture FromRows(const std::vector<std::string>& rows, const std::map<char, uint8_t>& key);
void FillCircle(Picture& p, int cx, int cy, int r, uint8_t c);
void FillRect(Picture& p, int x, int y, int w, int h, uint8_t c);
void FrameRect(Picture& p, int x, int y, int w, int h, uint8_t c);
void Line(Picture& p, int x0, int y0, int x1, int y1, uint8_t c);

// 16-colour images in an icon file, one per picture.
std::vector<uint8_t> Ico(const std::vector<Picture>& images);
// A black-and-white cursor (index 15 white, the rest black) with its hot spot.
std::vector<uint8_t> Cur(const Picture& p, int hotX, int hotY);
// A 16-colour bitmap file (transparent pixels white).
std::vector<uint8_t> Bmp(const Picture& p);

}  // namespace pcv::resource::art
