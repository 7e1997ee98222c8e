// GDI: device contexts, drawing objects and drawing over the DISPLAY driver.
//
// Coordinates are logical (MM_TEXT with window and viewport origins);
// rectangles exclude their right and bottom edges and LineTo excludes its
// end point, as in Windows 3.1.
#pragma once

#include "platform/kernel/types.h"

namespace win16 {

// --- Records ---
#pragma pack(push, 1)
struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  INT lbHatch;
};
constexpr int LF_FACESIZE = 32;
struct LOGFONT {
  INT lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
      lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};
struct TEXTMETRIC {
  INT tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth,
      tmMaxCharWidth, tmWeight;
  BYTE tmItalic, tmUnderlined, tmStruckOut, tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar,
      tmPitchAndFamily, tmCharSet;
  INT tmOverhang, tmDigitizedAspectX, tmDigitizedAspectY;
};
struct BITMAP {
  INT bmType, bmWidth, bmHeight, bmWidthBytes;
  BYTE bmPlanes, bmBitsPixel;
  FARPTR bmBits;
};
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth, biHeight;
  WORD biPlanes, biBitCount;
  DWORD biCompression, biSizeImage;
  LONG biXPelsPerMeter, biYPelsPerMeter;
  DWORD biClrUsed, biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};
struct LOGPALETTE {
  WORD palVersion, palNumEntries;
  PALETTEENTRY palPalEntry[1];
};
#pragma pack(pop)
static_assert(sizeof(LOGFONT) == 50);
static_assert(sizeof(TEXTMETRIC) == 31);
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// --- Constants ---
constexpr int R2_BLACK = 1, R2_NOTMERGEPEN = 2, R2_MASKNOTPEN = 3, R2_NOTCOPYPEN = 4,
              R2_MASKPENNOT = 5, R2_NOT = 6, R2_XORPEN = 7, R2_NOTMASKPEN = 8, R2_MASKPEN = 9,
              R2_NOTXORPEN = 10, R2_NOP = 11, R2_MERGENOTPEN = 12, R2_COPYPEN = 13,
              R2_MERGEPENNOT = 14, R2_MERGEPEN = 15, R2_WHITE = 16;
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                SRCINVERT = 0x00660046, SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008,
                NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226,
                PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062;
constexpr int TRANSPARENT = 1, OPAQUE = 2;
constexpr int ALTERNATE = 1, WINDING = 2;
constexpr int MM_TEXT = 1;
constexpr int PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4,
              PS_NULL = 5, PS_INSIDEFRAME = 6;
constexpr int BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3,
              BS_DIBPATTERN = 5;
constexpr int HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3,
              HS_CROSS = 4, HS_DIAGCROSS = 5;
constexpr int WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3,
              BLACK_BRUSH = 4, NULL_BRUSH = 5, HOLLOW_BRUSH = 5, WHITE_PEN = 6, BLACK_PEN = 7,
              NULL_PEN = 8, OEM_FIXED_FONT = 10, ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12,
              SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14, DEFAULT_PALETTE = 15,
              SYSTEM_FIXED_FONT = 16;
constexpr int FW_NORMAL = 400, FW_BOLD = 700;
constexpr int ANSI_CHARSET = 0, OEM_CHARSET = 255;
constexpr int FIXED_PITCH = 1, VARIABLE_PITCH = 2;
constexpr int FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30;
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
               TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr UINT ETO_OPAQUE = 2, ETO_CLIPPED = 4;
constexpr UINT DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4,
               DT_BOTTOM = 8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
               DT_TABSTOP = 0x80, DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200,
               DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr int ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
constexpr int OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 3;
constexpr UINT DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;
constexpr DWORD BI_RGB = 0;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr int QUERYESCSUPPORT = 8;
constexpr int HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24,
              POLYGONALCAPS = 32, TEXTCAPS = 34, RASTERCAPS = 38, LOGPIXELSX = 88,
              LOGPIXELSY = 90, SIZEPALETTE = 104, NUMRESERVED = 106;
constexpr int RC_PALETTE = 0x0100;
constexpr BYTE PC_RESERVED = 1, PC_EXPLICIT = 2, PC_NOCOLLAPSE = 4;

constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }

// --- Device contexts ---
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
INT SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, INT saved);
INT GetDeviceCaps(HDC hdc, INT index);
INT Escape(HDC hdc, INT escape, INT count, const void* in, void* out);
DWORD GetDCOrg(HDC hdc);

