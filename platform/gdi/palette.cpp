// Logical palettes and their realisation into the hardware palette.
//
// The 20 static colours hold entries 0-9 and 246-255.  Realising a palette
// in the foreground gives its colours the free entries 10-245 from the
// first on (entries matching a static colour, or an earlier entry of the
// same palette, share it unless PC_NOCOLLAPSE); in the background a palette
// maps to the nearest entries already there.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/tasks.h"

namespace pcv::gdi {

using namespace win16;

void MirrorSystemPalette() {
  GdiState& g = State();
  auto* p = static_cast<uint8_t*>(GlobalLock(g.systemPaletteBlock));
  if (!p) return;
  const WORD n = 256;
  std::memcpy(p, &n, 2);
  const auto& pal = display::TheScreen().palette;
  for (int i = 0; i < 256; ++i) {
    p[6 + i * 4] = pal[i].r;
    p[6 + i * 4 + 1] = pal[i].g;
    p[6 + i * 4 + 2] = pal[i].b;
    p[6 + i * 4 + 3] = display::IsStaticIndex(i) ? 0 : PC_RESERVED;
  }
  GlobalUnlock(g.systemPaletteBlock);
}

namespace {

// DCs with this palette selected re-realise their colours.
void Refresh(HPALETTE pal) {
  for (auto& [h, dc] : State().dcs)
    if (dc.s.palette == pal) UpdateDevice(h, dc);
}

}  // namespace

}  // namespace pcv::gdi

namespace win16 {

using namespace pcv::gdi;

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (!lp || lp->palVersion != 0x300 || lp->palNumEntries == 0 || lp->palNumEntries > 1024) return 0;
  const HANDLE h = NewHandle(16, kTypePalette);
  if (!h) return 0;
  Object o;
  o.type = kTypePalette;
  o.palette.entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  State().objects[h] = o;
  return h;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE pal, BOOL background) {
  Dc* dc = FindDc(hdc);
  if (!dc || !FindObject(pal, kTypePalette)) return 0;
  const HPALETTE old = dc->s.palette;
  dc->s.palette = pal;
  dc->paletteBackground = background != 0;
  UpdateDevice(hdc, *dc);
  return old;
}

UINT RealizePalette(HDC hdc) { return GDIRealizePalette(hdc); }

UINT GDIRealizePalette(HDC hdc) {
  Dc* dc = FindDc(hdc);
  if (!dc) return 0;
  GdiState& g = State();
  // The hooks run first, synchronously, in the realising task; they may
  // call GDI themselves.
  const HTASK task = GetCurrentTask();
  auto hooks = g.hooks;
  for (auto& [id, fn] : hooks) fn(hdc, task);
  dc = FindDc(hdc);
  if (!dc) return 0;
  const HPALETTE hp = dc->s.palette;
  Object* o = FindObject(hp, kTypePalette);
  if (!o) return 0;
  Palette& pal = o->palette;
  pal.map.assign(pal.entries.size(), 0);
  UINT changed = 0;
  if (hp == g.stock[DEFAULT_PALETTE]) {
    for (size_t i = 0; i < pal.entries.size(); ++i) pal.map[i] = static_cast<uint8_t>(i < 10 ? i : i + 236);
  } else if (dc->paletteBackground || dc->memory) {
    for (size_t i = 0; i < pal.entries.size(); ++i) {
      const auto& e = pal.entries[i];
      pal.map[i] = (e.peFlags & PC_EXPLICIT) ? static_cast<uint8_t>(e.peRed | (e.peGreen << 8))
                                              : pcv::display::NearestHardware({e.peRed, e.peGreen, e.peBlue});
    }
  } else {
    auto& hw = pcv::display::TheScreen().palette;
    int next = 10;
    for (size_t i = 0; i < pal.entries.size(); ++i) {
      const auto& e = pal.entries[i];
      const pcv::display::Rgb c{e.peRed, e.peGreen, e.peBlue};
      if (e.peFlags & PC_EXPLICIT) {
        pal.map[i] = static_cast<uint8_t>(e.peRed);
        continue;
      }
      int slot = -1;
      if (!(e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED))) {
        for (int s = 0; s < 20 && slot < 0; ++s)
          if (pcv::display::kStaticColors[s] == c) slot = s < 10 ? s : s + 236;
        for (size_t j = 0; j < i && slot < 0; ++j)
          if (!(pal.entries[j].peFlags & PC_EXPLICIT) && hw[pal.map[j]] == c) slot = pal.map[j];
      }
      if (slot < 0 && next <= 245) {
        slot = next++;
        if (!(hw[slot] == c)) {
          const BYTE quad[4] = {c.r, c.g, c.b, 0};
          pcv::display::SetPalette(static_cast<WORD>(slot), 1, quad);
          ++changed;
        }
      }
      if (slot < 0) slot = pcv::display::NearestHardware(c);
      pal.map[i] = static_cast<uint8_t>(slot);
    }
  }
  Refresh(hp);
  return changed;
}

UINT GetNearestPaletteIndex(HPALETTE hp, COLORREF c) {
  Object* o = FindObject(hp, kTypePalette);
  if (!o || o->palette.entries.empty()) return 0;
  const pcv::display::Rgb want = pcv::display::ToRgb(c);
  UINT best = 0;
  int bestD = 1 << 30;
  for (size_t i = 0; i < o->palette.entries.size(); ++i) {
    const auto& e = o->palette.entries[i];
    const int dr = e.peRed - want.r, dg = e.peGreen - want.g, db = e.peBlue - want.b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bestD) bestD = d, best = static_cast<UINT>(i);
  }
  return best;
}

UINT GetPaletteEntries(HPALETTE hp, UINT start, UINT count, PALETTEENTRY* out) {
  Object* o = FindObject(hp, kTypePalette);
  if (!o) return 0;
  const UINT n = static_cast<UINT>(o->palette.entries.size());
  if (!out) return n;
  if (start >= n) return 0;
  const UINT c = std::min<UINT>(count, n - start);
  std::copy_n(o->palette.entries.begin() + start, c, out);
  return c;
}

UINT SetPaletteEntries(HPALETTE hp, UINT start, UINT count, const PALETTEENTRY* in) {
  Object* o = FindObject(hp, kTypePalette);
  if (!o || !in || o->stock) return 0;
  const UINT n = static_cast<UINT>(o->palette.entries.size());
  if (start >= n) return 0;
  const UINT c = std::min<UINT>(count, n - start);
  std::copy_n(in, c, o->palette.entries.begin() + start);
  return c;
}

BOOL ResizePalette(HPALETTE hp, UINT count) {
  Object* o = FindObject(hp, kTypePalette);
  if (!o || o->stock || count == 0 || count > 1024) return FALSE;
  o->palette.entries.resize(count, PALETTEENTRY{0, 0, 0, 0});
  return TRUE;
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* out) {
  if (!FindDc(hdc)) return 0;
  if (!out) return 256;
  if (start >= 256) return 0;
  const UINT c = std::min<UINT>(count, 256 - start);
  const auto& hw = pcv::display::TheScreen().palette;
  for (UINT i = 0; i < c; ++i) out[i] = {hw[start + i].r, hw[start + i].g, hw[start + i].b, 0};
  return c;
}

}  // namespace win16
