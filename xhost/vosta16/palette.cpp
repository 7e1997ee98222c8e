// VOSTA16's palette services: the style of palette hardware behind the
// display driver, single-entry writes, the system palette as GDI keeps it,
// and a notice to the server whenever any task realises a palette.
#include <cstring>
#include <strings.h>

#include "platform/display/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_host.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"
#include "platform/user/internal.h"
#include "platform/user/user.h"
#include "xhost/vosta16/palette.h"
#include "xhost/vosta16/state.h"

namespace pcv::vosta16 {

namespace {

constexpr UINT SRVM_PALETTE_REALIZED = 1125;
constexpr size_t kDriverNameMax = 20;  // a table name's field, zero-padded

struct DriverRow {
  char name[kDriverNameMax];
  WORD style;
};
// Searched in this order, case-blind.
constexpr DriverRow kDrivers[] = {
    {"ega.drv", kStyleEga},       {"egahibw.drv", kStyleEga},  {"egamono.drv", kStyleEga},
    {"vga.drv", kStyleVga},       {"vgamono.drv", kStyleVga},  {"v7vga.drv", kStyleVga},
    {"supervga.drv", kStyleVga},  {"8514.drv", kStyle8514},    {"ga2024h.drv", kStyle8514},
    {"ga2024l.drv", kStyle8514},  {"ga2280h.drv", kStyle8514}, {"ga2280l.drv", kStyle8514},
    {"ultra.drv", kStyle8514},    {"ultrags.drv", kStyle8514},
};

bool LookUp(const char* name) {
  for (const DriverRow& r : kDrivers) {
    if (strcasecmp(r.name, name) == 0) {
      State().palStyle = r.style;
      return true;
    }
  }
  return false;
}

using SetPaletteProc = void (*)(WORD start, WORD count, const BYTE* colors);

SetPaletteProc DriverSetPalette() {
  const HMODULE display = GetModuleHandle("DISPLAY");
  return display ? reinterpret_cast<SetPaletteProc>(GetProcAddress(display, MAKEINTRESOURCE(22)))
                 : nullptr;
}

}  // namespace

// VOSTA16.50
WORD WIN16IDENTIFYDRIVERSTYLE(const char* name) {
  auto& s = State();
  s.palStyle = kStyleUnknown;
  const HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
  s.paletteDevice = ic && (GetDeviceCaps(ic, RASTERCAPS) & RC_PALETTE) ? 1 : 0;
  if (ic) DeleteDC(ic);
  if (s.paletteDevice) {
    if (DriverSetPalette()) s.palStyle = kStyleSetPalette;
    return 1;
  }
  char driver[81] = {};
  GetPrivateProfileString("boot", "display.drv", "none", driver, sizeof driver, "system.ini");
  if (LookUp(driver)) return 1;
  if (!name) return 1;
  if (std::strcmp(name, "none") == 0) return 0;
  // The name with ".drv" must fit a table field; a longer one matches nothing.
  const size_t len = strnlen(name, kDriverNameMax);
  if (len + 4 >= kDriverNameMax) return 1;
  char withExt[kDriverNameMax] = {};
  std::memcpy(withExt, name, len);
  std::memcpy(withExt + len, ".drv", 4);
  LookUp(withExt);
  return 1;
}

// VOSTA16.51
DWORD WIN16PALSTYLE() {
  return State().palStyle;
}

// VOSTA16.52
WORD WIN16ISPALDEVICE() {
  return State().paletteDevice;
}

// VOSTA16.53: this PC's display is a palette device, so only style 6 has
// hardware to write; the register-level styles have no ports behind them.
void WIN16WRITEPALETTEENTRY(WORD index, WORD red, WORD green, WORD blue) {
  if (State().palStyle != kStyleSetPalette) return;
  const SetPaletteProc set = DriverSetPalette();
  if (!set) return;
  const BYTE quad[4] = {static_cast<BYTE>(red), static_cast<BYTE>(green), static_cast<BYTE>(blue), 0};
  set(index, 1, quad);
}

// VOSTA16.54: entries [first, first + count) of the system palette into
// out[first...]; a first entry at or past the palette's end copies nothing.
void WIN16GETPHYSICALPALETTE(HDC hdc, WORD first, WORD count, BYTE* out) {
  if (!out) return;
  const WORD r = gdi::RecordOf(hdc);
  if (!r) return;
  const auto* rec = static_cast<const BYTE*>(gdi::HeapPtr(r, gdi::kDcRecordSize));
  if (!rec) return;
  WORD device;
  std::memcpy(&device, rec + gdi::kDcDeviceRecord, 2);
  const auto* dev = static_cast<const BYTE*>(gdi::HeapPtr(device, gdi::kDeviceRecordSize));
  if (!dev) return;
  HGLOBAL block;
  std::memcpy(&block, dev + gdi::kDevicePaletteBlock, 2);
  const auto* pal = static_cast<const BYTE*>(GlobalLock(block));
  if (!pal) return;
  WORD entries;
  std::memcpy(&entries, pal, 2);
  if (first < entries) {
    const WORD n = std::min<WORD>(count, static_cast<WORD>(entries - first));
    std::memcpy(out + 4 * first, pal + 6 + 4 * first, 4u * n);
  }
  GlobalUnlock(block);
}

// VOSTA16.55: GDI's realisation hook point calls this in the realising task.
void WIN16GDIREALIZEPALETTE() {
  const MessageHook& hook = State().callWndProc;
  if (!hook.target) return;
  user::PcRecord rec(sizeof(CWPSTRUCT));
  *rec.as<CWPSTRUCT>() = CWPSTRUCT{0, GetCurrentTask(), SRVM_PALETTE_REALIZED, 0};
  SendMessage(hook.target, hook.message, 0, static_cast<LPARAM>(rec.far()));
}

void win16InstallPalettePatch() {
  auto& s = State();
  if (!s.realizeHook) {
    s.realizeHook = gdi::AddRealizeHook([](HDC, HTASK) { WIN16GDIREALIZEPALETTE(); });
  }
}

void win16RemovePalettePatch() {
  auto& s = State();
  if (s.realizeHook) gdi::RemoveRealizeHook(s.realizeHook);
  s.realizeHook = 0;
}

}  // namespace pcv::vosta16
