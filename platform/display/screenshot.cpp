#include "platform/display/screenshot.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace pcv::display {

Picture CaptureScreen(const std::optional<RECT16>& area) {
  const Screen& s = TheScreen();
  int l = 0, t = 0, r = s.width, b = s.height;
  if (area) {
    l = std::clamp<int>(area->left, 0, s.width), r = std::clamp<int>(area->right, 0, s.width);
    t = std::clamp<int>(area->top, 0, s.height), b = std::clamp<int>(area->bottom, 0, s.height);
  }
  Picture p;
  p.width = std::max(0, r - l);
  p.height = std::max(0, b - t);
  p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
  size_t at = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      const Rgb c = s.palette[s.pixels[static_cast<size_t>(y) * s.width + x]];
      p.rgb[at++] = c.r, p.rgb[at++] = c.g, p.rgb[at++] = c.b;
    }
  return p;
}

bool WritePng(const std::string& path, const Picture& pic) {
  if (pic.width <= 0 || pic.height <= 0) return false;
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, pic.width, pic.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < pic.height; ++y)
      png_write_row(png, const_cast<png_bytep>(pic.rgb.data() + static_cast<size_t>(y) * pic.width * 3));
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

std::optional<Picture> ReadPng(const std::string& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  img.format = PNG_FORMAT_RGB;
  Picture p;
  p.width = static_cast<int>(img.width);
  p.height = static_cast<int>(img.height);
  p.rgb.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  return p;
}

}  // namespace pcv::display
