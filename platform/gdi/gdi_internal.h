// GDI's private state: objects, DCs and its heap.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/fonts/fonts.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/printer/printer.h"

namespace pcv::gdi {

using win16::HANDLE;
using win16::WORD;

// A region: disjoint rectangles (right and bottom exclusive).
struct Region {
  std::vector<win16::RECT> rects;
  bool empty() const { return rects.empty(); }
  win16::RECT box() const;
  void offset(int dx, int dy);
  bool contains(int x, int y) const;
};
Region Combine(const Region& a, const Region& b, int mode);
Region RectRegion(int l, int t, int r, int b);
int Complexity(const Region& r);

struct Palette {
  std::vector<win16::PALETTEENTRY> entries;
  std::vector<uint8_t> map;  // logical index -> hardware index, after realising
};

struct Bitmap {
  int width = 1, height = 1, bpp = 1;
  int stride = 2;
  win16::HGLOBAL bits = 0;   // one run of stride * height bytes
  WORD device = 0;           // heap offset of its PDEVICE
  HANDLE selectedIn = 0;     // the memory DC holding it
};

struct Object {
  ObjectType type{};
  bool stock = false;
  win16::LOGPEN pen{};
  win16::LOGBRUSH brush{};
  win16::HBITMAP patternBitmap = 0;  // a private copy for BS_PATTERN
  win16::LOGFONT font{};
  Palette palette;
  Bitmap bitmap;
  Region region;
};

// The state SaveDC keeps.
struct DcState {
  win16::HPEN pen = 0;
  win16::HBRUSH brush = 0;
  win16::HFONT font = 0;
  win16::HBITMAP bitmap = 0;
  win16::HPALETTE palette = 0;
  int rop2 = win16::R2_COPYPEN;
  int bkMode = win16::OPAQUE;
  win16::COLORREF bkColor = 0xFFFFFF;
  win16::COLORREF textColor = 0;
  win16::UINT textAlign = 0;
  int charExtra = 0;
  int polyFillMode = win16::ALTERNATE;
  int stretchMode = 1;
  int mapMode = win16::MM_TEXT;
  win16::POINT windowOrg{0, 0};
  win16::POINT viewportOrg{0, 0};
  win16::POINT pos{0, 0};
  bool hasClip = false;
  Region clip;  // device coordinates
};

struct Dc {
  WORD record = 0;
  bool memory = false;
  bool infoOnly = false;
  bool paletteBackground = false;
  int orgX = 0, orgY = 0;       // the window's origin on the screen
  bool hasVisible = false;
  Region visible;               // device coordinates
  DcState s;
  std::vector<DcState> saved;
  WORD ppen = 0, pbrush = 0;    // heap offsets of the physical objects
  const fonts::RasterFont* rfont = nullptr;
  // A DC of the printer driver: its job and device font (it draws nothing
  // on the screen).
  std::shared_ptr<printer::PrinterDc> printer;
};

struct GdiState {
  bool ready = false;
  WORD heapSel = 0;
  std::map<HANDLE, Object> objects;
  std::map<HANDLE, Dc> dcs;
  std::array<HANDLE, 17> stock{};
  WORD deviceRecord = 0;
  win16::HGLOBAL systemPaletteBlock = 0;
  std::map<const fonts::RasterFont*, win16::HGLOBAL> fontBlocks;
  std::map<int, RealizeHook> hooks;
  int nextHook = 1;
  std::array<int, 256> hardwareOwner{};  // which palette's entry took a free slot (0 = none)
  int nextFreeSlot = 10;
};

GdiState& State();
void MakeStockObjects(GdiState& g);
// Copies the hardware palette into the system palette block.
void MirrorSystemPalette();
// Heap records and handles.
HANDLE NewHandle(WORD recordSize, ObjectType type);
WORD AllocRecord(WORD size);
void FreeRecord(WORD offset);
void FreeHandle(HANDLE h);
uint8_t* Heap(WORD offset, WORD len);

Object* FindObject(HANDLE h, ObjectType type);
Dc* FindDc(win16::HDC hdc);
win16::HDC NewDc(bool memory, bool infoOnly);

// Keeps the DC record current (eager realisation): the physical pen, brush
// and font and the DRAWMODE after every change of the DC's attributes.
void RealizePen(win16::HDC hdc, Dc& dc);
void RealizeBrush(win16::HDC hdc, Dc& dc);
void RealizeFont(win16::HDC hdc, Dc& dc);
void UpdateDrawMode(win16::HDC hdc, Dc& dc);
void UpdateDevice(win16::HDC hdc, Dc& dc);
display::DRAWMODE* DrawModeOf(Dc& dc);
const display::PDEVICE* DeviceOf(Dc& dc);
const display::PPEN* PhysPen(Dc& dc);
const display::PBRUSH* PhysBrush(Dc& dc);
const display::FONTINFO* FontInfoOf(Dc& dc);
win16::FARPTR FontBlockFar(const fonts::RasterFont* f);
// The physical colour a logical colour has in this DC (its palette mapped).
win16::DWORD PhysColor(Dc& dc, win16::COLORREF c);
win16::COLORREF ColorOfPhys(Dc& dc, win16::DWORD phys);
int DeviceBpp(Dc& dc);

// Coordinates: logical to device.
inline int DevX(const Dc& dc, int x) { return x - dc.s.windowOrg.x + dc.s.viewportOrg.x + dc.orgX; }
inline int DevY(const Dc& dc, int y) { return y - dc.s.windowOrg.y + dc.s.viewportOrg.y + dc.orgY; }
// The rectangles drawing is clipped to (device coordinates): the visible
// part, the clip region and the device's own bounds.
std::vector<win16::RECT> ClipRects(Dc& dc);

// Bitmaps.
void DrawShapeEllipse(Dc& dc, int l, int t, int r, int b);
void GrowForWidePen(const display::PPEN& pen, int& l, int& t, int& r, int& b);
void OutputClipped(Dc& dc, WORD style, const display::POINT16* pts, int count, const display::PPEN* pen,
                   const display::PBRUSH* brush);
void DeviceBox(const Dc& dc, int l, int t, int r, int b, int& L, int& T, int& R, int& B);
win16::HBITMAP NewBitmap(int width, int height, int bpp, const void* bits);
display::Surface BitmapSurface(const Bitmap& bm);

}  // namespace pcv::gdi
