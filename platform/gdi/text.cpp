// Text: TextOut, ExtTextOut, extents and metrics, DrawText and GrayString.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/far_string.h"
#include "platform/kernel/kernel.h"

namespace pcv::gdi {

using namespace win16;

display::TEXTXFORM XformOf(Dc& dc) {
  display::TEXTXFORM xf{};
  Object* o = FindObject(dc.s.font, kTypeFont);
  if (!o || !dc.rfont) return xf;
  const LOGFONT& lf = o->font;
  xf.ftHeight = static_cast<INT>(dc.rfont->height);
  xf.ftWidth = static_cast<INT>(dc.rfont->avgWidth);
  xf.ftEscapement = lf.lfEscapement;
  xf.ftOrientation = lf.lfOrientation;
  xf.ftWeight = static_cast<INT>(lf.lfWeight ? lf.lfWeight : dc.rfont->weight);
  xf.ftItalic = lf.lfItalic;
  xf.ftUnderline = lf.lfUnderline;
  xf.ftStrikeOut = lf.lfStrikeOut;
  xf.ftAccelerator = static_cast<WORD>(display::DeviceCaps(TEXTCAPS));
  xf.ftOverhang = static_cast<INT>(xf.ftWeight >= 600 && dc.rfont->weight < 600 ? 1 : 0);
  return xf;
}

static int Extent(Dc& dc, const char* s, int n) {
  if (n <= 0) return 0;
  display::TEXTXFORM xf = XformOf(dc);
  const DWORD e = display::ExtTextOut(DeviceOf(dc), 0, 0, nullptr, s, static_cast<INT>(-n), FontInfoOf(dc),
                                      DrawModeOf(dc), &xf, nullptr, nullptr, 0);
  return static_cast<int>(e & 0xFFFF);
}

}  // namespace pcv::gdi

