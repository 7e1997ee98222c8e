// VKDATA offset 508: the GDI data segment that holds bitmap objects, for the
// X server's drawing services.  Found the way a Windows program must: make a
// 1x1 bitmap and walk GDI's global blocks for the local heap that holds its
// handle.
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/toolhelp/toolhelp.h"
#include "socket/state.h"

namespace pcv::vostsock {

using namespace win16;

WORD FindGdiBitmapHeap() {
  HMODULE gdi = GetModuleHandle("GDI");
  if (!gdi) return 0;
  HBITMAP probe = CreateBitmap(1, 1, 1, 8, nullptr);
  if (!probe) return 0;
  WORD found = 0;
  GLOBALENTRY ge{};
  ge.dwSize = sizeof ge;
  for (BOOL ok = GlobalFirst(&ge, GLOBAL_ALL); ok && !found; ok = GlobalNext(&ge, GLOBAL_ALL)) {
    if (ge.hOwner != gdi || !ge.wHeapPresent) continue;
    LOCALENTRY le{};
    le.dwSize = sizeof le;
    for (BOOL lok = LocalFirst(&le, ge.hBlock); lok; lok = LocalNext(&le)) {
      if (le.hHandle == probe) {
        found = static_cast<WORD>((ge.hBlock & ~3) + 1);
        break;
      }
    }
  }
  DeleteObject(probe);
  return found;
}

}  // namespace pcv::vostsock
