// PNG pictures of the screen (or of a rectangle of it) with the hardware
// palette applied.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace pcv::display {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  bool operator==(const Picture&) const = default;
};

// The screen's pixels in [left, right) x [top, bottom), clipped to the
// screen; the whole screen without a rectangle.
Picture CaptureScreen(const std::optional<RECT16>& area = std::nullopt);
// Writes an 8-bit RGB PNG; false (and nothing left behind) on failure.
bool WritePng(const std::string& path, const Picture& pic);
// Reads an RGB or RGBA PNG of 8 bits per channel; nullopt on failure.
std::optional<Picture> ReadPng(const std::string& path);

}  // namespace pcv::display