namespace win16 {

using namespace pcv::gdi;

BOOL TextOut(HDC hdc, INT x, INT y, LPCSTR str, INT count) {
  if (count < 0) return FALSE;
  return ExtTextOut(hdc, x, y, 0, nullptr, str, static_cast<UINT>(count), nullptr);
}

BOOL ExtTextOut(HDC hdc, INT x, INT y, UINT options, const RECT* rect, LPCSTR str, UINT count, const INT* dx) {
  Dc* dc = FindDc(hdc);
  if (!dc || (count && !str)) return FALSE;
  if (dc->printer) {
    int ox = x, oy = y;
    if (dc->s.textAlign & TA_UPDATECP) ox = dc->s.pos.x, oy = dc->s.pos.y;
    dc->printer->text(DevX(*dc, ox), DevY(*dc, oy), str, static_cast<int>(count));
    if (dc->s.textAlign & TA_UPDATECP) dc->s.pos.x = static_cast<INT>(dc->s.pos.x + dc->printer->textWidth(static_cast<int>(count)));
    return TRUE;
  }
  if (!FontInfoOf(*dc)) return FALSE;
  pcv::display::TEXTXFORM xf = XformOf(*dc);
  const int n = static_cast<int>(count);
  int width = 0;
  if (dx) {
    for (int i = 0; i < n; ++i) width += dx[i];
  } else {
    width = Extent(*dc, str, n);
  }
  int ox = x, oy = y;
  if (dc->s.textAlign & TA_UPDATECP) ox = dc->s.pos.x, oy = dc->s.pos.y;
  int px = DevX(*dc, ox), py = DevY(*dc, oy);
  if (xf.ftEscapement == 0) {
    const UINT h = dc->s.textAlign & TA_CENTER;
    if (h == TA_CENTER) px -= width / 2;
    else if (h == TA_RIGHT) px -= width;
    const UINT v = dc->s.textAlign & TA_BASELINE;
    if (v == TA_BASELINE) py -= dc->rfont->ascent;
    else if (v == TA_BOTTOM) py -= dc->rfont->height;
  }
  pcv::display::RECT16 opaque{};
  if (rect) {
    opaque = {static_cast<INT>(DevX(*dc, rect->left)), static_cast<INT>(DevY(*dc, rect->top)),
              static_cast<INT>(DevX(*dc, rect->right)), static_cast<INT>(DevY(*dc, rect->bottom))};
  }
  for (const RECT& c : ClipRects(*dc)) {
    pcv::display::RECT16 clip{c.left, c.top, c.right, c.bottom};
    if (rect && (options & ETO_CLIPPED)) {
      clip.left = std::max(clip.left, opaque.left), clip.top = std::max(clip.top, opaque.top);
      clip.right = std::min(clip.right, opaque.right), clip.bottom = std::min(clip.bottom, opaque.bottom);
      if (clip.left >= clip.right || clip.top >= clip.bottom) continue;
    }
    // The DC's clip limits the opaque box too.
    const WORD opts = static_cast<WORD>((rect && (options & ETO_OPAQUE) ? ETO_OPAQUE : 0) | ETO_CLIPPED);
    pcv::display::ExtTextOut(DeviceOf(*dc), static_cast<INT>(px), static_cast<INT>(py), &clip, str,
                             static_cast<INT>(n), FontInfoOf(*dc), DrawModeOf(*dc), &xf, dx,
                             rect ? &opaque : nullptr, opts);
  }
  if (dc->s.textAlign & TA_UPDATECP) dc->s.pos.x = static_cast<INT>(dc->s.pos.x + width);
  return TRUE;
}

DWORD GetTextExtent(HDC hdc, LPCSTR str, INT count) {
  Dc* dc = FindDc(hdc);
  if (dc && dc->printer && count >= 0)
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(dc->printer->textWidth(count)),
                                       static_cast<WORD>(dc->printer->cellHeight())));
  if (!dc || !dc->rfont || count < 0 || (count && !str)) return 0;
  const int w = Extent(*dc, str, count);
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(w), static_cast<WORD>(dc->rfont->height)));
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
  Dc* dc = FindDc(hdc);
  if (dc && dc->printer && tm) {
    dc->printer->textMetrics(tm);
    return TRUE;
  }
  if (!dc || !dc->rfont || !tm) return FALSE;
  const pcv::fonts::RasterFont& f = *dc->rfont;
  pcv::display::TEXTXFORM xf = XformOf(*dc);
  Object* o = FindObject(dc->s.font, kTypeFont);
  std::memset(tm, 0, sizeof(*tm));
  tm->tmHeight = static_cast<INT>(f.height);
  tm->tmAscent = static_cast<INT>(f.ascent);
  tm->tmDescent = static_cast<INT>(f.height - f.ascent);
  tm->tmInternalLeading = static_cast<INT>(f.internalLeading);
  tm->tmExternalLeading = static_cast<INT>(f.externalLeading);
  tm->tmAveCharWidth = static_cast<INT>(f.avgWidth + xf.ftOverhang);
  tm->tmMaxCharWidth = static_cast<INT>(f.maxWidth + xf.ftOverhang);
  tm->tmWeight = static_cast<INT>(std::max<int>(f.weight, xf.ftWeight));
  tm->tmItalic = o ? o->font.lfItalic : 0;
  tm->tmUnderlined = o ? o->font.lfUnderline : 0;
  tm->tmStruckOut = o ? o->font.lfStrikeOut : 0;
  tm->tmFirstChar = 32;
  tm->tmLastChar = 255;
  tm->tmDefaultChar = f.charset == OEM_CHARSET ? '?' : 0x80;
  tm->tmBreakChar = ' ';
  // The low bit set means variable pitch (the name's sense is reversed).
  tm->tmPitchAndFamily = static_cast<BYTE>(f.family | (f.fixed ? 0 : 1));
  tm->tmCharSet = f.charset;
  tm->tmOverhang = xf.ftOverhang;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  return TRUE;
}

INT GetTextFace(HDC hdc, INT size, LPSTR out) {
  Dc* dc = FindDc(hdc);
  if (!dc || !dc->rfont || !out || size <= 0) return 0;
  const std::string& face = dc->rfont->face;
  const int n = std::min<int>(size - 1, static_cast<int>(face.size()));
  std::memcpy(out, face.data(), n);
  out[n] = 0;
  return static_cast<INT>(n);
}

