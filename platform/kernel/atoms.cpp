#include "platform/kernel/atoms.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"

namespace pcv::kernel {

using namespace win16;

namespace {

constexpr ATOM kFirstStringAtom = 0xC000;
constexpr size_t kMaxName = 255;
// Entry layout (see atoms.h).
constexpr WORD kNext = 0, kCount = 2, kLength = 4, kName = 5;

// MAKEINTATOM values and "#1234" names: the integer atom, or 0 for an
// integer form out of range; nullopt for a string name.
std::optional<ATOM> IntegerAtom(LPCSTR name) {
  if (IS_INTRESOURCE(name)) {
    auto v = static_cast<uintptr_t>(reinterpret_cast<uintptr_t>(name));
    return v < kFirstStringAtom ? static_cast<ATOM>(v) : 0;
  }
  if (name[0] != '#' || !name[1]) return std::nullopt;
  uint32_t v = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
    v = v * 10 + (*p - '0');
    if (v >= kFirstStringAtom) return 0;
  }
  return static_cast<ATOM>(v);
}

WORD Hash(const char* name, size_t len, WORD buckets) {
  uint32_t h = 0;
  for (size_t i = 0; i < len; ++i) h = h * 31 + std::toupper(static_cast<unsigned char>(name[i]));
  return static_cast<WORD>(h % buckets);
}

bool SameName(const char* a, const char* b, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

struct GlobalAtoms {
  WORD sel = 0;
};

}  // namespace

WORD GlobalAtomSegment() {
  auto& g = Pc::current().state<GlobalAtoms>();
  if (g.sel) return g.sel;
  LoadedModule* kernel = FindLoadedByName("KERNEL");
  HGLOBAL h = Heap().alloc(GMEM_FIXED | GMEM_ZEROINIT, 0x400, kernel ? kernel->hModule : 0);
  if (!h) return 0;
  LocalHeap heap(h);
  if (!heap.init(0x10, 0x3FF)) {
    Heap().free(h);
    return 0;
  }
  g.sel = Heap().find(h)->selector;
  return g.sel;
}

bool AtomTable::init(WORD buckets) {
  LocalHeap heap(sel_);
  if (!heap.valid() || buckets == 0 || buckets > 0x7FF0) return false;
  WORD old = heap.headerWord(8);
  if (old) return true;  // a table exists: keep its atoms
  HLOCAL t = heap.alloc(LMEM_FIXED, 2u + 2u * buckets);
  if (!t) return false;
  auto* p = static_cast<uint8_t*>(heap.host(t, 2u + 2u * buckets));
  std::memset(p, 0, 2u + 2u * buckets);
  p[0] = LOBYTE(buckets);
  p[1] = HIBYTE(buckets);
  heap.setHeaderWord(8, t);
  return true;
}

WORD AtomTable::table(bool create) {
  LocalHeap heap(sel_);
  if (!heap.valid()) return 0;
  WORD t = heap.headerWord(8);
  if (!t && create && init()) t = heap.headerWord(8);
  // The table must still be a block of this heap of the size it says.
  if (t && heap.size(t) >= 2u + 2u * heap.headerWord(t)) return t;
  return 0;
}

HLOCAL AtomTable::lookup(const char* name, size_t len, WORD* bucketSlot) {
  WORD t = table(false);
  if (!t) return 0;
  LocalHeap heap(sel_);
  WORD buckets = heap.headerWord(t);
  if (!buckets) return 0;
  WORD slot = static_cast<WORD>(t + 2 + 2 * Hash(name, len, buckets));
  if (bucketSlot) *bucketSlot = slot;
  HLOCAL e = heap.headerWord(slot);
  for (int guard = 0; e && guard < 0x4000; ++guard) {
    auto* p = static_cast<const char*>(heap.host(e, kName + len + 1));
    if (!p || heap.size(e) < kName + 1u) return 0;
    if (static_cast<uint8_t>(p[kLength]) == len && SameName(p + kName, name, len)) return e;
    e = heap.headerWord(static_cast<WORD>(e + kNext));
  }
  return 0;
}

ATOM AtomTable::add(LPCSTR name) {
  if (!name) return 0;
  if (auto i = IntegerAtom(name)) return *i;
  size_t len = std::strlen(name);
  if (len == 0 || len > kMaxName) return 0;
  if (!table(true)) return 0;
  LocalHeap heap(sel_);
  if (HLOCAL e = lookup(name, len, nullptr)) {
    WORD n = heap.headerWord(static_cast<WORD>(e + kCount));
    if (n < 0xFFFF) heap.setHeaderWord(static_cast<WORD>(e + kCount), static_cast<WORD>(n + 1));
    return static_cast<ATOM>(kFirstStringAtom | (e >> 2));
  }
  HLOCAL e = heap.alloc(LMEM_FIXED, static_cast<UINT>(kName + len + 1));
  if (!e) return 0;
  // The allocation may have grown the heap: find the bucket afterwards.
  WORD slot = 0;
  lookup(name, len, &slot);
  auto* p = static_cast<char*>(heap.host(e, kName + len + 1));
  std::memcpy(p + kName, name, len);
  p[kName + len] = 0;
  p[kLength] = static_cast<char>(len);
  heap.setHeaderWord(static_cast<WORD>(e + kCount), 1);
  heap.setHeaderWord(static_cast<WORD>(e + kNext), heap.headerWord(slot));
  heap.setHeaderWord(slot, e);
  return static_cast<ATOM>(kFirstStringAtom | (e >> 2));
}

ATOM AtomTable::find(LPCSTR name) {
  if (!name) return 0;
  if (auto i = IntegerAtom(name)) return *i;
  size_t len = std::strlen(name);
  if (len == 0 || len > kMaxName) return 0;
  HLOCAL e = lookup(name, len, nullptr);
  return e ? static_cast<ATOM>(kFirstStringAtom | (e >> 2)) : 0;
}

HLOCAL AtomTable::handleOf(ATOM atom) {
  if (atom < kFirstStringAtom) return 0;
  HLOCAL e = static_cast<HLOCAL>((atom & 0x3FFF) << 2);
  LocalHeap heap(sel_);
  if (heap.size(e) < kName + 1u) return 0;
  auto* p = static_cast<const char*>(heap.host(e, kName + 1));
  size_t len = static_cast<uint8_t>(p[kLength]);
  if (len == 0 || heap.size(e) < kName + len + 1) return 0;
  p = static_cast<const char*>(heap.host(e, static_cast<UINT>(kName + len + 1)));
  // Only an entry that its bucket really links is an atom.
  WORD slot = 0;
  return lookup(p + kName, len, &slot) == e ? e : 0;
}

ATOM AtomTable::remove(ATOM atom) {
  if (atom == 0) return atom;
  if (atom < kFirstStringAtom) return 0;
  HLOCAL e = handleOf(atom);
  if (!e) return atom;
  LocalHeap heap(sel_);
  WORD n = heap.headerWord(static_cast<WORD>(e + kCount));
  if (n > 1) {
    heap.setHeaderWord(static_cast<WORD>(e + kCount), static_cast<WORD>(n - 1));
    return 0;
  }
  auto* p = static_cast<const char*>(heap.host(e, kName + 1));
  size_t len = static_cast<uint8_t>(p[kLength]);
  std::string name(static_cast<const char*>(heap.host(e, static_cast<UINT>(kName + len))) + kName,
                   len);
  WORD slot = 0;
  lookup(name.c_str(), len, &slot);
  // Unlink it from its bucket's chain.
  WORD link = slot;
  for (int guard = 0; guard < 0x4000; ++guard) {
    HLOCAL cur = heap.headerWord(link);
    if (!cur) break;
    if (cur == e) {
      heap.setHeaderWord(link, heap.headerWord(static_cast<WORD>(e + kNext)));
      break;
    }
    link = static_cast<WORD>(cur + kNext);
  }
  heap.free(e);
  return 0;
}

UINT AtomTable::name(ATOM atom, char* buf, int size) {
  if (!buf || size <= 0 || atom == 0) return 0;
  std::string text;
  if (atom < kFirstStringAtom) {
    text = "#" + std::to_string(atom);
  } else {
    HLOCAL e = handleOf(atom);
    if (!e) {
      buf[0] = 0;
      return 0;
    }
    LocalHeap heap(sel_);
    auto* p = static_cast<const char*>(heap.host(e, kName + 1));
    size_t len = static_cast<uint8_t>(p[kLength]);
    text.assign(static_cast<const char*>(heap.host(e, static_cast<UINT>(kName + len))) + kName,
                len);
  }
  size_t n = std::min<size_t>(text.size(), size_t(size) - 1);
  std::memcpy(buf, text.data(), n);
  buf[n] = 0;
  return static_cast<UINT>(n);
}

}  // namespace pcv::kernel

