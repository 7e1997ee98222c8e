// Icons and cursors: from resources, from files (ExtractIcon) and the
// system's own (IDI_ and IDC_ numbers), as the blocks DrawIcon draws.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/display/display.h"
#include "platform/gdi/icon.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/resource/art.h"
#include "platform/resource/icons.h"
#include "platform/resource/resource.h"

namespace pcv::resource {

using namespace win16;
using gdi::CURSORICONINFO;

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct SystemState {
  std::map<std::pair<int, WORD>, HANDLE> stock;  // (0 icon / 1 cursor, id)
};

art::Picture StockPicture(bool cursor, WORD id) {
  using namespace art;
  Picture p = Blank(32, 32);
  if (!cursor) {
    switch (id) {
      case IDI_HAND:
        FillCircle(p, 15, 15, 14, 9);
        for (int k = -1; k <= 1; ++k) Line(p, 9 + k, 9, 21 + k, 21, 15), Line(p, 21 + k, 9, 9 + k, 21, 15);
        break;
      case IDI_QUESTION:
      case IDI_ASTERISK:
        FillCircle(p, 15, 15, 14, id == IDI_QUESTION ? 12 : 4);
        if (id == IDI_ASTERISK) {
          FillRect(p, 14, 7, 3, 3, 15);
          FillRect(p, 14, 12, 3, 11, 15);
        } else {
          FillRect(p, 11, 7, 9, 3, 15), FillRect(p, 18, 9, 3, 5, 15), FillRect(p, 14, 13, 5, 3, 15);
          FillRect(p, 14, 15, 3, 4, 15), FillRect(p, 14, 21, 3, 3, 15);
        }
        break;
      case IDI_EXCLAMATION:
        for (int y = 2; y < 30; ++y) {
          const int half = (y - 2) / 2;
          FillRect(p, 15 - half, y, 2 * half + 2, 1, 11);
        }
        FillRect(p, 15, 10, 2, 11, 0);
        FillRect(p, 15, 24, 2, 2, 0);
        break;
      default:  // IDI_APPLICATION: a window
        FillRect(p, 2, 4, 28, 24, 15);
        FrameRect(p, 2, 4, 28, 24, 0);
        FillRect(p, 3, 5, 26, 5, 4);
    }
    return p;
  }
  switch (id) {
    case IDC_IBEAM:
      FillRect(p, 12, 4, 7, 1, 0), FillRect(p, 15, 5, 1, 20, 0), FillRect(p, 12, 25, 7, 1, 0);
      break;
    case IDC_CROSS:
      FillRect(p, 15, 4, 1, 23, 0), FillRect(p, 4, 15, 23, 1, 0);
      break;
    case IDC_WAIT:
      for (int y = 4; y < 28; ++y) {
        const int half = std::abs(y - 16) * 10 / 12 + 1;
        FillRect(p, 16 - half, y, 2 * half, 1, y < 6 || y > 25 ? 0 : 15);
        p.at(16 - half, y) = 0, p.at(15 + half, y) = 0;
      }
      break;
    default:  // the arrow
      for (int y = 0; y < 17; ++y) {
        for (int x = 0; x <= std::min(y, 11); ++x) p.at(x, y) = (x == 0 || x == std::min(y, 11)) ? 0 : 15;
      }
      FillRect(p, 0, 16, 12, 1, 0);
      break;
  }
  return p;
}

// A block of the icon form from a picture (VGA indices, clear transparent).
HGLOBAL BlockOf(const art::Picture& p, int hotX, int hotY, HANDLE owner) {
  static constexpr uint8_t kVgaToHw[16] = {0, 1, 2, 3, 4, 5, 6, 7, 248, 249, 250, 251, 252, 253, 254, 255};
  const int ms = gdi::MaskStride(p.width), xs = gdi::ImageStride(p.width, 8);
  const size_t size = sizeof(CURSORICONINFO) + static_cast<size_t>(ms + xs) * p.height;
  HGLOBAL h = kernel::Heap().alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<uint32_t>(size), owner);
  if (!h) return 0;
  auto* b = static_cast<uint8_t*>(GlobalLock(h));
  CURSORICONINFO info{{static_cast<INT>(hotX), static_cast<INT>(hotY)}, static_cast<WORD>(p.width),
                      static_cast<WORD>(p.height), static_cast<WORD>(xs), 1, 8};
  std::memcpy(b, &info, sizeof info);
  uint8_t* mask = b + sizeof info;
  uint8_t* img = mask + ms * p.height;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t c = p.at(x, y);
      if (c == art::kClear) mask[y * ms + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
      else img[y * xs + x] = kVgaToHw[c & 15];
    }
  GlobalUnlock(h);
  return h;
}