BOOL GetCharWidth(HDC hdc, UINT first, UINT last, INT* widths) {
  Dc* dc = FindDc(hdc);
  if (!dc || !widths || last < first || last > 255) return FALSE;
  pcv::display::TEXTXFORM xf = XformOf(*dc);
  return pcv::display::GetCharWidth(DeviceOf(*dc), widths, static_cast<WORD>(first), static_cast<WORD>(last),
                                    FontInfoOf(*dc), DrawModeOf(*dc), &xf)
             ? TRUE
             : FALSE;
}

namespace {

struct Line {
  std::string text;   // prefixes removed, tabs expanded
  int prefixAt = -1;  // the character to underline
};

std::vector<Line> LayOut(Dc& dc, const std::string& s, UINT fmt, int width) {
  std::vector<Line> lines;
  const bool single = fmt & DT_SINGLELINE;
  const bool prefix = !(fmt & DT_NOPREFIX);
  const int tab = 8 * (dc.rfont ? dc.rfont->avgWidth : 8);
  Line cur;
  auto push = [&] {
    lines.push_back(cur);
    cur = Line{};
  };
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (!single && (c == '\r' || c == '\n')) {
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      push();
      continue;
    }
    if (prefix && c == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        ++i;
      } else {
        cur.prefixAt = static_cast<int>(cur.text.size());
        continue;
      }
    }
    if (c == '\t' && (fmt & DT_EXPANDTABS)) {
      const int w = Extent(dc, cur.text.data(), static_cast<int>(cur.text.size()));
      const int target = (w / tab + 1) * tab;
      while (Extent(dc, cur.text.data(), static_cast<int>(cur.text.size())) < target) cur.text += ' ';
      continue;
    }
    cur.text += c;
    if ((fmt & DT_WORDBREAK) && !single && width > 0 &&
        Extent(dc, cur.text.data(), static_cast<int>(cur.text.size())) > width) {
      // Break at the last space; a word longer than the line stays whole.
      const size_t sp = cur.text.find_last_of(' ');
      if (sp != std::string::npos && sp > 0) {
        Line rest;
        rest.text = cur.text.substr(sp + 1);
        if (cur.prefixAt > static_cast<int>(sp)) rest.prefixAt = cur.prefixAt - static_cast<int>(sp) - 1, cur.prefixAt = -1;
        cur.text.resize(sp);
        lines.push_back(cur);
        cur = rest;
      }
    }
  }
  push();
  return lines;
}

}  // namespace

INT DrawText(HDC hdc, LPCSTR str, INT count, RECT* r, UINT fmt) {
  Dc* dc = FindDc(hdc);
  if (!dc || !str || !r || !dc->rfont) return 0;
  const std::string s(str, count < 0 ? std::strlen(str) : static_cast<size_t>(count));
  const int lineH = dc->rfont->height + ((fmt & DT_EXTERNALLEADING) ? dc->rfont->externalLeading : 0);
  const std::vector<Line> lines = LayOut(*dc, s, fmt, r->right - r->left);
  const int total = lineH * static_cast<int>(lines.size());
  if (fmt & DT_CALCRECT) {
    int w = 0;
    for (const Line& l : lines) w = std::max(w, Extent(*dc, l.text.data(), static_cast<int>(l.text.size())));
    r->right = static_cast<INT>(r->left + w);
    r->bottom = static_cast<INT>(r->top + total);
    return static_cast<INT>(total);
  }
  int y = r->top;
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER) y = r->top + (r->bottom - r->top - lineH) / 2;
    else if (fmt & DT_BOTTOM) y = r->bottom - lineH;
  }
  const UINT keepAlign = dc->s.textAlign;
  dc->s.textAlign = TA_LEFT | TA_TOP;
  for (const Line& l : lines) {
    const int w = Extent(*dc, l.text.data(), static_cast<int>(l.text.size()));
    int x = r->left;
    if (fmt & DT_CENTER) x = r->left + (r->right - r->left - w) / 2;
    else if (fmt & DT_RIGHT) x = r->right - w;
    const UINT opts = (fmt & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    ExtTextOut(hdc, x, y, opts, (fmt & DT_NOCLIP) ? nullptr : r, l.text.data(), static_cast<UINT>(l.text.size()), nullptr);
    if (l.prefixAt >= 0 && l.prefixAt < static_cast<int>(l.text.size())) {
      const int ux = x + Extent(*dc, l.text.data(), l.prefixAt);
      const int uw = Extent(*dc, l.text.data() + l.prefixAt, 1);
      const int uy = y + dc->rfont->ascent + 1;
      HBRUSH br = CreateSolidBrush(dc->s.textColor);
      RECT u{static_cast<INT>(ux), static_cast<INT>(uy), static_cast<INT>(ux + uw), static_cast<INT>(uy + 1)};
      if (!(fmt & DT_NOCLIP)) {
        u.left = std::max(u.left, r->left), u.right = std::min(u.right, r->right);
        u.top = std::max(u.top, r->top), u.bottom = std::min(u.bottom, r->bottom);
      }
      if (u.left < u.right && u.top < u.bottom) FillRect(hdc, &u, br);
      DeleteObject(br);
    }
    y += lineH;
  }
  dc->s.textAlign = keepAlign;
  return static_cast<INT>(total);
}

