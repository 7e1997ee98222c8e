#include "platform/resource/art.h"

#include <algorithm>
#include <cstdlib>

namespace pcv::resource::art {

namespace {

// The 16 VGA colours as B, G, R.
constexpr uint8_t kVga[16][3] = {
    {0, 0, 0},       {0, 0, 0x80},    {0, 0x80, 0},    {0, 0x80, 0x80}, {0x80, 0, 0},    {0x80, 0, 0x80},
    {0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0}, {0x80, 0x80, 0x80}, {0, 0, 0xFF}, {0, 0xFF, 0}, {0, 0xFF, 0xFF},
    {0xFF, 0, 0},    {0xFF, 0, 0xFF}, {0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF}};

struct Out {
  std::vector<uint8_t> v;
  void u8(uint32_t x) { v.push_back(static_cast<uint8_t>(x)); }
  void u16(uint32_t x) { u8(x), u8(x >> 8); }
  void u32(uint32_t x) { u16(x), u16(x >> 16); }
};

void InfoHeader(Out& o, int w, int h, int bpp, uint32_t imageBytes) {
  o.u32(40), o.u32(static_cast<uint32_t>(w)), o.u32(static_cast<uint32_t>(h)), o.u16(1), o.u16(bpp);
  o.u32(0), o.u32(imageBytes), o.u32(0), o.u32(0), o.u32(0), o.u32(0);
}

int Stride(int w, int bpp) { return ((w * bpp + 31) / 32) * 4; }

// XOR image (4 bits a pixel) then AND mask, both bottom-up.
std::vector<uint8_t> IconImage(const Picture& p, int bpp) {
  Out o;
  const int xs = Stride(p.width, bpp), ms = Stride(p.width, 1);
  InfoHeader(o, p.width, p.height * 2, bpp, static_cast<uint32_t>((xs + ms) * p.height));
  if (bpp == 4) {
    for (auto& c : kVga) o.u8(c[0]), o.u8(c[1]), o.u8(c[2]), o.u8(0);
  } else {
    o.u32(0), o.u32(0x00FFFFFF);
  }
  for (int y = p.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(xs, 0);
    for (int x = 0; x < p.width; ++x) {
      uint8_t c = p.at(x, y);
      if (c == kClear) c = 0;
      if (bpp == 4) row[x / 2] |= static_cast<uint8_t>((x & 1) ? c : c << 4);
      else if (c == 15) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    o.v.insert(o.v.end(), row.begin(), row.end());
  }
  for (int y = p.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(ms, 0);
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y) == kClear) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
    o.v.insert(o.v.end(), row.begin(), row.end());
  }
  return o.v;
}

}  // namespace

Picture Blank(int w, int h, uint8_t fill) {
  Picture p;
  p.width = w;
  p.height = h;
  p.px.assign(static_cast<size_t>(w) * h, fill);
  return p;
}

Picture FromRows(const std::vector<std::string>& rows, const std::map<char, uint8_t>& key) {
  int w = 0;
  for (auto& r : rows) w = std::max(w, static_cast<int>(r.size()));
  Picture p = Blank(w, static_cast<int>(rows.size()));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
      auto it = key.find(rows[y][x]);
      if (it != key.end()) p.at(x, y) = it->second;
    }
  return p;
}

void FillCircle(Picture& p, int cx, int cy, int r, uint8_t c) {
  for (int y = std::max(0, cy - r); y <= std::min(p.height - 1, cy + r); ++y)
    for (int x = std::max(0, cx - r); x <= std::min(p.width - 1, cx + r); ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) p.at(x, y) = c;
}

void FillRect(Picture& p, int x0, int y0, int w, int h, uint8_t c) {
  for (int y = std::max(0, y0); y < std::min(p.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x0 + w); ++x) p.at(x, y) = c;
}

void FrameRect(Picture& p, int x, int y, int w, int h, uint8_t c) {
  FillRect(p, x, y, w, 1, c);
  FillRect(p, x, y + h - 1, w, 1, c);
  FillRect(p, x, y, 1, h, c);
  FillRect(p, x + w - 1, y, 1, h, c);
}

void Line(Picture& p, int x0, int y0, int x1, int y1, uint8_t c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    if (x0 >= 0 && y0 >= 0 && x0 < p.width && y0 < p.height) p.at(x0, y0) = c;
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

std::vector<uint8_t> Ico(const std::vector<Picture>& images) {
  std::vector<std::vector<uint8_t>> bodies;
  for (const Picture& p : images) bodies.push_back(IconImage(p, 4));
  Out o;
  o.u16(0), o.u16(1), o.u16(static_cast<uint32_t>(images.size()));
  uint32_t off = 6 + 16 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    o.u8(images[i].width), o.u8(images[i].height), o.u8(16), o.u8(0), o.u16(1), o.u16(4);
    o.u32(static_cast<uint32_t>(bodies[i].size())), o.u32(off);
    off += static_cast<uint32_t>(bodies[i].size());
  }
  for (auto& b : bodies) o.v.insert(o.v.end(), b.begin(), b.end());
  return o.v;
}

std::vector<uint8_t> Cur(const Picture& p, int hotX, int hotY) {
  const std::vector<uint8_t> body = IconImage(p, 1);
  Out o;
  o.u16(0), o.u16(2), o.u16(1);
  o.u8(p.width), o.u8(p.height), o.u8(2), o.u8(0), o.u16(hotX), o.u16(hotY);
  o.u32(static_cast<uint32_t>(body.size())), o.u32(22);
  o.v.insert(o.v.end(), body.begin(), body.end());
  return o.v;
}

std::vector<uint8_t> Bmp(const Picture& p) {
  const int stride = Stride(p.width, 4);
  const uint32_t image = static_cast<uint32_t>(stride * p.height);
  Out o;
  o.u8('B'), o.u8('M'), o.u32(14 + 40 + 64 + image), o.u32(0), o.u32(14 + 40 + 64);
  InfoHeader(o, p.width, p.height, 4, image);
  for (auto& c : kVga) o.u8(c[0]), o.u8(c[1]), o.u8(c[2]), o.u8(0);
  for (int y = p.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < p.width; ++x) {
      uint8_t c = p.at(x, y);
      if (c == kClear) c = 15;
      row[x / 2] |= static_cast<uint8_t>((x & 1) ? c : c << 4);
    }
    o.v.insert(o.v.end(), row.begin(), row.end());
  }
  return o.v;
}

}  // namespace pcv::resource::art
