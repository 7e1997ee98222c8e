#include "xhost/vosta16/bitmap_bits.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/toolhelp/toolhelp.h"
#include "xhost/vosta16/state.h"

namespace pcv::vosta16 {

namespace {

constexpr DWORD kSegment = 65536;

enum class Direction { ToBlock, FromBlock };

// Moves the bits through a band bitmap below 64 KB, band by band.  At most
// min(caller's count, the bitmap's bytes, the block's size) move; a band
// that cannot be selected fails the whole call.
DWORD CopyInBands(HBITMAP bitmap, const BITMAP& bm, DWORD limit, BYTE* bits, Direction dir) {
  auto& s = State();
  BITMAP bandInfo = bm;
  bandInfo.bmHeight = static_cast<INT>(65535 / static_cast<DWORD>(bm.bmWidthBytes));
  bandInfo.bmBits = 0;
  const HBITMAP band = CreateBitmapIndirect(&bandInfo);
  if (!band) return 0;
  BITMAP actual{};
  GetObject(band, sizeof actual, &actual);
  const DWORD rowBytes = static_cast<DWORD>(bm.bmWidthBytes);
  const HDC first = s.memoryDcs[0], second = s.memoryDcs[1];
  // The band goes where the bits are read from or written to.
  const HBITMAP a = dir == Direction::ToBlock ? bitmap : band;
  const HBITMAP b = dir == Direction::ToBlock ? band : bitmap;
  const HGDIOBJ oldA = SelectObject(first, a);
  const HGDIOBJ oldB = oldA ? SelectObject(second, b) : 0;
  DWORD done = 0;
  if (oldA && oldB) {
    for (int y = 0; y < bm.bmHeight && done < limit; y += actual.bmHeight) {
      const int rows = std::min<int>(actual.bmHeight, bm.bmHeight - y);
      const DWORD bytes = std::min<DWORD>(static_cast<DWORD>(rows) * rowBytes, limit - done);
      if (dir == Direction::ToBlock) {
        BitBlt(second, 0, 0, bm.bmWidth, static_cast<INT>(rows), first, 0, static_cast<INT>(y),
               SRCCOPY);
        done += static_cast<DWORD>(GetBitmapBits(band, static_cast<LONG>(bytes), bits + done));
      } else {
        SetBitmapBits(band, bytes, bits + done);
        BitBlt(second, 0, static_cast<INT>(y), bm.bmWidth, static_cast<INT>(rows), first, 0, 0,
               SRCCOPY);
        done += bytes;
      }
    }
  }
  if (oldB) SelectObject(second, oldB);
  if (oldA) SelectObject(first, oldA);
  DeleteObject(band);
  return oldA && oldB ? done : 0;
}

DWORD HugeBits(HBITMAP bitmap, DWORD count, HGLOBAL block, Direction dir) {
  auto* bits = static_cast<BYTE*>(GlobalLock(block));
  if (!bits) return 0;
  BITMAP bm{};
  DWORD result = 0;
  if (GetObject(bitmap, sizeof bm, &bm) == sizeof bm) {
    const DWORD total = static_cast<DWORD>(bm.bmHeight) * static_cast<DWORD>(bm.bmWidthBytes);
    const DWORD limit = std::min({count, total, GlobalSize(block)});
    if (State().memoryDcs[0] && total >= kSegment) {
      result = CopyInBands(bitmap, bm, limit, bits, dir);
    } else if (dir == Direction::ToBlock) {
      result = static_cast<DWORD>(GetBitmapBits(bitmap, static_cast<LONG>(limit), bits));
    } else {
      result = static_cast<DWORD>(SetBitmapBits(bitmap, limit, bits));
    }
  }
  GlobalUnlock(block);
  return result;
}

}  // namespace

void win16MakeMemoryDcs() {
  win16DeleteMemoryDcs();
  auto& s = State();
  s.memoryDcs[0] = CreateCompatibleDC(0);
  s.memoryDcs[1] = CreateCompatibleDC(0);
}

void win16DeleteMemoryDcs() {
  for (HDC& dc : State().memoryDcs) {
    if (dc) DeleteDC(dc);
    dc = 0;
  }
}

// VOSTA16.60
DWORD WIN16GETHUGEBITMAPBITS(HBITMAP bitmap, DWORD count, HGLOBAL block) {
  return HugeBits(bitmap, count, block, Direction::ToBlock);
}

// VOSTA16.61
DWORD WIN16SETHUGEBITMAPBITS(HBITMAP bitmap, DWORD count, HGLOBAL block) {
  return HugeBits(bitmap, count, block, Direction::FromBlock);
}

// VOSTA16.63: GetDIBits into the caller's block (none: the header only).
// No more lines are asked for than the block holds.
INT WIN16GETDIBITS(HDC dc, HBITMAP bitmap, UINT first, UINT lines, HGLOBAL block, BITMAPINFO* info,
                   UINT usage) {
  if (!block) return GetDIBits(dc, bitmap, first, lines, nullptr, info, usage);
  if (!GetDIBits(dc, bitmap, first, lines, nullptr, info, usage)) return 0;  // the format
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const DWORD stride = ((static_cast<DWORD>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  if (stride) lines = static_cast<UINT>(std::min<DWORD>(lines, GlobalSize(block) / stride));
  void* bits = GlobalLock(block);
  if (!bits) return 0;
  const INT result = lines ? GetDIBits(dc, bitmap, first, lines, bits, info, usage) : 0;
  GlobalUnlock(block);
  return result;
}

// VOSTA16.62
HTASK WIN16TASKFROMHINSTANCE(HINSTANCE instance) {
  TASKENTRY t{};
  t.dwSize = sizeof t;
  for (BOOL ok = TaskFirst(&t); ok; ok = TaskNext(&t)) {
    if (t.hInst == instance) return t.hTask;
  }
  return 0;
}

}  // namespace pcv::vosta16