// The text goes into a mono bitmap first; its ink then takes the brush
// (gray by default) through DSPDxax, so the background stays.
BOOL GrayString(HDC hdc, HBRUSH br, GRAYSTRINGPROC output, DWORD data, INT count, INT x, INT y, INT cx, INT cy) {
  Dc* dc = FindDc(hdc);
  if (!dc) return FALSE;
  std::string owned;
  const char* text = nullptr;
  if (!output) {
    // The string behind the far pointer is read within its segment: up to
    // its NUL for a count of 0, else exactly `count` bytes.
    if (count <= 0) {
      if (!pcv::ReadFarString(data, &owned)) return FALSE;
      count = static_cast<INT>(owned.size());
    } else {
      const auto* at = static_cast<const char*>(HostPtrOf(data, static_cast<DWORD>(count)));
      if (!at) return FALSE;
      owned.assign(at, static_cast<size_t>(count));
    }
    text = owned.c_str();
    if (cx == 0 || cy == 0) {
      const DWORD e = GetTextExtent(hdc, text, count);
      cx = static_cast<INT>(LOWORD(e));
      cy = static_cast<INT>(HIWORD(e));
    }
  }
  if (cx <= 0 || cy <= 0) return FALSE;
  HDC mem = CreateCompatibleDC(hdc);
  HBITMAP mask = CreateBitmap(cx, cy, 1, 1, nullptr);
  HGDIOBJ oldBm = SelectObject(mem, mask);
  HGDIOBJ oldFont = SelectObject(mem, dc->s.font);
  PatBlt(mem, 0, 0, cx, cy, BLACKNESS);
  SetTextColor(mem, RGB(255, 255, 255));
  SetBkMode(mem, TRANSPARENT);
  BOOL ok = TRUE;
  if (output) ok = output(mem, data, count);
  else TextOut(mem, 0, 0, text, count);
  if (ok) {
    const HBRUSH use = br ? br : GetStockObject(GRAY_BRUSH);
    const HGDIOBJ keepBrush = SelectObject(hdc, use);
    // Mono to colour: ink (1) must read as all ones, paper (0) as zero.
    const COLORREF keepText = SetTextColor(hdc, RGB(0, 0, 0));
    const COLORREF keepBk = SetBkColor(hdc, RGB(255, 255, 255));
    BitBlt(hdc, x, y, cx, cy, mem, 0, 0, 0x00E20746);  // DSPDxax
    SetTextColor(hdc, keepText);
    SetBkColor(hdc, keepBk);
    SelectObject(hdc, keepBrush);
  }
  SelectObject(mem, oldFont);
  SelectObject(mem, oldBm);
  DeleteObject(mask);
  DeleteDC(mem);
  return ok;
}

}  // namespace win16
