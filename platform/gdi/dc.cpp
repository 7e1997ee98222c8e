// Device contexts: creation, SaveDC/RestoreDC, attributes and the DC
// record kept current in GDI's heap.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"

namespace pcv::gdi {

using namespace win16;
using display::DRAWMODE;

namespace {

uint8_t* Rec(Dc& dc, int field, int len) { return Heap(static_cast<WORD>(dc.record + field), static_cast<WORD>(len)); }

void MarkDirty(Dc& dc, bool dirty) {
  uint8_t* f = Rec(dc, kDcFlags, 1);
  *f = dirty ? (*f | kDcDirty) : (*f & ~kDcDirty);
}

}  // namespace

HDC NewDc(bool memory, bool infoOnly) {
  GdiState& g = State();
  const HANDLE h = NewHandle(kDcRecordSize, kTypeDc);
  if (!h) return 0;
  Object o;
  o.type = kTypeDc;
  g.objects[h] = o;
  Dc& dc = g.dcs[h];
  dc.record = RecordOf(h);
  dc.memory = memory;
  dc.infoOnly = infoOnly;
  dc.ppen = AllocRecord(sizeof(display::PPEN));
  dc.pbrush = AllocRecord(sizeof(display::PBRUSH));
  dc.s.pen = g.stock[BLACK_PEN];
  dc.s.brush = g.stock[WHITE_BRUSH];
  dc.s.font = g.stock[SYSTEM_FONT];
  dc.s.palette = g.stock[DEFAULT_PALETTE];
  if (memory) dc.s.bitmap = g.stock[9];
  std::memcpy(Rec(dc, kDcDeviceRecord, 2), &g.deviceRecord, 2);
  std::memcpy(Rec(dc, kDcPPen, 2), &dc.ppen, 2);
  std::memcpy(Rec(dc, kDcPBrush, 2), &dc.pbrush, 2);
  UpdateDevice(h, dc);
  return h;
}

Dc* FindDc(HDC hdc) {
  auto& dcs = State().dcs;
  auto it = dcs.find(hdc);
  return it == dcs.end() ? nullptr : &it->second;
}

display::DRAWMODE* DrawModeOf(Dc& dc) {
  return reinterpret_cast<DRAWMODE*>(Rec(dc, kDcDrawMode, sizeof(DRAWMODE)));
}
const display::PPEN* PhysPen(Dc& dc) {
  return reinterpret_cast<const display::PPEN*>(Heap(dc.ppen, sizeof(display::PPEN)));
}
const display::PBRUSH* PhysBrush(Dc& dc) {
  return reinterpret_cast<const display::PBRUSH*>(Heap(dc.pbrush, sizeof(display::PBRUSH)));
}
const display::PDEVICE* DeviceOf(Dc& dc) {
  FARPTR p;
  std::memcpy(&p, Rec(dc, kDcPDevice, 4), 4);
  return static_cast<const display::PDEVICE*>(HostPtrOf(p, sizeof(display::PDEVICE)));
}
const display::FONTINFO* FontInfoOf(Dc& dc) {
  FARPTR p;
  std::memcpy(&p, Rec(dc, kDcFontInfo, 4), 4);
  return static_cast<const display::FONTINFO*>(HostPtrOf(p, sizeof(display::FONTINFO)));
}

int DeviceBpp(Dc& dc) {
  if (!dc.memory) return 8;
  Object* o = FindObject(dc.s.bitmap, kTypeBitmap);
  return o ? o->bitmap.bpp : 1;
}

DWORD PhysColor(Dc& dc, COLORREF c) {
  const int bpp = DeviceBpp(dc);
  Object* pal = FindObject(dc.s.palette, kTypePalette);
  const bool isDefault = dc.s.palette == State().stock[DEFAULT_PALETTE];
  const DWORD kind = c >> 24;
  if (kind == 1 || kind == 2) {
    if (!pal || pal->palette.entries.empty()) return display::PhysicalColor(c & 0xFFFFFF, bpp);
    const auto& e = pal->palette.entries;
    UINT i = kind == 1 ? (c & 0xFFFF) : GetNearestPaletteIndex(dc.s.palette, c & 0xFFFFFF);
    if (i >= e.size()) i = 0;
    const COLORREF rgb = RGB(e[i].peRed, e[i].peGreen, e[i].peBlue);
    if (bpp == 1) return display::PhysicalColor(rgb, 1);
    if (isDefault) return i < 10 ? i : i < 20 ? i + 236 : display::NearestStatic(display::ToRgb(rgb));
    if (i < pal->palette.map.size()) return pal->palette.map[i];
    return display::NearestHardware(display::ToRgb(rgb));
  }
  return display::PhysicalColor(c & 0xFFFFFF, bpp);
}

COLORREF ColorOfPhys(Dc& dc, DWORD phys) {
  if (DeviceBpp(dc) == 1) return (phys & 1) ? 0xFFFFFF : 0;
  return display::ToColorref(display::TheScreen().palette[phys & 0xFF]);
}

void UpdateDrawMode(HDC, Dc& dc) {
  MarkDirty(dc, true);
  DRAWMODE* dm = DrawModeOf(dc);
  dm->Rop2 = static_cast<INT>(dc.s.rop2);
  dm->bkMode = static_cast<INT>(dc.s.bkMode);
  dm->bkColor = PhysColor(dc, dc.s.bkColor);
  dm->TextColor = PhysColor(dc, dc.s.textColor);
  dm->CharacterExtra = static_cast<INT>(dc.s.charExtra);
  dm->LbkColor = dc.s.bkColor;
  dm->LTextColor = dc.s.textColor;
  MarkDirty(dc, false);
}

void RealizePen(HDC, Dc& dc) {
  Object* o = FindObject(dc.s.pen, kTypePen);
  if (!o) return;
  display::LOGPEN16 lp{o->pen.lopnStyle, {o->pen.lopnWidth.x, o->pen.lopnWidth.y}, 0};
  auto* pp = reinterpret_cast<display::PPEN*>(Heap(dc.ppen, sizeof(display::PPEN)));
  display::RealizeObject(DeviceOf(dc), display::OBJ_PEN, &lp, pp, nullptr);
  pp->color = PhysColor(dc, o->pen.lopnColor);
}

void RealizeBrush(HDC, Dc& dc) {
  Object* o = FindObject(dc.s.brush, kTypeBrush);
  if (!o) return;
  auto* pb = reinterpret_cast<display::PBRUSH*>(Heap(dc.pbrush, sizeof(display::PBRUSH)));
  if (o->brush.lbStyle == BS_PATTERN) {
    Object* bm = FindObject(o->patternBitmap, kTypeBitmap);
    if (!bm) return;
    display::PatternBrushIn in{{BS_PATTERN, 0, 0},
                               static_cast<const display::PDEVICE*>(
                                   static_cast<void*>(Heap(bm->bitmap.device, sizeof(display::PDEVICE))))};
    display::RealizeObject(DeviceOf(dc), display::OBJ_BRUSH, &in, pb, nullptr);
    return;
  }
  display::LOGBRUSH16 lb{o->brush.lbStyle, 0, o->brush.lbHatch};
  display::RealizeObject(DeviceOf(dc), display::OBJ_BRUSH, &lb, pb, nullptr);
  pb->color = PhysColor(dc, o->brush.lbColor);
  if (pb->style == 0) std::memset(pb->pattern, static_cast<uint8_t>(pb->color), sizeof(pb->pattern));
}

FARPTR FontBlockFar(const fonts::RasterFont* f) {
  GdiState& g = State();
  auto it = g.fontBlocks.find(f);
  if (it == g.fontBlocks.end()) {
    kernel::LoadedModule* m = kernel::FindLoadedByName("GDI");
    HGLOBAL h = kernel::Heap().alloc(GMEM_FIXED, static_cast<uint32_t>(f->image.size()),
                                     m ? m->hModule : 0);
    if (!h) return 0;
    std::memcpy(GlobalLock(h), f->image.data(), f->image.size());
    it = g.fontBlocks.emplace(f, h).first;
  }
  return GlobalLockFar(it->second);
}

void RealizeFont(HDC, Dc& dc) {
  Object* o = FindObject(dc.s.font, kTypeFont);
  if (!o) return;
  MarkDirty(dc, true);
  const LOGFONT& lf = o->font;
  dc.rfont = fonts::Match(lf.lfFaceName, lf.lfHeight, lf.lfWeight, lf.lfPitchAndFamily, lf.lfCharSet,
                          display::LogPixels());
  const FARPTR p = dc.rfont ? FontBlockFar(dc.rfont) : 0;
  std::memcpy(Rec(dc, kDcFontInfo, 4), &p, 4);
  MarkDirty(dc, false);
}

void UpdateDevice(HDC hdc, Dc& dc) {
  FARPTR dev = display::ScreenDeviceFar();
  if (dc.memory) {
    Object* o = FindObject(dc.s.bitmap, kTypeBitmap);
    dev = o ? MAKELP(State().heapSel, o->bitmap.device) : 0;
  }
  std::memcpy(Rec(dc, kDcPDevice, 4), &dev, 4);
  UpdateDrawMode(hdc, dc);
  RealizePen(hdc, dc);
  RealizeBrush(hdc, dc);
  RealizeFont(hdc, dc);
}

std::vector<RECT> ClipRects(Dc& dc) {
  const display::PDEVICE* dev = DeviceOf(dc);
  if (!dev || dc.infoOnly) return {};
  Region r = RectRegion(0, 0, dev->bmWidth, dev->bmHeight);
  if (!dc.memory && dc.hasVisible) r = Combine(r, dc.visible, RGN_AND);
  if (dc.s.hasClip) r = Combine(r, dc.s.clip, RGN_AND);
  return r.rects;
}

std::optional<DcAccess> Access(HDC hdc) {
  Dc* dc = FindDc(hdc);
  if (!dc) return std::nullopt;
  DcAccess a;
  std::memcpy(&a.pdevice, Rec(*dc, kDcPDevice, 4), 4);
  std::memcpy(&a.fontInfo, Rec(*dc, kDcFontInfo, 4), 4);
  a.ppen = dc->ppen;
  a.pbrush = dc->pbrush;
  a.drawMode = DrawModeOf(*dc);
  a.flags = *Rec(*dc, kDcFlags, 1);
  return a;
}

HDC CreateScreenDc(int orgX, int orgY, const std::vector<RECT>& visible) {
  const HDC h = NewDc(false, false);
  if (!h) return 0;
  SetDcOrigin(h, orgX, orgY);
  SetDcVisible(h, visible);
  return h;
}

void SetDcOrigin(HDC hdc, int orgX, int orgY) {
  if (Dc* dc = FindDc(hdc)) dc->orgX = orgX, dc->orgY = orgY;
}

void SetDcVisible(HDC hdc, const std::vector<RECT>& visible) {
  Dc* dc = FindDc(hdc);
  if (!dc) return;
  dc->hasVisible = !visible.empty();
  Region r;
  for (const RECT& v : visible) r = Combine(r, RectRegion(v.left, v.top, v.right, v.bottom), RGN_OR);
  dc->visible = r;
}

int AddRealizeHook(RealizeHook hook) {
  GdiState& g = State();
  const int id = g.nextHook++;
  g.hooks[id] = std::move(hook);
  return id;
}
void RemoveRealizeHook(int id) { State().hooks.erase(id); }

}  // namespace pcv::gdi

