// ExtTextOut, StrBlt and GetCharWidth over raster fonts (FONTINFO), with
// synthesised bold, underline, strike-out and escapements of 90, 180 and
// 270 degrees.
#include <algorithm>
#include <cstring>

#include "platform/display/driver.h"
#include "platform/kernel/global_heap.h"
#include "platform/pc/pc.h"

namespace pcv::display {

namespace {

// The font's bytes, bounded by the block that holds them: a glyph offset
// past the block's end is never read.
struct FontView {
  const uint8_t* base = nullptr;
  uint32_t size = 0;
  const FONTINFO* hdr() const { return reinterpret_cast<const FONTINFO*>(base); }
  bool ok() const { return base != nullptr; }
  int first() const { return hdr()->dfFirstChar; }
  int last() const { return hdr()->dfLastChar; }
  int entry(int c, int field) const {  // field 0: width, 1: offset
    const uint32_t at = kFontCharTable + static_cast<uint32_t>(c - first()) * 4 + field * 2;
    if (at + 2 > size) return 0;
    return base[at] | (base[at + 1] << 8);
  }
  int mapped(uint8_t ch) const {
    int c = ch;
    if (c < first() || c > last()) c = first() + hdr()->dfDefaultChar;
    if (c > last()) c = first();
    return c;
  }
  int width(uint8_t ch) const { return entry(mapped(ch), 0); }
  bool bit(uint8_t ch, int x, int y) const {
    const int c = mapped(ch);
    const uint32_t off = entry(c, 1) + static_cast<uint32_t>(x / 8) * hdr()->dfPixHeight + y;
    if (off >= size) return false;
    return (base[off] >> (7 - (x & 7))) & 1;
  }
};

FontView ViewOf(const FONTINFO* f) {
  FontView v;
  if (!f) return v;
  Pc& pc = Pc::current();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(f);
  const auto lin = pc.memory().linearOf(p);
  if (!lin) return v;
  kernel::GlobalBlock* b = kernel::Heap().byLinear(*lin);
  if (!b) return v;
  const uint32_t avail = b->linear + b->size - *lin;
  if (avail < kFontCharTable + 8) return v;
  v.base = p;
  v.size = avail;
  if (f->dfPixHeight == 0 || f->dfLastChar < f->dfFirstChar) v.base = nullptr;
  return v;
}

bool Bold(const FONTINFO* f, const TEXTXFORM* xf) {
  return xf && xf->ftWeight >= 600 && f->dfWeight < 600;
}

}  // namespace

DWORD ExtTextOut(const PDEVICE* dev, INT x, INT y, const RECT16* clip, const char* str, INT count,
                 const FONTINFO* font, const DRAWMODE* dm, const TEXTXFORM* xf,
                 const INT* charWidths, const RECT16* opaque, WORD options) {
  FontView fv = ViewOf(font);
  if (!fv.ok()) return 0;
  const bool measureOnly = count < 0;
  const int n = measureOnly ? -count : count;
  const bool bold = Bold(font, xf);
  const int extra = dm ? dm->CharacterExtra : 0;
  const int height = font->dfPixHeight;
  const uint8_t breakChar = static_cast<uint8_t>(font->dfFirstChar + font->dfBreakChar);

  auto advance = [&](int i) {
    const uint8_t ch = static_cast<uint8_t>(str[i]);
    int a = charWidths ? charWidths[i] : fv.width(ch) + extra + (bold ? 1 : 0);
    if (dm && ch == breakChar && !charWidths) a += dm->TBreakExtra > 0 && dm->BreakCount > 0
                                                     ? dm->TBreakExtra / dm->BreakCount
                                                     : 0;
    return a;
  };
  int total = 0;
  for (int i = 0; i < n; ++i) total += advance(i);
  if (measureOnly || !str) return static_cast<DWORD>(static_cast<WORD>(total) | (height << 16));

  auto s = SurfaceOf(dev);
  if (!s) return 0;
  int cl = 0, ct = 0, cr = s->width, cb = s->height;
  if (clip) {
    cl = std::max<int>(cl, clip->left), ct = std::max<int>(ct, clip->top);
    cr = std::min<int>(cr, clip->right), cb = std::min<int>(cb, clip->bottom);
  }
  const uint8_t fg = dm ? static_cast<uint8_t>(dm->TextColor) : 0;
  const uint8_t bg = dm ? static_cast<uint8_t>(dm->bkColor) : 255;
  const uint8_t mask = s->pixelMask();

  if (opaque && (options & ETO_OPAQUE)) {
    int ox = opaque->left, oy = opaque->top, ow = opaque->right - opaque->left,
        oh = opaque->bottom - opaque->top;
    const bool clipped = (options & ETO_CLIPPED) != 0;
    if (ClipBox(ox, oy, ow, oh, clipped ? cl : 0, clipped ? ct : 0, clipped ? cr : s->width,
                clipped ? cb : s->height)) {
      for (int yy = oy; yy < oy + oh; ++yy)
        for (int xx = ox; xx < ox + ow; ++xx) s->set(xx, yy, bg & mask);
    }
  }

  // Text-space (u along the baseline, v down) to device.
  const int esc = xf ? ((xf->ftEscapement % 3600) + 3600) % 3600 : 0;
  auto put = [&](int u, int v, uint8_t c) {
    int px, py;
    switch (esc) {
      case 900: px = x + v, py = y - u; break;
      case 1800: px = x - u, py = y - v; break;
      case 2700: px = x - v, py = y + u; break;
      default: px = x + u, py = y + v;
    }
    if (px < cl || px >= cr || py < ct || py >= cb) return;
    s->set(px, py, c & mask);
  };
  const bool cellOpaque = dm && dm->bkMode == 2;
  const bool underline = xf && xf->ftUnderline;
  const bool strike = xf && xf->ftStrikeOut;
  const bool italic = xf && xf->ftItalic && !font->dfItalic;
  const int ascent = font->dfAscent;
  int u0 = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t ch = static_cast<uint8_t>(str[i]);
    const int gw = fv.width(ch);
    const int adv = advance(i);
    if (cellOpaque) {
      for (int v = 0; v < height; ++v)
        for (int u = 0; u < adv; ++u) put(u0 + u, v, bg);
    }
    for (int v = 0; v < height; ++v) {
      // Italic leans the rows above the baseline right, one pixel every
      // four rows.
      const int lean = italic ? (ascent - v) / 4 : 0;
      for (int u = 0; u < gw; ++u) {
        if (!fv.bit(ch, u, v)) continue;
        put(u0 + u + lean, v, fg);
        if (bold) put(u0 + u + lean + 1, v, fg);
      }
    }
    if (underline && ascent + 1 < height) {
      for (int u = 0; u < adv; ++u) put(u0 + u, ascent + 1, fg);
    }
    if (strike) {
      for (int u = 0; u < adv; ++u) put(u0 + u, ascent - ascent / 3, fg);
    }
    u0 += adv;
  }
  return static_cast<DWORD>(static_cast<WORD>(total) | (height << 16));
}

DWORD StrBlt(const PDEVICE* dev, INT x, INT y, const RECT16* clip, const char* str, INT count,
             const FONTINFO* font, const DRAWMODE* dm, const TEXTXFORM* xf) {
  return ExtTextOut(dev, x, y, clip, str, count, font, dm, xf, nullptr, nullptr, 0);
}

INT GetCharWidth(const PDEVICE* dev, INT* widths, WORD first, WORD last, const FONTINFO* font,
                 const DRAWMODE* dm, const TEXTXFORM* xf) {
  FontView fv = ViewOf(font);
  if (!fv.ok() || !widths || last < first || last > 255) return 0;
  const bool bold = Bold(font, xf);
  for (int c = first; c <= last; ++c)
    widths[c - first] = static_cast<INT>(fv.width(static_cast<uint8_t>(c)) + (bold ? 1 : 0));
  return 1;
}

}  // namespace pcv::display
