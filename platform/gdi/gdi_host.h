// GDI's side for the rest of the platform: the DC record in GDI's heap, DCs
// for USER's windows and the palette-realisation hook.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/display/ddi.h"
#include "platform/kernel/types.h"

namespace pcv::gdi {

// GDI's heap is a local heap in its data segment (a 64 KB block owned by
// the module GDI); a handle h is a moveable block's handle-table entry, so
// the word at [heap:h] is the record's offset R.  The DC record's fields at R:
constexpr int kDcType = 2;           // word: object type (kTypeDc)
constexpr int kDcFlags = 10;         // byte: kDcDirty while the record lags the DC
constexpr int kDcPDevice = 42;       // far pointer: the device (screen or bitmap PDEVICE)
constexpr int kDcDeviceRecord = 46;  // word: heap offset of the device record
constexpr int kDcPPen = 52;          // word: heap offset of the physical pen
constexpr int kDcPBrush = 54;        // word: heap offset of the physical brush
constexpr int kDcFontInfo = 58;      // far pointer: the physical font (FONTINFO)
constexpr int kDcDrawMode = 68;      // DRAWMODE, inline (32 bytes)
constexpr int kDcRecordSize = 104;
constexpr uint8_t kDcDirty = 0x40;
// The device record: the system palette's block handle at +0x86; that block
// holds the entry count (word at 0) and 4-byte {r, g, b, flags} from byte 6.
constexpr int kDevicePaletteBlock = 0x86;
constexpr int kDeviceRecordSize = 0x90;

// Object types in a record's type word.
enum ObjectType : uint16_t {
  kTypePen = 1, kTypeBrush, kTypeFont, kTypePalette, kTypeBitmap, kTypeRegion, kTypeDc,
  kTypePhysical, kTypeDevice
};

// The selector of GDI's heap (the record's RPL is the selector's).
win16::WORD HeapSelector();
// The record offset of a handle; 0 for a handle GDI does not know.
win16::WORD RecordOf(win16::HANDLE h);

// What a driver-level caller needs of a DC, read from its record.
struct DcAccess {
  win16::FARPTR pdevice = 0;
  win16::WORD ppen = 0;    // heap offsets
  win16::WORD pbrush = 0;
  win16::FARPTR fontInfo = 0;
  display::DRAWMODE* drawMode = nullptr;
  uint8_t flags = 0;
};
std::optional<DcAccess> Access(win16::HDC hdc);
// Host pointer of a heap offset (nullptr past the heap).
void* HeapPtr(win16::WORD offset, win16::WORD len);

// DCs on the screen for USER: origin in screen pixels and the visible part
// (screen rectangles; empty means the whole screen).
win16::HDC CreateScreenDc(int orgX, int orgY, const std::vector<win16::RECT>& visible);
void SetDcOrigin(win16::HDC hdc, int orgX, int orgY);
void SetDcVisible(win16::HDC hdc, const std::vector<win16::RECT>& visible);

// Runs synchronously on every palette realisation, in the realising task,
// before RealizePalette maps the palette (the platform's hook point where a
// patch of GDIREALIZEPALETTE would sit).
using RealizeHook = std::function<void(win16::HDC hdc, win16::HTASK task)>;
int AddRealizeHook(RealizeHook hook);
void RemoveRealizeHook(int id);

}  // namespace pcv::gdi
