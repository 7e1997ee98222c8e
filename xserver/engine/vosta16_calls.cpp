#include "xserver/engine/vosta16_calls.h"

#include "platform/kernel/kernel.h"

namespace pcv::xktr {

namespace {

template <class Fn>
bool Find(win16::HINSTANCE lib, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(win16::GetProcAddress(lib, name));
  return *out != nullptr;
}

}  // namespace

bool Vosta16Calls::load() {
  if (library) return true;
  const win16::HINSTANCE lib = win16::LoadLibrary("VOSTA16.DLL");
  if (lib < 32) return false;
  bool ok = Find(lib, "WIN16INITEVENTHOOK", &initEventHook) &&
            Find(lib, "WIN16RELEASEEVENTHOOK", &releaseEventHook) &&
            Find(lib, "WIN16ENABLEMESSAGE", &enableMessage) &&
            Find(lib, "WIN16INITLOCKKEYSTATES", &initLockKeyStates) &&
            Find(lib, "WIN16TOASCII", &toAscii) && Find(lib, "WIN16BITBLT", &bitBlt) &&
            Find(lib, "WIN16SETHUGEBITMAPBITS", &setHugeBitmapBits) &&
            Find(lib, "WIN16IDENTIFYDRIVERSTYLE", &identifyDriverStyle) &&
            Find(lib, "WIN16ISPALDEVICE", &isPalDevice) &&
            Find(lib, "WIN16WRITEPALETTEENTRY", &writePaletteEntry) &&
            Find(lib, "WIN16GETPHYSICALPALETTE", &getPhysicalPalette);
  if (!ok) {
    win16::FreeLibrary(lib);
    *this = Vosta16Calls{};
    return false;
  }
  library = lib;
  return true;
}

void Vosta16Calls::unload() {
  if (library) win16::FreeLibrary(library);
  *this = Vosta16Calls{};
}

}  // namespace pcv::xktr
