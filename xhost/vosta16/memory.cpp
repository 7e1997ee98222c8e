#include "xhost/vosta16/memory.h"

#include <algorithm>
#include <cstring>

#include "platform/dpmi/dpmi.h"
#include "platform/kernel/kernel.h"
#include "platform/toolhelp/toolhelp.h"
#include "xhost/vosta16/state.h"

namespace pcv::vosta16 {

namespace {

constexpr DWORD kConventionalEnd = 0x000A0000;
constexpr int kMaxBlocks = 16001;
constexpr DWORD kTickSlack = 55;

dpmi::Regs Dpmi(WORD function, WORD bx = 0, WORD cx = 0) {
  dpmi::Regs r;
  r.ax = function;
  r.bx = bx;
  r.cx = cx;
  dpmi::Int31(r);
  return r;
}

DWORD High(WORD hi, WORD lo) {
  return (static_cast<DWORD>(hi) << 16) | lo;
}

}  // namespace

// VOSTA16.64: the blocks below 640 KB that are free or could be moved.
void WIN16MEMSCANAVAIL(LowMemoryInfo* info) {
  if (!info) return;
  *info = LowMemoryInfo{};
  GLOBALENTRY g{};
  g.dwSize = sizeof g;
  int seen = 0;
  for (BOOL ok = GlobalFirst(&g, GLOBAL_ALL); ok && seen < kMaxBlocks; ok = GlobalNext(&g, GLOBAL_ALL)) {
    ++seen;
    if (g.dwAddress >= kConventionalEnd) continue;
    if (g.wType != GT_FREE && g.wcPageLock != 0) continue;
    info->totalBytes += g.dwBlockSize;
    info->blocks += 1;
    info->largest = std::max(info->largest, g.dwBlockSize);
  }
}

// VOSTA16.65: physical plus paging-file memory less the linear space in
// use, in bytes.
DWORD WIN16MEMAVAIL() {
  auto& s = State();
  if (!s.dpmiPageSize) {
    const dpmi::Regs r = Dpmi(0x0604);
    s.dpmiPageSize = r.carry ? dpmi::kPageSize : High(r.bx, r.cx);
  }
  const HGLOBAL block = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 48);
  const FARPTR far = GlobalLockFar(block);
  if (!far) {
    GlobalFree(block);
    return 0;
  }
  dpmi::Regs r;
  r.ax = 0x0500;
  r.es = SELECTOROF(far);
  r.di = OFFSETOF(far);
  dpmi::Int31(r);
  DWORD f[12];
  std::memcpy(f, GlobalLock(block), sizeof f);
  GlobalUnlock(block);
  GlobalUnlock(block);
  GlobalFree(block);
  if (r.carry) return 0;
  const DWORD physical = f[6], linear = f[3], freeLinear = f[7], paging = f[8];
  const DWORD used = linear - std::min(freeLinear, linear);
  // More linear space in use than memory behind it leaves nothing.
  const DWORD pages = physical + paging > used ? physical + paging - used : 0;
  return pages * s.dpmiPageSize;
}

// VOSTA16.66: a DPMI memory block; its linear address, or 0 (handle 0).
DWORD WIN16ALLOCATEBLOCK(DWORD size, DWORD* handle) {
  const dpmi::Regs r = Dpmi(0x0501, HIWORD(size), LOWORD(size));
  if (r.carry) {
    if (handle) *handle = 0;
    return 0;
  }
  if (handle) *handle = High(r.si, r.di);
  return High(r.bx, r.cx);
}

// VOSTA16.67
void WIN16FREEBLOCK(DWORD handle) {
  dpmi::Regs r;
  r.ax = 0x0502;
  r.si = HIWORD(handle);
  r.di = LOWORD(handle);
  dpmi::Int31(r);
}

// VOSTA16.68: the SYSTEM driver's millisecond counter, found as the word of
// its blocks that keeps pace with GetTickCount.
FARPTR WIN16FINDTIME() {
  const HMODULE system = GetModuleHandle("SYSTEM");
  if (!system) return 0;
  GLOBALENTRY g{};
  g.dwSize = sizeof g;
  for (BOOL ok = GlobalFirst(&g, GLOBAL_ALL); ok; ok = GlobalNext(&g, GLOBAL_ALL)) {
    if (g.hOwner != system || g.wType == GT_FREE || g.dwBlockSize < 4) continue;
    const DWORD size = std::min<DWORD>(g.dwBlockSize, 0x10000);
    const UINT sel = AllocSelector(0);
    if (!sel) return 0;
    SetSelectorBase(sel, g.dwAddress);
    SetSelectorLimit(sel, size - 1);
    const auto* bytes = static_cast<const BYTE*>(HostPtrOf(MAKELP(static_cast<WORD>(sel), 0), size));
    const BYTE* found = nullptr;
    for (DWORD off = 0; bytes && off + 4 <= size && !found; ++off) {
      const DWORD t = GetTickCount();
      DWORD v;
      std::memcpy(&v, bytes + off, 4);
      if (v - t > kTickSlack) continue;
      while (GetTickCount() - t <= kTickSlack) Yield();
      std::memcpy(&v, bytes + off, 4);
      if (v - GetTickCount() <= kTickSlack) found = bytes + off;
    }
    // The counter is handed out through the block's own selector.
    const FARPTR result = found ? FarPtrOf(found) : 0;
    FreeSelector(sel);
    if (result) return result;
  }
  return 0;
}

}  // namespace pcv::vosta16
