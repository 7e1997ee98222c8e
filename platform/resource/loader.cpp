// FindResource, LoadResource and the resource loaders.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/resource/icons.h"
#include "platform/resource/resource.h"

namespace pcv::resource {

using namespace win16;

namespace {

struct Found {
  kernel::LoadedModule* module;
  size_t index;
};

struct LoadedBlock {
  HRSRC res;
  int uses;
};

struct ResourceState {
  std::map<const ModuleDef*, Compiled> compiled;
  std::vector<Found> handles;           // HRSRC - 1
  std::map<HGLOBAL, LoadedBlock> blocks;  // loaded resources
  std::map<HRSRC, HGLOBAL> loadedOf;
  std::map<std::pair<HRSRC, int>, HANDLE> iconOf;  // icons and cursors made from a resource
};

ResourceState& S() { return Pc::current().state<ResourceState>(); }

std::string Upper(std::string_view s) {
  std::string o(s);
  for (auto& c : o) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return o;
}

ResId IdOf(LPCSTR p) {
  ResId r;
  if (IS_INTRESOURCE(p)) {
    r.id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
    return r;
  }
  if (p[0] == '#') {
    r.id = static_cast<uint16_t>(std::strtoul(p + 1, nullptr, 10));
    return r;
  }
  r.isId = false;
  r.name = Upper(p);
  return r;
}

}  // namespace

const std::vector<Resource>* ResourcesOf(const ModuleDef& def) {
  if (!def.resources) return nullptr;
  auto& st = S();
  auto it = st.compiled.find(&def);
  if (it == st.compiled.end()) {
    const auto* script = static_cast<const ResourceScript*>(def.resources);
    Compiled c = Compile(script->rc, script->files);
    if (!c.ok) Pc::current().report(std::string("resources of ") + def.name + ": " + c.error);
    it = st.compiled.emplace(&def, std::move(c)).first;
  }
  return &it->second.resources;
}

const Resource* FindIn(const ModuleDef& def, const ResId& name, const ResId& type, size_t* index) {
  const auto* list = ResourcesOf(def);
  if (!list) return nullptr;
  for (size_t i = 0; i < list->size(); ++i) {
    const Resource& r = (*list)[i];
    if (r.type == type && r.name == name) {
      if (index) *index = i;
      return &r;
    }
  }
  return nullptr;
}

const Resource* ResourceOf(HINSTANCE inst, HRSRC res) {
  auto& st = S();
  if (res == 0 || res > st.handles.size()) return nullptr;
  const Found& f = st.handles[res - 1];
  kernel::LoadedModule* m = kernel::FindLoaded(inst);
  if (m && m != f.module) return nullptr;
  const auto* list = ResourcesOf(*f.module->def);
  return list && f.index < list->size() ? &(*list)[f.index] : nullptr;
}

kernel::LoadedModule* ModuleOfRes(HRSRC res) {
  auto& st = S();
  return res && res <= st.handles.size() ? st.handles[res - 1].module : nullptr;
}

HRSRC HandleFor(kernel::LoadedModule* m, size_t index) {
  auto& st = S();
  for (size_t i = 0; i < st.handles.size(); ++i)
    if (st.handles[i].module == m && st.handles[i].index == index) return static_cast<HRSRC>(i + 1);
  if (st.handles.size() >= 0xFFF0) return 0;
  st.handles.push_back({m, index});
  return static_cast<HRSRC>(st.handles.size());
}

const std::vector<uint8_t>* RawResource(HINSTANCE inst, LPCSTR name, LPCSTR type) {
  kernel::LoadedModule* m = kernel::FindLoaded(inst);
  if (!m || !name || !type) return nullptr;
  const Resource* r = FindIn(*m->def, IdOf(name), IdOf(type), nullptr);
  return r ? &r->data : nullptr;
}

std::map<std::pair<HRSRC, int>, HANDLE>& IconCache() { return S().iconOf; }

}  // namespace pcv::resource