HANDLE Stock(bool cursor, WORD id) {
  auto& st = Pc::current().state<SystemState>();
  auto key = std::pair{cursor ? 1 : 0, id};
  auto it = st.stock.find(key);
  if (it != st.stock.end()) return it->second;
  const bool known = cursor ? (id >= IDC_ARROW && id <= IDC_UPARROW) || (id >= IDC_SIZE && id <= IDC_SIZENS)
                            : id >= IDI_APPLICATION && id <= IDI_ASTERISK;
  if (!known) return 0;
  const art::Picture p = StockPicture(cursor, id);
  int hx = 0, hy = 0;
  if (cursor && id != IDC_ARROW && id != IDC_UPARROW) hx = hy = 15;
  HANDLE h = BlockOf(p, hx, hy, 0);
  st.stock[key] = h;
  return h;
}

// The best image of a group for the display: 32x32 first, then the largest.
int PickImage(const std::vector<uint8_t>& group, bool cursor, WORD* id) {
  if (group.size() < 6) return -1;
  const int count = Le16(group.data() + 4);
  int best = -1, bestScore = -1;
  for (int i = 0; i < count && 6 + (i + 1) * 14u <= group.size(); ++i) {
    const uint8_t* e = group.data() + 6 + i * 14;
    const int w = cursor ? Le16(e) : (e[0] ? e[0] : 256);
    const int score = w == 32 ? 1000 : std::min(w, 999);
    if (score > bestScore) bestScore = score, best = i, *id = Le16(e + 12);
  }
  return best;
}

HANDLE FromGroup(kernel::LoadedModule* m, const ResId& name, bool cursor) {
  ResId type;
  type.id = cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON;
  size_t index = 0;
  const Resource* g = FindIn(*m->def, name, type, &index);
  if (!g) return 0;
  auto key = std::pair{static_cast<HRSRC>(index + 1), static_cast<int>(reinterpret_cast<uintptr_t>(m))};
  auto& cache = IconCache();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  WORD imgId = 0;
  if (PickImage(g->data, cursor, &imgId) < 0) return 0;
  ResId iname, itype;
  iname.id = imgId;
  itype.id = cursor ? RT_CURSOR : RT_ICON;
  const Resource* img = FindIn(*m->def, iname, itype, nullptr);
  if (!img) return 0;
  HANDLE h = 0;
  if (cursor) {
    if (img->data.size() < 4) return 0;
    h = IconFromDib(img->data.data() + 4, img->data.size() - 4, Le16(img->data.data()), Le16(img->data.data() + 2),
                    m->hModule);
  } else {
    h = IconFromDib(img->data.data(), img->data.size(), 16, 16, m->hModule);
  }
  if (h) cache[key] = h;
  return h;
}

}  // namespace

