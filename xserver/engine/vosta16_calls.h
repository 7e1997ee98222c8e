// The VOSTA16 services the X server uses, reached the way the server
// reaches them: the library loaded by name and each entry by its export.
#pragma once

#include "platform/kernel/types.h"
#include "xhost/vosta16/bitmap_bits.h"
#include "xhost/vosta16/draw.h"
#include "xhost/vosta16/palette.h"
#include "xhost/vosta16/vosta16.h"

namespace pcv::xktr {

struct Vosta16Calls {
  // Loads VOSTA16.DLL and finds every entry; false when any is missing.
  bool load();
  void unload();

  win16::HINSTANCE library = 0;
  decltype(&vosta16::WIN16INITEVENTHOOK) initEventHook = nullptr;
  decltype(&vosta16::WIN16RELEASEEVENTHOOK) releaseEventHook = nullptr;
  decltype(&vosta16::WIN16ENABLEMESSAGE) enableMessage = nullptr;
  decltype(&vosta16::WIN16INITLOCKKEYSTATES) initLockKeyStates = nullptr;
  decltype(&vosta16::WIN16TOASCII) toAscii = nullptr;
  decltype(&vosta16::WIN16BITBLT) bitBlt = nullptr;
  decltype(&vosta16::WIN16SETHUGEBITMAPBITS) setHugeBitmapBits = nullptr;
  decltype(&vosta16::WIN16IDENTIFYDRIVERSTYLE) identifyDriverStyle = nullptr;
  decltype(&vosta16::WIN16ISPALDEVICE) isPalDevice = nullptr;
  decltype(&vosta16::WIN16WRITEPALETTEENTRY) writePaletteEntry = nullptr;
  decltype(&vosta16::WIN16GETPHYSICALPALETTE) getPhysicalPalette = nullptr;
};

}  // namespace pcv::xktr
