// Pens, brushes, fonts and stock objects; SelectObject, DeleteObject and
// GetObject; eager realisation of a DC's physical objects.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"

namespace pcv::gdi {

using namespace win16;
using display::PBRUSH;
using display::PPEN;

namespace {

constexpr WORD kObjectRecord = 16;

HANDLE NewObject(ObjectType type, Object obj, WORD recordSize = kObjectRecord) {
  const HANDLE h = NewHandle(recordSize, type);
  if (!h) return 0;
  obj.type = type;
  State().objects[h] = std::move(obj);
  return h;
}

HANDLE StockPen(UINT style, COLORREF c) {
  Object o;
  o.pen = {style, {0, 0}, c};
  o.stock = true;
  return NewObject(kTypePen, o);
}
HANDLE StockBrush(UINT style, COLORREF c) {
  Object o;
  o.brush = {style, c, 0};
  o.stock = true;
  return NewObject(kTypeBrush, o);
}
// A stock font asks for its face's first size at the screen's resolution
// and then says the height it got.
HANDLE StockFont(const char* face, int weight, BYTE charset, BYTE pitch) {
  Object o;
  const fonts::RasterFont* f = fonts::Match(face, 0, weight, pitch, charset, display::LogPixels());
  o.font.lfHeight = static_cast<INT>(f ? f->height : 0);
  o.font.lfWeight = static_cast<INT>(weight);
  o.font.lfCharSet = charset;
  o.font.lfPitchAndFamily = pitch;
  std::strncpy(o.font.lfFaceName, face, LF_FACESIZE - 1);
  o.stock = true;
  return NewObject(kTypeFont, o);
}

bool IsSelected(HANDLE h) {
  for (auto& [hdc, dc] : State().dcs) {
    const DcState& s = dc.s;
    if (s.pen == h || s.brush == h || s.font == h || s.bitmap == h || s.palette == h) return true;
  }
  return false;
}

}  // namespace

void MakeStockObjects(GdiState& g) {
  g.stock[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
  g.stock[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
  g.stock[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
  g.stock[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
  g.stock[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
  g.stock[NULL_BRUSH] = StockBrush(BS_NULL, 0);
  g.stock[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
  g.stock[BLACK_PEN] = StockPen(PS_SOLID, 0);
  g.stock[NULL_PEN] = StockPen(PS_NULL, 0);
  g.stock[OEM_FIXED_FONT] = StockFont("Terminal", FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN);
  g.stock[ANSI_FIXED_FONT] = StockFont("Courier", FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
  g.stock[ANSI_VAR_FONT] = StockFont("MS Sans Serif", FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
  g.stock[SYSTEM_FONT] = StockFont("System", FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
  g.stock[DEVICE_DEFAULT_FONT] = StockFont("System", FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
  g.stock[SYSTEM_FIXED_FONT] = StockFont("Fixedsys", FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
  {
    // The default palette: the 20 static colours.
    Object o;
    o.stock = true;
    for (const auto& c : display::kStaticColors) o.palette.entries.push_back({c.r, c.g, c.b, 0});
    g.stock[DEFAULT_PALETTE] = NewObject(kTypePalette, o);
  }
  // The stock bitmap a new memory DC holds: 1x1 mono.
  g.stock[9] = NewBitmap(1, 1, 1, nullptr);
  g.objects[g.stock[9]].stock = true;
}

Object* FindObject(HANDLE h, ObjectType type) {
  auto& objs = State().objects;
  auto it = objs.find(h);
  if (it == objs.end() || it->second.type != type) return nullptr;
  return &it->second;
}

}  // namespace pcv::gdi

namespace win16 {

using namespace pcv::gdi;

HGDIOBJ GetStockObject(INT index) {
  if (index < 0 || index > SYSTEM_FIXED_FONT || index == 9) return 0;
  return State().stock[index];
}

HPEN CreatePen(INT style, INT width, COLORREF color) {
  LOGPEN lp{static_cast<UINT>(style), {width, 0}, color};
  return CreatePenIndirect(&lp);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp || lp->lopnStyle > PS_INSIDEFRAME) return 0;
  Object o;
  o.pen = *lp;
  if (o.pen.lopnWidth.x < 0) o.pen.lopnWidth.x = static_cast<INT>(-o.pen.lopnWidth.x);
  // Styled pens are one pixel wide.
  if (o.pen.lopnStyle >= PS_DASH && o.pen.lopnStyle <= PS_DASHDOTDOT && o.pen.lopnWidth.x > 1)
    o.pen.lopnStyle = PS_SOLID;
  return NewObject(kTypePen, o);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  LOGBRUSH lb{BS_SOLID, color, 0};
  return CreateBrushIndirect(&lb);
}

HBRUSH CreateHatchBrush(INT hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
  LOGBRUSH lb{BS_HATCHED, color, hatch};
  return CreateBrushIndirect(&lb);
}

HBRUSH CreatePatternBrush(HBITMAP bm) {
  Object* src = FindObject(bm, kTypeBitmap);
  if (!src) return 0;
  // The brush keeps its own copy: the bitmap may be deleted after.
  const Bitmap b = src->bitmap;
  auto* bits = static_cast<const uint8_t*>(GlobalLock(b.bits));
  HBITMAP copy = NewBitmap(b.width, b.height, b.bpp, bits);
  GlobalUnlock(b.bits);
  if (!copy) return 0;
  Object o;
  o.brush = {BS_PATTERN, 0, 0};
  o.patternBitmap = copy;
  return NewObject(kTypeBrush, o);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return 0;
  if (lb->lbStyle == BS_PATTERN) return CreatePatternBrush(static_cast<HBITMAP>(lb->lbHatch));
  if (lb->lbStyle != BS_SOLID && lb->lbStyle != BS_NULL && lb->lbStyle != BS_HATCHED) return 0;
  Object o;
  o.brush = *lb;
  return NewObject(kTypeBrush, o);
}

HFONT CreateFont(INT height, INT width, INT escapement, INT orientation, INT weight, BYTE italic,
                 BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                 BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  lf.lfCharSet = charSet;
  lf.lfOutPrecision = outPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitchAndFamily;
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return 0;
  Object o;
  o.font = *lf;
  o.font.lfFaceName[LF_FACESIZE - 1] = 0;
  return NewObject(kTypeFont, o);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  Dc* dc = FindDc(hdc);
  if (!dc) return 0;
  auto& objs = State().objects;
  auto it = objs.find(obj);
  if (it == objs.end()) return 0;
  HGDIOBJ old = 0;
  switch (it->second.type) {
    case kTypePen:
      old = dc->s.pen, dc->s.pen = obj;
      RealizePen(hdc, *dc);
      break;
    case kTypeBrush:
      old = dc->s.brush, dc->s.brush = obj;
      RealizeBrush(hdc, *dc);
      break;
    case kTypeFont:
      old = dc->s.font, dc->s.font = obj;
      RealizeFont(hdc, *dc);
      break;
    case kTypeBitmap: {
      if (!dc->memory) return 0;
      Bitmap& bm = it->second.bitmap;
      if (bm.selectedIn && bm.selectedIn != hdc && !it->second.stock) return 0;  // one DC at a time
      if (bm.bpp != 1 && bm.bpp != 8) return 0;
      old = dc->s.bitmap;
      if (Object* ob = FindObject(old, kTypeBitmap)) ob->bitmap.selectedIn = 0;
      bm.selectedIn = it->second.stock ? 0 : hdc;
      dc->s.bitmap = obj;
      // A new device: the clip region is reset and the objects realised for it.
      dc->s.hasClip = false;
      UpdateDevice(hdc, *dc);
      break;
    }
    case kTypeRegion: {
      // SelectObject with a region is SelectClipRgn; it answers the kind.
      return static_cast<HGDIOBJ>(SelectClipRgn(hdc, obj));
    }
    default:
      return 0;
  }
  return old;
}

BOOL DeleteObject(HGDIOBJ obj) {
  GdiState& g = State();
  auto it = g.objects.find(obj);
  if (it == g.objects.end() || it->second.type == kTypeDc) return FALSE;
  if (it->second.stock) return TRUE;
  // An object a DC holds is not deleted (Windows would leave the DC
  // drawing with freed memory).
  if (IsSelected(obj)) return FALSE;
  if (it->second.type == kTypeBitmap && it->second.bitmap.bits) GlobalFree(it->second.bitmap.bits);
  if (it->second.type == kTypeBitmap && it->second.bitmap.device) FreeRecord(it->second.bitmap.device);
  const HBITMAP pattern = it->second.patternBitmap;
  g.objects.erase(it);
  FreeHandle(obj);
  if (pattern) DeleteObject(pattern);
  return TRUE;
}

INT GetObject(HGDIOBJ obj, INT size, void* out) {
  auto& objs = State().objects;
  auto it = objs.find(obj);
  if (it == objs.end() || size < 0) return 0;
  const Object& o = it->second;
  auto give = [&](const void* p, int n) -> INT {
    if (!out) return static_cast<INT>(n);
    const int c = std::min<int>(size, n);
    std::memcpy(out, p, c);
    return static_cast<INT>(c);
  };
  switch (o.type) {
    case kTypePen: return give(&o.pen, sizeof(LOGPEN));
    case kTypeBrush: {
      LOGBRUSH lb = o.brush;
      if (lb.lbStyle == BS_PATTERN) lb.lbHatch = static_cast<INT>(o.patternBitmap);
      return give(&lb, sizeof(LOGBRUSH));
    }
    case kTypeFont: return give(&o.font, sizeof(LOGFONT));
    case kTypePalette: {
      const WORD n = static_cast<WORD>(o.palette.entries.size());
      return give(&n, 2);
    }
    case kTypeBitmap: {
      BITMAP bm{0, static_cast<INT>(o.bitmap.width), static_cast<INT>(o.bitmap.height),
                static_cast<INT>(o.bitmap.stride), 1, static_cast<BYTE>(o.bitmap.bpp), 0};
      return give(&bm, sizeof(BITMAP));
    }
    default:
      return 0;
  }
}

BOOL UnrealizeObject(HGDIOBJ obj) {
  return State().objects.count(obj) ? TRUE : FALSE;
}

}  // namespace win16