HGLOBAL IconFromDib(const uint8_t* dib, size_t size, int hotX, int hotY, HANDLE owner) {
  if (size < 40 || Le32(dib) < 40 || Le32(dib) > size) return 0;
  const int w = static_cast<int>(Le32(dib + 4)), h2 = static_cast<int>(Le32(dib + 8));
  const int bpp = Le16(dib + 14);
  if (w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || (bpp != 1 && bpp != 4 && bpp != 8)) return 0;
  const int h = h2 / 2;
  const size_t colors = Le32(dib + 32) ? Le32(dib + 32) : (1u << bpp);
  const size_t xs = ((w * bpp + 31) / 32) * 4, ms = ((w + 31) / 32) * 4;
  const size_t at = Le32(dib) + colors * 4;
  if (at + (xs + ms) * h > size) return 0;
  const uint8_t* table = dib + Le32(dib);
  art::Picture p = art::Blank(w, h);
  std::vector<uint8_t> hw(colors);
  for (size_t i = 0; i < colors; ++i)
    hw[i] = display::NearestStatic({table[i * 4 + 2], table[i * 4 + 1], table[i * 4]});
  const int ims = gdi::MaskStride(w), ixs = gdi::ImageStride(w, 8);
  const size_t bytes = sizeof(CURSORICONINFO) + static_cast<size_t>(ims + ixs) * h;
  HGLOBAL blk = kernel::Heap().alloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<uint32_t>(bytes), owner);
  if (!blk) return 0;
  auto* b = static_cast<uint8_t*>(GlobalLock(blk));
  CURSORICONINFO info{{static_cast<INT>(hotX), static_cast<INT>(hotY)}, static_cast<WORD>(w), static_cast<WORD>(h),
                      static_cast<WORD>(ixs), 1, 8};
  std::memcpy(b, &info, sizeof info);
  uint8_t* mask = b + sizeof info;
  uint8_t* img = mask + ims * h;
  for (int y = 0; y < h; ++y) {
    const uint8_t* xrow = dib + at + (h - 1 - y) * xs;  // bottom-up
    const uint8_t* mrow = dib + at + xs * h + (h - 1 - y) * ms;
    for (int x = 0; x < w; ++x) {
      uint32_t v = bpp == 8 ? xrow[x] : bpp == 4 ? (xrow[x / 2] >> ((x & 1) ? 0 : 4)) & 15 : (xrow[x / 8] >> (7 - (x & 7))) & 1;
      img[y * ixs + x] = v < colors ? hw[v] : 0;
      if ((mrow[x / 8] >> (7 - (x & 7))) & 1) mask[y * ims + x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  GlobalUnlock(blk);
  return blk;
}

}  // namespace pcv::resource

namespace win16 {

using namespace pcv::resource;

static ResId NameOf(LPCSTR p) {
  ResId r;
  if (IS_INTRESOURCE(p)) {
    r.id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
  } else if (p[0] == '#') {
    r.id = static_cast<uint16_t>(std::strtoul(p + 1, nullptr, 10));
  } else {
    r.isId = false;
    for (const char* c = p; *c; ++c) r.name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  }
  return r;
}

HICON LoadIcon(HINSTANCE inst, LPCSTR name) {
  if (!name) return 0;
  if (!inst) return IS_INTRESOURCE(name) ? Stock(false, static_cast<WORD>(reinterpret_cast<uintptr_t>(name))) : 0;
  pcv::kernel::LoadedModule* m = pcv::kernel::FindLoaded(inst);
  return m ? FromGroup(m, NameOf(name), false) : 0;
}

HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name) {
  if (!name) return 0;
  if (!inst) return IS_INTRESOURCE(name) ? Stock(true, static_cast<WORD>(reinterpret_cast<uintptr_t>(name))) : 0;
  pcv::kernel::LoadedModule* m = pcv::kernel::FindLoaded(inst);
  return m ? FromGroup(m, NameOf(name), true) : 0;
}

BOOL DestroyIcon(HICON icon) {
  // Icons from LoadIcon stay while their module does; only ExtractIcon's
  // own blocks are freed here.
  auto& cache = IconCache();
  for (auto& [k, h] : cache)
    if (h == icon) return TRUE;
  for (auto& [k, h] : pcv::Pc::current().state<pcv::resource::SystemState>().stock)
    if (h == icon) return TRUE;
  return GlobalFree(icon) == 0 ? TRUE : FALSE;
}

HICON ExtractIcon(HINSTANCE inst, LPCSTR file, UINT index) {
  if (!file) return 0;
  std::vector<uint8_t> bytes;
  if (!ReadDosFile(file, bytes)) return 0;
  if (const pcv::ModuleDef* def = ModuleOfFile(bytes)) {
    const auto* list = ResourcesOf(*def);
    std::vector<const Resource*> groups;
    if (list)
      for (const Resource& r : *list)
        if (r.type.isId && r.type.id == RT_GROUP_ICON) groups.push_back(&r);
    if (index == 0xFFFF) return static_cast<HICON>(groups.size());
    if (index >= groups.size()) return 0;
    // An icon of its own for the caller, made from the group's image.
    WORD imgId = 0;
    if (PickImage(groups[index]->data, false, &imgId) < 0) return 0;
    ResId iname, itype;
    iname.id = imgId;
    itype.id = RT_ICON;
    const Resource* img = FindIn(*def, iname, itype, nullptr);
    if (!img) return 0;
    pcv::kernel::LoadedModule* caller = pcv::kernel::FindLoaded(inst);
    return IconFromDib(img->data.data(), img->data.size(), 16, 16, caller ? caller->hModule : 0);
  }
  // An icon file: one icon, its best image.
  if (bytes.size() >= 6 + 16 && Le16(bytes.data()) == 0 && Le16(bytes.data() + 2) == 1 && Le16(bytes.data() + 4) > 0) {
    if (index == 0xFFFF) return 1;
    if (index != 0) return 0;
    const uint8_t* e = bytes.data() + 6;
    const uint32_t size = Le32(e + 8), off = Le32(e + 12);
    if (off > bytes.size() || size > bytes.size() - off) return 0;
    pcv::kernel::LoadedModule* caller = pcv::kernel::FindLoaded(inst);
    return IconFromDib(bytes.data() + off, size, 16, 16, caller ? caller->hModule : 0);
  }
  return index == 0xFFFF ? 0 : 1;
}

}  // namespace win16
