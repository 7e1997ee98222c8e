// Layout and painting of "KTR Tabs": the strip, the framed page and the
// tabs with their 4-pixel cut corners.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "ui/tabs/tabs_internal.h"

namespace pcv::tabs {

using namespace win16;

namespace {

RECT Make(int l, int t, int r, int b) {
  return RECT{static_cast<INT>(l), static_cast<INT>(t), static_cast<INT>(r), static_cast<INT>(b)};
}

RECT Client(const Control& c) {
  RECT r{};
  GetClientRect(c.hwnd, &r);
  return r;
}

RECT StripRect(const Control& c) {
  const RECT cl = Client(c);
  const int d = c.get(ctl::kDepth);
  switch (c.side()) {
    case KTS_TABS_BOTTOM: return Make(0, cl.bottom - d, cl.right, cl.bottom);
    case KTS_TABS_LEFT: return Make(0, 0, d, cl.bottom);
    case KTS_TABS_RIGHT: return Make(cl.right - d, 0, cl.right, cl.bottom);
    default: return Make(0, 0, cl.right, d);
  }
}

// The client rectangle less the strip.
RECT PageArea(const Control& c) {
  RECT p = Client(c);
  const int d = c.get(ctl::kDepth);
  switch (c.side()) {
    case KTS_TABS_BOTTOM: p.bottom = static_cast<INT>(p.bottom - d); break;
    case KTS_TABS_LEFT: p.left = static_cast<INT>(p.left + d); break;
    case KTS_TABS_RIGHT: p.right = static_cast<INT>(p.right - d); break;
    default: p.top = static_cast<INT>(p.top + d); break;
  }
  return p;
}

// Only these faces rotate; the others become the nearest that do.
void RotatableFace(LOGFONT* lf) {
  if (!strcasecmp(lf->lfFaceName, "MS Sans Serif") || !strcasecmp(lf->lfFaceName, "System")) {
    std::strcpy(lf->lfFaceName, "Arial");
  } else if (!strcasecmp(lf->lfFaceName, "MS Serif")) {
    std::strcpy(lf->lfFaceName, "Times New Roman");
  }
}

HFONT MakeFont(LOGFONT lf, int weight) {
  lf.lfWeight = static_cast<INT>(weight);
  HFONT f = CreateFontIndirect(&lf);
  return f ? f : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

void RemakeFonts(const Control& c, HFONT font) {
  for (WORD f : {c.get(ctl::kNormalFont), c.get(ctl::kBoldFont)}) {
    if (f) DeleteObject(f);
  }
  LOGFONT lf{};
  if (!font || GetObject(font, sizeof lf, &lf) != sizeof lf) {
    GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  }
  const DWORD side = c.side();
  const int esc = side == KTS_TABS_LEFT ? 900 : side == KTS_TABS_RIGHT ? 2700 : 0;
  lf.lfEscapement = lf.lfOrientation = static_cast<INT>(esc);
  if (esc) RotatableFace(&lf);
  c.set(ctl::kNormalFont, MakeFont(lf, 300));
  c.set(ctl::kBoldFont, MakeFont(lf, 700));
}

void DrawTab(HDC dc, const Control& c, int index, const Shared& s) {
  const WORD e = c.entry(index);
  const RECT r = Heap::rect(static_cast<WORD>(e + tab::kTabRect));
  const RECT tr = Heap::rect(static_cast<WORD>(e + tab::kTextRect));
  const bool sel = c.selected() == index;
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  const DWORD side = c.side();
  auto line = [&](HPEN pen, std::initializer_list<POINT> pts) {
    SelectObject(dc, pen);
    Polyline(dc, pts.begin(), static_cast<INT>(pts.size()));
  };
  auto P = [](int x, int y) { return POINT{static_cast<INT>(x), static_cast<INT>(y)}; };
  if (side == KTS_TABS_TOP) {
    line(s.blackPen, {P(L, B), P(L, T + 4), P(L + 4, T), P(R - 5, T), P(R - 1, T + 4), P(R - 1, B)});
    const int down = sel ? B + 2 : B;
    line(s.highlightPen, {P(L + 1, down - (sel ? 0 : 1)), P(L + 1, T + 4), P(L + 4, T + 1), P(R - 4, T + 1)});
    line(s.shadowPen, {P(R - 4, T + 2), P(R - 2, T + 4), P(R - 2, down)});
    if (sel) {
      line(s.highlightPen, {P(L + 2, B + 2), P(L + 2, T + 4), P(L + 4, T + 2), P(R - 5, T + 2)});
      line(s.highlightPen, {P(L + 2, T + 5), P(L + 5, T + 2)});
      line(s.shadowPen, {P(R - 5, T + 2), P(R - 3, T + 4), P(R - 3, B + 3)});
      line(s.shadowPen, {P(R - 5, T + 3), P(R - 3, T + 5)});
      const RECT join = Make(L + 3, B, R - 3, B + 3);
      FillRect(dc, &join, s.face);
    }
  } else if (side == KTS_TABS_BOTTOM) {
    line(s.blackPen, {P(L, T - 1), P(L, B - 5), P(L + 4, B - 1), P(R - 5, B - 1), P(R - 1, B - 5), P(R - 1, T - 1)});
    line(s.highlightPen, {P(L + 1, sel ? T - 2 : T), P(L + 1, B - 5), P(L + 4, B - 2)});
    line(s.shadowPen, {P(L + 4, B - 2), P(R - 5, B - 2), P(R - 2, B - 5), P(R - 2, sel ? T - 2 : T - 1)});
    if (sel) {
      // The page frame opens above the selected tab, as for top tabs.
      const RECT join = Make(L + 3, T - 3, R - 3, T);
      FillRect(dc, &join, s.face);
    }
  } else if (side == KTS_TABS_LEFT) {
    line(s.blackPen, {P(R - 1, T), P(L + 4, T), P(L, T + 4), P(L, B - 5), P(L + 4, B - 1), P(R, B - 1)});
  } else {
    line(s.blackPen, {P(L, T), P(R - 5, T), P(R - 1, T + 4), P(R - 1, B - 5), P(R - 5, B - 1), P(L - 1, B - 1)});
  }

  const std::string text = Heap::str(static_cast<WORD>(e + tab::kText));
  SelectObject(dc, sel ? c.get(ctl::kBoldFont) : c.get(ctl::kNormalFont));
  const bool grey = (Heap::u16(static_cast<WORD>(e + tab::kFlags)) & 1) || (c.state() & kStateDisabled);
  int x = (tr.left + tr.right) / 2, y = tr.top;
  if (side == KTS_TABS_LEFT) x = tr.left, y = (tr.top + tr.bottom) / 2;
  if (side == KTS_TABS_RIGHT) x = tr.right, y = (tr.top + tr.bottom) / 2;
  // Where the text starts as drawn: centred on x in the font selected now
  // (the text rectangle is the bold font's), or at the rectangle's left for
  // GrayString.
  int start = x - LOWORD(GetTextExtent(dc, text.c_str(), static_cast<INT>(text.size()))) / 2;
  if (grey && (s.shadowColor == RGB(0, 0, 0) || s.shadowColor == s.faceColor)) {
    start = tr.left;
    SetTextColor(dc, s.text);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(text.size() + 1));
    if (void* p = GlobalLock(g)) {
      std::memcpy(p, text.c_str(), text.size() + 1);
      const UINT align = SetTextAlign(dc, TA_LEFT);
      GrayString(dc, 0, nullptr, FarPtrOf(p), static_cast<INT>(text.size()), tr.left, tr.top, 0, 0);
      SetTextAlign(dc, align);
      GlobalUnlock(g);
    }
    GlobalFree(g);
  } else {
    SetTextColor(dc, grey ? s.shadowColor : s.text);
    TextOut(dc, x, y, text.c_str(), static_cast<INT>(text.size()));
  }
  // The mnemonic's underline under its character (horizontal tabs).
  const int m = static_cast<int16_t>(Heap::u16(static_cast<WORD>(e + tab::kMnemonic)));
  if (m >= 0 && m < static_cast<int>(text.size()) && (side == KTS_TABS_TOP || side == KTS_TABS_BOTTOM)) {
    const int before = LOWORD(GetTextExtent(dc, text.c_str(), m));
    const int width = LOWORD(GetTextExtent(dc, text.c_str() + m, 1));
    SelectObject(dc, s.blackBrush);
    PatBlt(dc, start + before, tr.bottom - 1, width, 1, PATCOPY);
  }
  if (sel) {
    const RECT focus = Make(tr.left - 1, tr.top - 1, tr.right + 1, tr.bottom + 1);
    if (GetFocus() == c.hwnd) DrawFocusRect(dc, &focus);
    else FrameRect(dc, &focus, s.face);
  }
}

bool Meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The siblings over the painted area are painted again on top of it; other
// tab controls only when they lie below this one.
void RepaintSiblings(const Control& c, const RECT& area) {
  HWND parent = GetParent(c.hwnd);
  if (!parent) return;
  POINT o{area.left, area.top}, o2{area.right, area.bottom};
  MapWindowPoints(c.hwnd, parent, &o, 1);
  MapWindowPoints(c.hwnd, parent, &o2, 1);
  const RECT painted{o.x, o.y, o2.x, o2.y};
  bool below = false;
  for (HWND s = GetWindow(parent, GW_CHILD); s; s = GetWindow(s, GW_HWNDNEXT)) {
    if (s == c.hwnd) {
      below = true;
      continue;
    }
    if (!IsWindowVisible(s)) continue;
    RECT r{};
    GetWindowRect(s, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(parent, &a);
    ScreenToClient(parent, &b);
    if (!Meets(RECT{a.x, a.y, b.x, b.y}, painted)) continue;
    char cls[32] = "";
    GetClassName(s, cls, sizeof cls);
    if (!strcasecmp(cls, "KTR Tabs") && !below) continue;
    // Frame, erase and invalidate: a sibling with a border or scroll bars
    // gets those back too, not only its client area.
    POINT at{painted.left, painted.top}, to{painted.right, painted.bottom};
    MapWindowPoints(parent, s, &at, 1);
    MapWindowPoints(parent, s, &to, 1);
    const RECT mine{at.x, at.y, to.x, to.y};
    RedrawWindow(s, &mine, 0, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE);
  }
}

}  // namespace

void Layout(const Control& c, HFONT font) {
  if (font != c.get(ctl::kNormalFont) || !c.get(ctl::kNormalFont)) RemakeFonts(c, font);
  HDC dc = controls::ClientDc(c.hwnd);
  if (!dc) {
    c.set(ctl::kDepth, 0);
    return;
  }
  const int w = LOWORD(GetTextExtent(dc, "W", 1));  // before any font is selected
  SelectObject(dc, c.get(ctl::kBoldFont));
  const int h = HIWORD(GetTextExtent(dc, "Wj", 2));
  const WORD fixed = c.get(ctl::kFixedDepth);
  const int depth = fixed ? fixed : (3 * h) / 2 + 4;
  // A fixed depth below the text height would give a negative offset:
  // the text then starts at the strip's edge.
  const int textOffset = std::max(0, (depth - h) / 2) + 2;
  c.set(ctl::kDepth, static_cast<WORD>(depth));
  c.set(ctl::kTextOffset, static_cast<WORD>(textOffset));
  const RECT cl = Client(c);
  const RECT strip = StripRect(c);
  const DWORD side = c.side();
  const bool horizontal = side == KTS_TABS_TOP || side == KTS_TABS_BOTTOM;
  const int n = c.count();
  const bool justified = (c.style() & KTS_TABS_JUSTIFIED) && n > 0;
  int e = 0, spare = 0;
  if (justified) {
    const int L = horizontal ? cl.right : cl.bottom;
    e = (n + L - 1) / n;
    spare = L - 1 - n * (e - 1);
    c.set(ctl::kJustified, static_cast<WORD>(e));
  }
  int pos = side == KTS_TABS_LEFT ? cl.bottom : 0;
  for (int i = 0; i < n; ++i) {
    const WORD entry = c.entry(i);
    const std::string text = Heap::str(static_cast<WORD>(entry + tab::kText));
    const int ext = LOWORD(GetTextExtent(dc, text.c_str(), static_cast<INT>(text.size())));
    int len;
    if (justified) {
      len = e + (i < spare ? 1 : 0);
    } else {
      len = ext + 2 * w;
      Heap::set16(static_cast<WORD>(entry + tab::kNatural), static_cast<WORD>(len));
    }
    RECT r{}, t{};
    if (horizontal) {
      r = Make(pos, strip.top, pos + len, strip.bottom);
      pos = pos + len - 1;
      const int lead = justified ? ((e - ext) >> 1) : w;
      t = Make(r.left + lead, strip.top + textOffset, r.left + lead + ext, strip.top + textOffset + h);
    } else if (side == KTS_TABS_LEFT) {
      r = Make(strip.left, pos - len, strip.right, pos);
      pos = pos - len + 1;
      t = Make(strip.left + textOffset, r.top + w, strip.left + textOffset + h, r.top + w + ext);
    } else {
      r = Make(strip.left, pos, strip.right, pos + len);
      pos = pos + len - 1;
      t = Make(strip.right - textOffset - h, r.top + w, strip.right - textOffset, r.top + w + ext);
    }
    Heap::setRect(static_cast<WORD>(entry + tab::kTabRect), r);
    Heap::setRect(static_cast<WORD>(entry + tab::kTextRect), t);
  }
  controls::ReleaseClientDc(dc);
}

// The page less its frame: 3 pixels in from the client area less the strip.
RECT PageRect(const Control& c) {
  const RECT p = PageArea(c);
  return Make(p.left + 3, p.top + 3, p.right - 3, p.bottom - 3);
}

void PaintControl(const Control& c, const RECT* area) {
  if (!IsWindowVisible(c.hwnd)) return;
  const RECT cl = Client(c);
  const RECT painted = area ? *area : cl;
  if (!(c.state() & kStateNoRedraw)) {
    HDC dc = controls::ClientDc(c.hwnd);
    if (!dc) return;
    if (area) IntersectClipRect(dc, area->left, area->top, area->right, area->bottom);
    const Shared& s = SharedObjects();
    const RECT page = PageArea(c);
    const RECT strip = StripRect(c);
    FillRect(dc, &page, s.face);
    FillRect(dc, &strip, (c.style() & KTS_COLOR_BTNFACE) ? s.face : s.window);
    FrameRect(dc, &page, s.blackBrush);
    RECT in = Make(page.left + 1, page.top + 1, page.right - 1, page.bottom - 1);
    FrameRect(dc, &in, s.shadow);
    in = Make(in.left + 1, in.top + 1, in.right - 1, in.bottom - 1);
    FrameRect(dc, &in, s.shadow);
    const int pl = page.left, pt = page.top, pr = page.right, pb = page.bottom;
    for (const RECT& f : {Make(pl + 1, pt + 1, pr - 2, pt + 2), Make(pl + 1, pt + 2, pr - 3, pt + 3),
                          Make(pl + 1, pt + 1, pl + 2, pb - 2), Make(pl + 2, pt + 1, pl + 3, pb - 3)}) {
      FillRect(dc, &f, s.highlight);
    }
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, s.blackPen);
    SelectObject(dc, c.get(ctl::kNormalFont));
    SetTextAlign(dc, TA_CENTER);
    for (int i = 0; i < c.count(); ++i) DrawTab(dc, c, i, s);
    controls::ReleaseClientDc(dc);
  }
  RepaintSiblings(c, painted);
}

namespace {

// The strip with the edge of the page that a selected tab opens, on the
// control's own side.
RECT StripBand(const Control& c) {
  RECT s = StripRect(c);
  switch (c.side()) {
    case KTS_TABS_LEFT: s.right = static_cast<INT>(s.right + 4); break;
    case KTS_TABS_BOTTOM: s.top = static_cast<INT>(s.top - 4); break;
    case KTS_TABS_RIGHT: s.left = static_cast<INT>(s.left - 4); break;
    default: s.bottom = static_cast<INT>(s.bottom + 4); break;
  }
  return s;
}

}  // namespace

bool RangeArea(const Control& c, WORD a, WORD b, RECT* area) {
  const WORD n = c.count();
  if (b >= n) b = n ? static_cast<WORD>(n - 1) : 0;
  const WORD ea = c.entry(a);
  if (!ea) {
    *area = StripBand(c);
    return true;
  }
  if (b < a) return false;
  const RECT ra = Heap::rect(static_cast<WORD>(ea + tab::kTabRect));
  const RECT rb = Heap::rect(static_cast<WORD>(c.entry(b) + tab::kTabRect));
  switch (c.side()) {
    case KTS_TABS_LEFT: *area = Make(ra.left, rb.top, ra.right + 3, ra.bottom); break;
    case KTS_TABS_BOTTOM: *area = Make(ra.left, ra.top - 3, rb.right, ra.bottom); break;
    case KTS_TABS_RIGHT: *area = Make(ra.left - 3, ra.top, ra.right, rb.bottom); break;
    default: *area = Make(ra.left, ra.top, rb.right, ra.bottom + 3); break;
  }
  return true;
}

void RedrawRange(const Control& c, WORD a, WORD b) {
  RECT area;
  if (RangeArea(c, a, b, &area)) PaintControl(c, &area);
}

void RedrawStrip(const Control& c) {
  const RECT s = StripBand(c);
  PaintControl(c, &s);
}

void RedrawAll(const Control& c) { PaintControl(c, nullptr); }

void FocusMark(const Control& c, bool focused) {
  const WORD sel = c.selected();
  const WORD e = c.entry(sel);
  if (!e || !IsWindowVisible(c.hwnd)) return;
  const RECT tr = Heap::rect(static_cast<WORD>(e + tab::kTextRect));
  const RECT grown = Make(tr.left - 1, tr.top - 1, tr.right + 1, tr.bottom + 1);
  if (focused) {
    PaintControl(c, &grown);
    return;
  }
  HDC dc = controls::ClientDc(c.hwnd);
  FrameRect(dc, &grown, SharedObjects().face);
  controls::ReleaseClientDc(dc);
}

}  // namespace pcv::tabs
