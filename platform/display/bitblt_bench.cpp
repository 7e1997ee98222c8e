// BitBlt throughput on a 640x480 area of the screen, from a memory bitmap:
// SRCCOPY and the pattern operations PATCOPY, PATINVERT and DSPDxax, beside
// the limit of the layout: the same rectangle copied row by row with memcpy
// between the same two surfaces.  Last line: ratio=R with R = the slowest
// of SRCCOPY, PATINVERT and DSPDxax in MB/s / the row copy's MB/s.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/display/display.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

using namespace pcv;
using namespace pcv::display;
using namespace win16;

namespace {

template <class F>
double MegabytesPerSecond(size_t bytes, F&& f) {
  f();  // warm up
  int rounds = 0;
  const auto start = std::chrono::steady_clock::now();
  double secs = 0;
  do {
    f();
    ++rounds;
    secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (secs < 0.5);
  return static_cast<double>(bytes) * rounds / secs / 1e6;
}

}  // namespace

int main() {
  auto root = std::filesystem::temp_directory_path() / "pcv-bitblt-bench";
  std::filesystem::create_directories(root / "C" / "WINDOWS" / "SYSTEM");
  PcConfig config;
  config.root = root;
  config.virtualTime = true;
  Pc pc(config);

  constexpr int W = 640, H = 480;
  // A memory bitmap as the source, the screen as the destination.
  HGLOBAL bits = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, W * H);
  HGLOBAL devBlock = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, sizeof(PDEVICE));
  auto* src = static_cast<PDEVICE*>(GlobalLock(devBlock));
  *src = PDEVICE{0, W, H, W, 1, 8, GlobalLockFar(bits), W * H, 0, 0, 0, 0, {0, 0}};
  auto* sb = static_cast<uint8_t*>(GlobalLock(bits));
  for (int i = 0; i < W * H; ++i) sb[i] = static_cast<uint8_t>(i * 7);
  const PDEVICE* screen = ScreenDevice();
  DRAWMODE dm{};
  dm.Rop2 = 13;
  dm.bkMode = 2;
  dm.bkColor = 255;
  PBRUSH brush{};
  brush.style = 3;
  for (int i = 0; i < 64; ++i) brush.pattern[i] = static_cast<uint8_t>(i * 37);

  const size_t bytes = static_cast<size_t>(W) * H;
  // The limit: the rectangle copied row by row between the same surfaces.
  Screen& s = TheScreen();
  uint8_t* fb = s.pixels.data();
  const size_t stride = static_cast<size_t>(s.width);
  const double rowCopy = MegabytesPerSecond(bytes, [&] {
    for (int r = 0; r < H; ++r) std::memcpy(fb + r * stride, sb + r * W, W);
  });
  const double srcCopy = MegabytesPerSecond(
      bytes, [&] { BitBlt(screen, 0, 0, src, 0, 0, W, H, 0x00CC0020, nullptr, &dm); });
  const double patCopy = MegabytesPerSecond(
      bytes, [&] { BitBlt(screen, 0, 0, nullptr, 0, 0, W, H, 0x00F00021, &brush, &dm); });
  const double patInvert = MegabytesPerSecond(
      bytes, [&] { BitBlt(screen, 0, 0, nullptr, 0, 0, W, H, 0x005A0049, &brush, &dm); });
  const double dspdxax = MegabytesPerSecond(
      bytes, [&] { BitBlt(screen, 0, 0, src, 0, 0, W, H, 0x00E20746, &brush, &dm); });
  std::printf("row memcpy (limit) %8.1f MB/s\n", rowCopy);
  std::printf("BitBlt SRCCOPY     %8.1f MB/s\n", srcCopy);
  std::printf("BitBlt PATCOPY     %8.1f MB/s\n", patCopy);
  std::printf("BitBlt PATINVERT   %8.1f MB/s\n", patInvert);
  std::printf("BitBlt DSPDxax     %8.1f MB/s\n", dspdxax);
  const double slowest = std::min({srcCopy, patInvert, dspdxax});
  std::printf("ratio=%.2f\n", slowest / rowCopy);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
