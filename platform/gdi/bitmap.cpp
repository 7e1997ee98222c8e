// Device-dependent bitmaps: 1 or 8 bits a pixel, rows word-aligned, bits in
// one global block (so 64 KB and more address as one run), and a PDEVICE
// record in GDI's heap that memory DCs hand the driver.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"

namespace pcv::gdi {

using namespace win16;

HBITMAP NewBitmap(int width, int height, int bpp, const void* bits) {
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF || (bpp != 1 && bpp != 8)) return 0;
  const int stride = bpp == 8 ? (width + 1) & ~1 : ((width + 15) / 16) * 2;
  const uint32_t bytes = static_cast<uint32_t>(stride) * height;
  if (bytes > 16u * 1024 * 1024) return 0;
  kernel::LoadedModule* m = kernel::FindLoadedByName("GDI");
  HGLOBAL block = kernel::Heap().alloc(GMEM_FIXED | GMEM_ZEROINIT, bytes, m ? m->hModule : 0);
  if (!block) return 0;
  const WORD dev = AllocRecord(sizeof(display::PDEVICE));
  const HANDLE h = dev ? NewHandle(16, kTypeBitmap) : 0;
  if (!h) {
    if (dev) FreeRecord(dev);
    GlobalFree(block);
    return 0;
  }
  if (bits) std::memcpy(GlobalLock(block), bits, bytes);
  auto* pd = reinterpret_cast<display::PDEVICE*>(Heap(dev, sizeof(display::PDEVICE)));
  pd->bmType = 0;
  pd->bmWidth = static_cast<WORD>(width);
  pd->bmHeight = static_cast<WORD>(height);
  pd->bmWidthBytes = static_cast<WORD>(stride);
  pd->bmPlanes = 1;
  pd->bmBitsPixel = static_cast<BYTE>(bpp);
  pd->bmBits = GlobalLockFar(block);
  pd->bmWidthPlanes = bytes;
  Object o;
  o.type = kTypeBitmap;
  o.bitmap = {width, height, bpp, stride, block, dev, 0};
  State().objects[h] = o;
  return h;
}

display::Surface BitmapSurface(const Bitmap& bm) {
  return display::Surface{static_cast<uint8_t*>(GlobalLock(bm.bits)), bm.width, bm.height, bm.stride, bm.bpp};
}

}  // namespace pcv::gdi

namespace win16 {

using namespace pcv::gdi;

HBITMAP CreateBitmap(INT width, INT height, UINT planes, UINT bitsPixel, const void* bits) {
  if (planes != 1) return 0;
  return NewBitmap(width, height, bitsPixel, bits);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return 0;
  const void* bits = bm->bmBits ? HostPtrOf(bm->bmBits, static_cast<DWORD>(bm->bmWidthBytes) * bm->bmHeight) : nullptr;
  if (bm->bmBits && !bits) return 0;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, INT width, INT height) {
  Dc* dc = FindDc(hdc);
  if (!dc) return 0;
  if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  return NewBitmap(width, height, DeviceBpp(*dc), nullptr);
}

LONG GetBitmapBits(HBITMAP h, LONG count, void* bits) {
  Object* o = FindObject(h, kTypeBitmap);
  if (!o || !bits || count <= 0) return 0;
  const LONG size = static_cast<LONG>(o->bitmap.stride * o->bitmap.height);
  const LONG n = std::min(count, size);
  std::memcpy(bits, GlobalLock(o->bitmap.bits), n);
  return n;
}

LONG SetBitmapBits(HBITMAP h, DWORD count, const void* bits) {
  Object* o = FindObject(h, kTypeBitmap);
  if (!o || !bits) return 0;
  const DWORD size = static_cast<DWORD>(o->bitmap.stride * o->bitmap.height);
  const DWORD n = std::min(count, size);
  std::memcpy(GlobalLock(o->bitmap.bits), bits, n);
  return static_cast<LONG>(n);
}

DWORD GetBitmapDimension(HBITMAP h) { return FindObject(h, kTypeBitmap) ? 0 : 0; }

}  // namespace win16