namespace win16 {

using namespace pcv::resource;

HRSRC FindResource(HINSTANCE inst, LPCSTR name, LPCSTR type) {
  pcv::kernel::LoadedModule* m = pcv::kernel::FindLoaded(inst);
  if (!m || !name || !type) return 0;
  size_t index = 0;
  if (!FindIn(*m->def, IdOf(name), IdOf(type), &index)) return 0;
  return HandleFor(m, index);
}

HGLOBAL LoadResource(HINSTANCE inst, HRSRC res) {
  const Resource* r = ResourceOf(inst, res);
  if (!r) return 0;
  auto& st = S();
  // A resource loaded again gives the same block, one use more.
  auto it = st.loadedOf.find(res);
  if (it != st.loadedOf.end() && st.blocks.count(it->second)) {
    ++st.blocks[it->second].uses;
    return it->second;
  }
  pcv::kernel::LoadedModule* m = ModuleOfRes(res);
  HGLOBAL h = pcv::kernel::Heap().alloc(GMEM_MOVEABLE, static_cast<uint32_t>(std::max<size_t>(1, r->data.size())), m->hModule);
  if (!h) return 0;
  if (auto* b = pcv::kernel::Heap().find(h)) b->type = 5;  // GT_RESOURCE
  std::memcpy(GlobalLock(h), r->data.data(), r->data.size());
  GlobalUnlock(h);
  st.blocks[h] = {res, 1};
  st.loadedOf[res] = h;
  return h;
}

void* LockResource(HGLOBAL h) { return h ? GlobalLock(h) : nullptr; }
BOOL UnlockResource(HGLOBAL h) { return GlobalUnlock(h); }

BOOL FreeResource(HGLOBAL h) {
  auto& st = S();
  auto it = st.blocks.find(h);
  if (it == st.blocks.end()) return TRUE;  // not a resource: failure is TRUE
  if (--it->second.uses > 0) return FALSE;
  st.loadedOf.erase(it->second.res);
  st.blocks.erase(it);
  GlobalFree(h);
  return FALSE;
}

DWORD SizeofResource(HINSTANCE inst, HRSRC res) {
  const Resource* r = ResourceOf(inst, res);
  return r ? static_cast<DWORD>(r->data.size()) : 0;
}

INT LoadString(HINSTANCE inst, UINT id, LPSTR buf, INT size) {
  if (!buf || size <= 0) return 0;
  buf[0] = 0;
  const auto* raw = RawResource(inst, MAKEINTRESOURCE(static_cast<WORD>(id / 16 + 1)), MAKEINTRESOURCE(RT_STRING));
  if (!raw) return 0;
  size_t at = 0;
  for (UINT k = 0; k < id % 16 && at < raw->size(); ++k) at += 1 + (*raw)[at];
  if (at >= raw->size()) return 0;
  const int len = std::min<int>((*raw)[at], static_cast<int>(raw->size() - at - 1));
  const int n = std::min(len, size - 1);
  std::memcpy(buf, raw->data() + at + 1, n);
  buf[n] = 0;
  return static_cast<INT>(n);
}

HACCEL LoadAccelerators(HINSTANCE inst, LPCSTR name) {
  HRSRC r = FindResource(inst, name, MAKEINTRESOURCE(RT_ACCELERATOR));
  return r ? LoadResource(inst, r) : 0;
}

HBITMAP LoadBitmap(HINSTANCE inst, LPCSTR name) {
  const auto* raw = RawResource(inst, name, MAKEINTRESOURCE(RT_BITMAP));
  if (!raw || raw->size() < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, raw->data(), sizeof h);
  if (h.biSize < sizeof h || h.biSize > raw->size()) return 0;
  const size_t colors = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount)) : 0;
  const size_t bitsAt = h.biSize + colors * 4;
  const size_t stride = ((static_cast<size_t>(std::max<LONG>(h.biWidth, 0)) * h.biBitCount + 31) / 32) * 4;
  if (h.biHeight <= 0 || bitsAt + stride * h.biHeight > raw->size()) return 0;
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP bm = CreateDIBitmap(dc, &h, 4, raw->data() + bitsAt, reinterpret_cast<const BITMAPINFO*>(raw->data()),
                              DIB_RGB_COLORS);
  DeleteDC(dc);
  return bm;
}

}  // namespace win16