namespace win16 {

using namespace pcv::gdi;

static bool IsDisplayName(LPCSTR s) {
  if (!s) return false;
  std::string n(s);
  for (auto& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n == "DISPLAY" || n == "DISPLAY.DRV";
}

HDC CreateDC(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
  if (pcv::printer::IsPrinterDriver(driver)) {
    State();
    const HDC h = pcv::gdi::NewDc(false, true);
    if (Dc* dc = FindDc(h)) dc->printer = std::make_shared<pcv::printer::PrinterDc>(pcv::printer::CurrentCaps());
    return h;
  }
  if (!IsDisplayName(driver)) return 0;
  return CreateScreenDc(0, 0, {});
}

HDC CreateIC(LPCSTR driver, LPCSTR, LPCSTR, const void*) {
  if (!IsDisplayName(driver)) return 0;
  HDC h = CreateScreenDc(0, 0, {});
  if (Dc* dc = FindDc(h)) dc->infoOnly = true;
  return h;
}

HDC CreateCompatibleDC(HDC hdc) {
  if (hdc && !FindDc(hdc)) return 0;
  State();
  return pcv::gdi::NewDc(true, false);
}

BOOL DeleteDC(HDC hdc) {
  GdiState& g = State();
  Dc* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (Object* bm = FindObject(dc->s.bitmap, kTypeBitmap)) bm->bitmap.selectedIn = 0;
  FreeRecord(dc->ppen);
  FreeRecord(dc->pbrush);
  g.dcs.erase(hdc);
  g.objects.erase(hdc);
  FreeHandle(hdc);
  return TRUE;
}

INT SaveDC(HDC hdc) {
  Dc* dc = FindDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->s);
  return static_cast<INT>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, INT saved) {
  Dc* dc = FindDc(hdc);
  if (!dc) return FALSE;
  const int n = static_cast<int>(dc->saved.size());
  const int level = saved < 0 ? n + saved + 1 : saved;
  if (level < 1 || level > n) return FALSE;
  DcState s = dc->saved[level - 1];
  dc->saved.resize(level - 1);
  // The saved bitmap may have gone to another DC meanwhile: keep ours then.
  if (dc->memory && s.bitmap != dc->s.bitmap) {
    Object* want = FindObject(s.bitmap, kTypeBitmap);
    if (!want || (want->bitmap.selectedIn && want->bitmap.selectedIn != hdc)) {
      s.bitmap = dc->s.bitmap;
    } else {
      if (Object* cur = FindObject(dc->s.bitmap, kTypeBitmap)) cur->bitmap.selectedIn = 0;
      if (!want->stock) want->bitmap.selectedIn = hdc;
    }
  }
  // Objects deleted meanwhile fall back to the defaults.
  GdiState& g = State();
  if (!FindObject(s.pen, kTypePen)) s.pen = g.stock[BLACK_PEN];
  if (!FindObject(s.brush, kTypeBrush)) s.brush = g.stock[WHITE_BRUSH];
  if (!FindObject(s.font, kTypeFont)) s.font = g.stock[SYSTEM_FONT];
  if (!FindObject(s.palette, kTypePalette)) s.palette = g.stock[DEFAULT_PALETTE];
  dc->s = s;
  UpdateDevice(hdc, *dc);
  return TRUE;
}

INT GetDeviceCaps(HDC hdc, INT index) {
  Dc* dc = FindDc(hdc);
  if (!dc) return 0;
  if (dc->printer) return dc->printer->deviceCaps(index);
  if (dc->memory && (index == BITSPIXEL)) return static_cast<INT>(DeviceBpp(*dc));
  return static_cast<INT>(pcv::display::DeviceCaps(index));
}

INT Escape(HDC hdc, INT escape, INT count, const void* in, void* out) {
  Dc* dc = FindDc(hdc);
  if (!dc) return 0;
  if (dc->printer) {
    // The escape may run the abort procedure, which may delete the DC.
    auto printer = dc->printer;
    return static_cast<INT>(printer->escape(hdc, escape, count, in, out));
  }
  return pcv::display::Control(DeviceOf(*dc), static_cast<WORD>(escape), in, out);
}

DWORD GetDCOrg(HDC hdc) {
  Dc* dc = FindDc(hdc);
  return dc ? static_cast<DWORD>(MAKELONG(static_cast<WORD>(dc->orgX), static_cast<WORD>(dc->orgY))) : 0;
}

namespace {

// Sets one attribute of the DC's state and answers the old value; 0 for a
// bad DC or a value `valid` refuses.  Attributes of the draw mode keep the
// record current at once.
template <class T, class F>
T SetAttr(HDC hdc, F DcState::*field, T v, bool drawMode, bool valid = true) {
  Dc* dc = FindDc(hdc);
  if (!dc || !valid) return 0;
  const T old = static_cast<T>(dc->s.*field);
  dc->s.*field = v;
  if (drawMode) UpdateDrawMode(hdc, *dc);
  return old;
}

template <class T, class F>
T GetAttr(HDC hdc, F DcState::*field) {
  Dc* dc = FindDc(hdc);
  return dc ? static_cast<T>(dc->s.*field) : 0;
}

}  // namespace

INT SetROP2(HDC hdc, INT mode) { return SetAttr<INT>(hdc, &DcState::rop2, mode, true, mode >= R2_BLACK && mode <= R2_WHITE); }
INT GetROP2(HDC hdc) { return GetAttr<INT>(hdc, &DcState::rop2); }
INT SetBkMode(HDC hdc, INT mode) {
  return SetAttr<INT>(hdc, &DcState::bkMode, mode, true, mode == TRANSPARENT || mode == OPAQUE);
}
INT GetBkMode(HDC hdc) { return GetAttr<INT>(hdc, &DcState::bkMode); }
COLORREF SetBkColor(HDC hdc, COLORREF c) { return SetAttr<COLORREF>(hdc, &DcState::bkColor, c, true); }
COLORREF GetBkColor(HDC hdc) { return GetAttr<COLORREF>(hdc, &DcState::bkColor); }
COLORREF SetTextColor(HDC hdc, COLORREF c) { return SetAttr<COLORREF>(hdc, &DcState::textColor, c, true); }
COLORREF GetTextColor(HDC hdc) { return GetAttr<COLORREF>(hdc, &DcState::textColor); }
UINT SetTextAlign(HDC hdc, UINT a) { return SetAttr<UINT>(hdc, &DcState::textAlign, a, false); }
UINT GetTextAlign(HDC hdc) { return GetAttr<UINT>(hdc, &DcState::textAlign); }
INT SetTextCharacterExtra(HDC hdc, INT extra) { return SetAttr<INT>(hdc, &DcState::charExtra, extra, true); }
INT SetPolyFillMode(HDC hdc, INT mode) {
  return SetAttr<INT>(hdc, &DcState::polyFillMode, mode, false, mode == ALTERNATE || mode == WINDING);
}
INT SetStretchBltMode(HDC hdc, INT mode) { return SetAttr<INT>(hdc, &DcState::stretchMode, mode, false); }
// Only MM_TEXT is kept: one logical unit is one pixel.
INT SetMapMode(HDC hdc, INT mode) {
  Dc* dc = FindDc(hdc);
  if (!dc) return 0;
  return MM_TEXT;
}
INT GetMapMode(HDC hdc) { return FindDc(hdc) ? MM_TEXT : 0; }

static DWORD PackPoint(POINT p) { return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y))); }

