// The display driver's device interface: the records GDI hands the DISPLAY
// driver (physical device, pen, brush, draw mode, font) and its entries.
//
// The records live in the PC's memory (GDI's heap or global blocks) with the
// byte layouts below; the entries take native pointers to them, as every
// Win16 buffer argument here.  All coordinates are device pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

namespace pcv::display {

using win16::BYTE;
using win16::DWORD;
using win16::INT;
using win16::WORD;

#pragma pack(push, 1)

struct POINT16 {
  INT x, y;
};
struct RECT16 {
  INT left, top, right, bottom;  // right and bottom are exclusive
};

// A physical device: the screen or a memory bitmap.  bmType 0 is a memory
// bitmap whose bits are the block bmBits points at (one linear run, so 64 KB
// and more address as one); any other bmType is the screen.
struct PDEVICE {
  WORD bmType;          // 00
  WORD bmWidth;         // 02
  WORD bmHeight;        // 04
  WORD bmWidthBytes;    // 06 bytes per scan line, even
  BYTE bmPlanes;        // 08
  BYTE bmBitsPixel;     // 09 1 or 8
  DWORD bmBits;         // 0A far pointer to the bits
  DWORD bmWidthPlanes;  // 0E bytes of the whole bitmap
  DWORD bmlpPDevice;    // 12
  WORD bmSegmentIndex;  // 16
  WORD bmScanSegment;   // 18
  WORD bmFillBytes;     // 1A
  WORD reserved[2];     // 1C
};
static_assert(sizeof(PDEVICE) == 0x20);
constexpr WORD kScreenDeviceType = 0x2000;

// DRAWMODE, held inline in every DC record.
struct DRAWMODE {
  INT Rop2;              // 00 R2_BLACK (1) .. R2_WHITE (16)
  INT bkMode;            // 02 TRANSPARENT 1, OPAQUE 2
  DWORD bkColor;         // 04 physical background colour
  DWORD TextColor;       // 08 physical foreground colour
  INT TBreakExtra;       // 0C
  INT BreakExtra;        // 0E
  INT BreakErr;          // 10
  INT BreakRem;          // 12
  INT BreakCount;        // 14
  INT CharacterExtra;    // 16
  DWORD LbkColor;        // 18 logical background colour
  DWORD LTextColor;      // 1C logical text colour
};
static_assert(sizeof(DRAWMODE) == 0x20);

// Physical pen, made by RealizeObject.
struct PPEN {
  WORD style;   // 00 PS_SOLID 0 .. PS_NULL 5, PS_INSIDEFRAME 6
  WORD width;   // 02 device pixels, 0 and 1 both thin
  DWORD color;  // 04 physical colour
};
static_assert(sizeof(PPEN) == 8);

// Physical brush: solid, hatched or an 8x8 pattern.  A mono pattern takes
// the draw mode's colours (bit 1 background, bit 0 text colour); a hatch
// draws its lines in `color` and its gaps in the background colour only when
// the draw mode is OPAQUE (`mask` marks the lines).
struct PBRUSH {
  WORD style;        // 00 BS_SOLID 0, BS_NULL 1, BS_HATCHED 2, BS_PATTERN 3
  WORD mono;         // 02 1: pattern bits take the draw mode's colours
  DWORD color;       // 04 physical colour of solid and hatch lines
  BYTE pattern[64];  // 08 8x8 pixels, row by row (colour indices or 0/1)
  BYTE mask[8];      // 48 hatch lines, one bit per pixel, MSB left
};
static_assert(sizeof(PBRUSH) == 0x50);

// The raster font header as the driver reads it; the character table
// follows at byte 51: {WORD width, WORD offset} per character from
// dfFirstChar to dfLastChar plus one sentinel, offsets from the header's
// start.  A glyph is ceil(width/8) byte columns of dfPixHeight rows each,
// MSB leftmost.
struct FONTINFO {
  WORD dfType;               // 00
  WORD dfPoints;             // 02
  WORD dfVertRes;            // 04
  WORD dfHorizRes;           // 06
  WORD dfAscent;             // 08
  WORD dfInternalLeading;    // 0A
  WORD dfExternalLeading;    // 0C
  BYTE dfItalic;             // 0E
  BYTE dfUnderline;          // 0F
  BYTE dfStrikeOut;          // 10
  WORD dfWeight;             // 11
  BYTE dfCharSet;            // 13
  WORD dfPixWidth;           // 14 0 for proportional faces
  WORD dfPixHeight;          // 16
  BYTE dfPitchAndFamily;     // 18
  WORD dfAvgWidth;           // 19
  WORD dfMaxWidth;           // 1B
  BYTE dfFirstChar;          // 1D
  BYTE dfLastChar;           // 1E
  BYTE dfDefaultChar;        // 1F relative to dfFirstChar
  BYTE dfBreakChar;          // 20 relative to dfFirstChar
  WORD dfWidthBytes;         // 21
  DWORD dfDevice;            // 23
  DWORD dfFace;              // 27 offset of the face name
  DWORD dfBitsPointer;       // 2B
  DWORD dfBitsOffset;        // 2F
};
static_assert(sizeof(FONTINFO) == 0x33);
constexpr size_t kFontCharTable = 0x33;

struct TEXTXFORM {
  INT ftHeight;            // 00
  INT ftWidth;             // 02
  INT ftEscapement;        // 04 tenths of a degree: 0, 900, 2700 (1800 too)
  INT ftOrientation;       // 06
  INT ftWeight;            // 08 700 and more draws the face emboldened
  BYTE ftItalic;           // 0A
  BYTE ftUnderline;        // 0B
  BYTE ftStrikeOut;        // 0C
  BYTE ftOutPrecision;     // 0D
  BYTE ftClipPrecision;    // 0E
  WORD ftAccelerator;      // 0F
  INT ftOverhang;          // 11
};
static_assert(sizeof(TEXTXFORM) == 0x13);

#pragma pack(pop)

// Output styles.
constexpr WORD OS_POLYLINE = 18;
constexpr WORD OS_SCANLINES = 4;
constexpr WORD OS_RECTANGLE = 3;
constexpr WORD OS_ALTPOLYGON = 22;
constexpr WORD OS_WINDPOLYGON = 20;
constexpr WORD OS_BEGINNSCAN = 80;
constexpr WORD OS_ENDNSCAN = 81;

// RealizeObject styles (negative: forget the physical object).
constexpr INT OBJ_PEN = 1;
constexpr INT OBJ_BRUSH = 2;
constexpr INT OBJ_FONT = 3;

// Control escapes.
constexpr WORD QUERYESCSUPPORT = 8;
constexpr WORD GETPHYSPAGESIZE = 12;

// ExtTextOut options.
constexpr WORD ETO_OPAQUE = 0x0002;
constexpr WORD ETO_CLIPPED = 0x0004;

// Logical objects RealizeObject takes (the Win16 LOGPEN / LOGBRUSH shapes).
#pragma pack(push, 1)
struct LOGPEN16 {
  WORD lopnStyle;
  POINT16 lopnWidth;
  DWORD lopnColor;
};
struct LOGBRUSH16 {
  WORD lbStyle;
  DWORD lbColor;
  INT lbHatch;  // the hatch style; for BS_PATTERN the far pointer's low word is unused
};
#pragma pack(pop)
// A BS_PATTERN brush to realise: the pattern's device (mono or colour
// bitmap of at least 8x8) travels with the logical brush.
struct PatternBrushIn {
  LOGBRUSH16 brush;
  const PDEVICE* pattern;
};

// --- DISPLAY entries (ordinals in display_module.cpp) ---
INT BitBlt(const PDEVICE* dst, INT dx, INT dy, const PDEVICE* src, INT sx, INT sy, INT w, INT h,
           DWORD rop3, const PBRUSH* brush, const DRAWMODE* dm);
INT Output(const PDEVICE* dst, WORD style, WORD count, const POINT16* points, const PPEN* pen,
           const PBRUSH* brush, const DRAWMODE* dm, const RECT16* clip);
// With a draw mode, sets the pixel through its ROP2 and returns the old
// colour; without one, returns the pixel's physical colour.  0x80000000 for
// a point off the surface.
DWORD Pixel(const PDEVICE* dst, INT x, INT y, DWORD physColor, const DRAWMODE* dm);
// Draws (count > 0) or measures (count < 0); returns MAKELONG(width, height).
DWORD ExtTextOut(const PDEVICE* dst, INT x, INT y, const RECT16* clip, const char* str, INT count,
                 const FONTINFO* font, const DRAWMODE* dm, const TEXTXFORM* xform,
                 const INT* charWidths, const RECT16* opaque, WORD options);
DWORD StrBlt(const PDEVICE* dst, INT x, INT y, const RECT16* clip, const char* str, INT count,
             const FONTINFO* font, const DRAWMODE* dm, const TEXTXFORM* xform);
INT FastBorder(const RECT16* rect, WORD borderW, WORD borderH, DWORD rop3, const PDEVICE* dst,
               const PBRUSH* brush, const DRAWMODE* dm, const RECT16* clip);
// Returns the size of the physical object when `physOut` is null.
DWORD RealizeObject(const PDEVICE* dev, INT style, const void* logIn, void* physOut,
                    const TEXTXFORM* xform);
DWORD ColorInfo(const PDEVICE* dev, DWORD color, DWORD* physColor);
INT Control(const PDEVICE* dev, WORD function, const void* in, void* out);
// Ordinal 22: sets hardware palette entries from {r, g, b, flags} quads.
void SetPalette(WORD start, WORD count, const BYTE* colors);
WORD GetPalette(WORD start, WORD count, BYTE* colors);
// Widths of characters first..last (inclusive) into `widths`.
INT GetCharWidth(const PDEVICE* dev, INT* widths, WORD first, WORD last, const FONTINFO* font,
                 const DRAWMODE* dm, const TEXTXFORM* xform);

}  // namespace pcv::display