namespace win16 {

using pcv::kernel::AtomTable;
using pcv::kernel::CurrentDataSegment;
using pcv::kernel::GlobalAtomSegment;

BOOL InitAtomTable(int buckets) {
  if (buckets <= 0 || buckets > 0x7FF0) return FALSE;
  return AtomTable(CurrentDataSegment()).init(static_cast<WORD>(buckets)) ? TRUE : FALSE;
}
ATOM AddAtom(LPCSTR name) {
  return AtomTable(CurrentDataSegment()).add(name);
}
ATOM FindAtom(LPCSTR name) {
  return AtomTable(CurrentDataSegment()).find(name);
}
ATOM DeleteAtom(ATOM atom) {
  return AtomTable(CurrentDataSegment()).remove(atom);
}
UINT GetAtomName(ATOM atom, LPSTR buf, int size) {
  return AtomTable(CurrentDataSegment()).name(atom, buf, size);
}
HLOCAL GetAtomHandle(ATOM atom) {
  return AtomTable(CurrentDataSegment()).handleOf(atom);
}

ATOM GlobalAddAtom(LPCSTR name) {
  return AtomTable(GlobalAtomSegment()).add(name);
}
ATOM GlobalFindAtom(LPCSTR name) {
  return AtomTable(GlobalAtomSegment()).find(name);
}
ATOM GlobalDeleteAtom(ATOM atom) {
  return AtomTable(GlobalAtomSegment()).remove(atom);
}
UINT GlobalGetAtomName(ATOM atom, LPSTR buf, int size) {
  return AtomTable(GlobalAtomSegment()).name(atom, buf, size);
}

}  // namespace win16