static DWORD SetOrigin(HDC hdc, POINT DcState::*field, INT x, INT y) {
  Dc* dc = FindDc(hdc);
  if (!dc) return 0;
  const DWORD old = PackPoint(dc->s.*field);
  dc->s.*field = {x, y};
  return old;
}
static DWORD GetPoint(HDC hdc, POINT DcState::*field) {
  Dc* dc = FindDc(hdc);
  return dc ? PackPoint(dc->s.*field) : 0;
}
DWORD SetWindowOrg(HDC hdc, INT x, INT y) { return SetOrigin(hdc, &DcState::windowOrg, x, y); }
DWORD SetViewportOrg(HDC hdc, INT x, INT y) { return SetOrigin(hdc, &DcState::viewportOrg, x, y); }
DWORD GetWindowOrg(HDC hdc) { return GetPoint(hdc, &DcState::windowOrg); }
DWORD GetViewportOrg(HDC hdc) { return GetPoint(hdc, &DcState::viewportOrg); }
DWORD GetCurrentPosition(HDC hdc) { return GetPoint(hdc, &DcState::pos); }

COLORREF GetNearestColor(HDC hdc, COLORREF c) {
  Dc* dc = FindDc(hdc);
  if (!dc) return CLR_INVALID;
  return ColorOfPhys(*dc, PhysColor(*dc, c));
}

}  // namespace win16
