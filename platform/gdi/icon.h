// The memory form of an icon or cursor (what LoadIcon, LoadCursor and
// ExtractIcon hand out and DrawIcon draws): a global block with this header,
// then the AND mask (1 bit a pixel, rows word-aligned) and the XOR image
// (bitsPixel bits a pixel, rows word-aligned).
#pragma once

#include "platform/kernel/types.h"

namespace pcv::gdi {

#pragma pack(push, 1)
struct CURSORICONINFO {
  win16::POINT hotSpot;     // 00
  win16::WORD width;        // 04
  win16::WORD height;       // 06
  win16::WORD widthBytes;   // 08 of the XOR image
  win16::BYTE planes;       // 0A
  win16::BYTE bitsPixel;    // 0B 8: palette indices of the display
};
#pragma pack(pop)
static_assert(sizeof(CURSORICONINFO) == 12);

inline int MaskStride(int width) { return ((width + 15) / 16) * 2; }
inline int ImageStride(int width, int bpp) {
  return bpp == 8 ? (width + 1) & ~1 : MaskStride(width);
}

}  // namespace pcv::gdi