// --- Attributes ---
INT SetROP2(HDC hdc, INT mode);
INT GetROP2(HDC hdc);
INT SetBkMode(HDC hdc, INT mode);
INT GetBkMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF c);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF c);
COLORREF GetTextColor(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
INT SetTextCharacterExtra(HDC hdc, INT extra);
INT SetPolyFillMode(HDC hdc, INT mode);
INT SetStretchBltMode(HDC hdc, INT mode);
INT SetMapMode(HDC hdc, INT mode);
INT GetMapMode(HDC hdc);
DWORD SetWindowOrg(HDC hdc, INT x, INT y);
DWORD SetViewportOrg(HDC hdc, INT x, INT y);
DWORD GetWindowOrg(HDC hdc);
DWORD GetViewportOrg(HDC hdc);
DWORD GetCurrentPosition(HDC hdc);
COLORREF GetNearestColor(HDC hdc, COLORREF c);

// --- Objects ---
HGDIOBJ GetStockObject(INT index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
INT GetObject(HGDIOBJ obj, INT size, void* out);
BOOL UnrealizeObject(HGDIOBJ obj);
HPEN CreatePen(INT style, INT width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(INT hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bm);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HFONT CreateFont(INT height, INT width, INT escapement, INT orientation, INT weight, BYTE italic,
                 BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                 BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR face);
HFONT CreateFontIndirect(const LOGFONT* lf);
HBITMAP CreateBitmap(INT width, INT height, UINT planes, UINT bitsPixel, const void* bits);
HBITMAP CreateBitmapIndirect(const BITMAP* bm);
HBITMAP CreateCompatibleBitmap(HDC hdc, INT width, INT height);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* hdr, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
LONG GetBitmapBits(HBITMAP bm, LONG count, void* bits);
LONG SetBitmapBits(HBITMAP bm, DWORD count, const void* bits);
DWORD GetBitmapDimension(HBITMAP bm);

// --- Drawing ---
DWORD MoveTo(HDC hdc, INT x, INT y);
BOOL LineTo(HDC hdc, INT x, INT y);
BOOL Polyline(HDC hdc, const POINT* pts, INT count);
BOOL Polygon(HDC hdc, const POINT* pts, INT count);
BOOL Rectangle(HDC hdc, INT l, INT t, INT r, INT b);
BOOL Ellipse(HDC hdc, INT l, INT t, INT r, INT b);
BOOL PatBlt(HDC hdc, INT x, INT y, INT w, INT h, DWORD rop);
BOOL BitBlt(HDC dst, INT x, INT y, INT w, INT h, HDC src, INT sx, INT sy, DWORD rop);
BOOL StretchBlt(HDC dst, INT x, INT y, INT w, INT h, HDC src, INT sx, INT sy, INT sw, INT sh,
                DWORD rop);
COLORREF SetPixel(HDC hdc, INT x, INT y, COLORREF c);
COLORREF GetPixel(HDC hdc, INT x, INT y);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH br);
BOOL PaintRgn(HDC hdc, HRGN rgn);

// USER's drawing helpers.
INT FillRect(HDC hdc, const RECT* r, HBRUSH br);
INT FrameRect(HDC hdc, const RECT* r, HBRUSH br);
void InvertRect(HDC hdc, const RECT* r);
void DrawFocusRect(HDC hdc, const RECT* r);
BOOL DrawIcon(HDC hdc, INT x, INT y, HICON icon);

// --- Text ---
BOOL TextOut(HDC hdc, INT x, INT y, LPCSTR str, INT count);
BOOL ExtTextOut(HDC hdc, INT x, INT y, UINT options, const RECT* rect, LPCSTR str, UINT count,
                const INT* dx);
DWORD GetTextExtent(HDC hdc, LPCSTR str, INT count);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm);
INT GetTextFace(HDC hdc, INT size, LPSTR out);
BOOL GetCharWidth(HDC hdc, UINT first, UINT last, INT* widths);
INT DrawText(HDC hdc, LPCSTR str, INT count, RECT* r, UINT format);
using GRAYSTRINGPROC = BOOL (*)(HDC hdc, DWORD data, INT count);
BOOL GrayString(HDC hdc, HBRUSH br, GRAYSTRINGPROC output, DWORD data, INT count, INT x, INT y,
                INT cx, INT cy);

// --- Regions and clipping ---
HRGN CreateRectRgn(INT l, INT t, INT r, INT b);
HRGN CreateRectRgnIndirect(const RECT* r);
void SetRectRgn(HRGN rgn, INT l, INT t, INT r, INT b);
INT CombineRgn(HRGN dst, HRGN a, HRGN b, INT mode);
BOOL EqualRgn(HRGN a, HRGN b);
INT OffsetRgn(HRGN rgn, INT dx, INT dy);
INT GetRgnBox(HRGN rgn, RECT* r);
BOOL PtInRegion(HRGN rgn, INT x, INT y);
BOOL RectInRegion(HRGN rgn, const RECT* r);
INT SelectClipRgn(HDC hdc, HRGN rgn);
INT IntersectClipRect(HDC hdc, INT l, INT t, INT r, INT b);
INT ExcludeClipRect(HDC hdc, INT l, INT t, INT r, INT b);
INT OffsetClipRgn(HDC hdc, INT dx, INT dy);
INT GetClipBox(HDC hdc, RECT* r);
BOOL PtVisible(HDC hdc, INT x, INT y);
BOOL RectVisible(HDC hdc, const RECT* r);

// --- Device-independent bitmaps ---
INT GetDIBits(HDC hdc, HBITMAP bm, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
INT SetDIBits(HDC hdc, HBITMAP bm, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);
INT SetDIBitsToDevice(HDC hdc, INT x, INT y, INT cx, INT cy, INT srcX, INT srcY, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
INT StretchDIBits(HDC hdc, INT x, INT y, INT cx, INT cy, INT srcX, INT srcY, INT srcCx, INT srcCy,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

// --- Palettes ---
HPALETTE CreatePalette(const LOGPALETTE* lp);
HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL background);
UINT RealizePalette(HDC hdc);
UINT GDIRealizePalette(HDC hdc);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* out);
BOOL ResizePalette(HPALETTE pal, UINT count);

}  // namespace win16
