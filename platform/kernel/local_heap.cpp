#include "platform/kernel/local_heap.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::kernel {

using namespace win16;

namespace {

constexpr WORD kBusy = 1;
constexpr WORD kMoveable = 2;
constexpr BYTE kEntryFree = 0xFF;
constexpr BYTE kEntryDiscarded = 0x40;
constexpr BYTE kDiscardLevel = 0x0F;
// No heap has more arenas than 64 KB holds 8-byte headers: a bound for every
// walk, so that a heap a program has scribbled over cannot hang the PC.
constexpr int kMaxArenas = 0x10000 / LocalHeap::kArenaHeader;

constexpr uint32_t RoundUp4(uint32_t v) {
  return (v + 3) & ~3u;
}

struct DsStack {
  std::vector<WORD> stack;
};
// The host side (no task running: a boot module's LibMain) has its own.
struct HostDsStack {
  std::vector<WORD> stack;
};

std::vector<WORD>& CurrentDsStack() {
  Pc& pc = Pc::current();
  if (Task* t = pc.currentTask()) return t->state_of<DsStack>().stack;
  return pc.state<HostDsStack>().stack;
}

}  // namespace

WORD CurrentDataSegment() {
  Pc& pc = Pc::current();
  if (Task* t = pc.currentTask()) {
    auto* s = t->find_state<DsStack>();
    if (s && !s->stack.empty()) return s->stack.back();
    return t->instance;
  }
  auto& host = pc.state<HostDsStack>().stack;
  return host.empty() ? 0 : host.back();
}

DataSegmentScope::DataSegmentScope(WORD sel) {
  CurrentDsStack().push_back(sel);
}

DataSegmentScope::~DataSegmentScope() {
  auto& s = CurrentDsStack();
  if (!s.empty()) s.pop_back();
}

void InitModuleDataSegment(WORD sel, WORD heapSize) {
  if (!heapSize) return;
  LocalHeap heap(sel);
  uint32_t size = GetSelectorLimit(sel) + 1;
  if (size > 0x10000) size = 0x10000;
  uint32_t start = size > heapSize + 0x10u ? size - heapSize : 0x10u;
  heap.init(static_cast<WORD>(start), static_cast<WORD>(size - 1));
}

// --- Segment access ---

LocalHeap::LocalHeap(WORD sel) : sel_(static_cast<WORD>(sel | 3)) {}

uint32_t LocalHeap::segSize() const {
  const Descriptor* d = Pc::current().ldt().get(sel_);
  if (!d || !d->allocated) return 0;
  return std::min<uint32_t>(d->limit + 1, 0x10000);
}

void* LocalHeap::host(WORD off, UINT len) {
  if (uint32_t(off) + len > segSize()) return nullptr;
  return Pc::current().ldt().host(MAKELP(sel_, off), len);
}

// Bytes of the segment go through its linear address; an offset past the
// limit reads 0 and takes no write.  Past the limit the linear address is
// past the memory's end, which LinearMemory refuses.
uint32_t LocalHeap::linearAt(uint32_t off, uint32_t len) const {
  if (off + len > segSize()) return UINT32_MAX;
  return Pc::current().ldt().get(sel_)->base + off;
}

WORD LocalHeap::rd(uint32_t off) const {
  return Pc::current().memory().read16(linearAt(off, 2));
}

void LocalHeap::wr(uint32_t off, WORD v) {
  Pc::current().memory().write16(linearAt(off, 2), v);
}

BYTE LocalHeap::rd8(uint32_t off) const {
  return Pc::current().memory().read8(linearAt(off, 1));
}

void LocalHeap::wr8(uint32_t off, BYTE v) {
  Pc::current().memory().write8(linearAt(off, 1), v);
}

// --- Layout ---

bool LocalHeap::init(WORD start, WORD end) {
  uint32_t size = segSize();
  if (size < 0x40) return false;
  uint32_t from = RoundUp4(std::max<uint32_t>(start, 0x10));
  uint32_t to = (std::min<uint32_t>(uint32_t(end) + 1, size)) & ~3u;  // exclusive
  uint32_t firstA = from + kInfoSize;
  if (to < 8 || firstA + kArenaHeader + 16 > to - kArenaHeader) return false;
  WORD last = static_cast<WORD>(to - kArenaHeader);
  WORD first = static_cast<WORD>(firstA);
  WORD inf = static_cast<WORD>(from);
  wr(6, inf);
  wr(8, 0);
  wr(inf + 0, kSignature);
  wr(inf + 2, first);
  wr(inf + 4, last);
  wr(inf + 6, 0);
  wr(inf + 8, kNormalHeap);
  wr(inf + 10, inf);
  setPrev(first, 0, 0);
  wr(first + 2, last);
  wr(first + 4, 0);
  wr(first + 6, 0);
  setPrev(last, first, kBusy);
  wr(last + 2, last);
  wr(last + 4, 0);
  wr(last + 6, 0);
  return true;
}

bool LocalHeap::valid() const {
  uint32_t size = segSize();
  if (size < 0x40) return false;
  WORD inf = info();
  if (inf < 0x10 || uint32_t(inf) + kInfoSize > size || rd(inf) != kSignature) return false;
  WORD first = firstArena(), last = lastArena();
  return first >= inf + kInfoSize && last > first && uint32_t(last) + kArenaHeader <= size &&
         (first & 3) == 0 && (last & 3) == 0 && nextOf(last) == last;
}

bool LocalHeap::isArena(WORD a) const {
  WORD first = firstArena(), last = lastArena();
  if ((a & 3) || a < first || a > last) return false;
  if (a == last) return true;
  WORD n = nextOf(a);
  if (n <= a || n > last || prevOf(n) != a) return false;
  return a == first || nextOf(prevOf(a)) == a;
}

bool LocalHeap::isEntry(WORD h) const {
  if ((h & 3) != 2) return false;
  WORD t = rd(info() + 6);
  for (int guard = 0; t && guard < kMaxArenas; ++guard) {
    WORD count = rd(t);
    if (h >= t + 2 && h < t + 2 + 4u * count) return ((h - t - 2) & 3) == 0;
    t = rd(t + 2 + 4u * count);
  }
  return false;
}

bool LocalHeap::resolve(HLOCAL h, WORD* arena, WORD* entry) {
  if (!valid() || !h) return false;
  if (isEntry(h)) {
    BYTE f = rd8(h + 2);
    if (f == kEntryFree) return false;
    *entry = h;
    if (f & kEntryDiscarded) {
      *arena = 0;
      return true;
    }
    WORD a = static_cast<WORD>(rd(h) - kArenaHeader);
    if (!isArena(a) || aflags(a) != (kBusy | kMoveable) || rd(a + 4) != h) return false;
    *arena = a;
    return true;
  }
  if ((h & 3) || h < kArenaHeader) return false;
  WORD a = static_cast<WORD>(h - kArenaHeader);
  if (!isArena(a) || a == lastArena() || aflags(a) != kBusy || rd(a + 4) != h) return false;
  *arena = a;
  *entry = 0;
  return true;
}

WORD LocalHeap::findFree(uint32_t need) {
  WORD last = lastArena();
  WORD a = firstArena();
  for (int guard = 0; a != last && guard < kMaxArenas; ++guard) {
    if (aflags(a) == 0 && dataSize(a) >= need) return a;
    WORD n = nextOf(a);
    if (n <= a) break;
    a = n;
  }
  return 0;
}

void LocalHeap::split(WORD a, uint32_t keep) {
  uint32_t avail = dataSize(a);
  // Split only when the rest makes a block worth having.
  if (avail < keep + kArenaHeader + 8) return;
  WORD n = static_cast<WORD>(a + kArenaHeader + keep);
  WORD oldNext = nextOf(a);
  setPrev(n, a, 0);
  wr(n + 2, oldNext);
  wr(n + 4, 0);
  wr(n + 6, 0);
  setPrev(oldNext, n, aflags(oldNext));
  wr(a + 2, n);
  // A shrunk busy block may have free space after it: keep free arenas joined.
  WORD nn = nextOf(n);
  if (nn != lastArena() && aflags(nn) == 0) {
    WORD after = nextOf(nn);
    wr(n + 2, after);
    setPrev(after, n, aflags(after));
  }
}

WORD LocalHeap::release(WORD a) {
  setPrev(a, prevOf(a), 0);
  wr(a + 4, 0);
  wr(a + 6, 0);
  WORD last = lastArena();
  WORD n = nextOf(a);
  if (n != last && aflags(n) == 0) {
    WORD after = nextOf(n);
    wr(a + 2, after);
    setPrev(after, a, aflags(after));
  }
  if (a != firstArena()) {
    WORD p = prevOf(a);
    if (aflags(p) == 0) {
      WORD after = nextOf(a);
      wr(p + 2, after);
      setPrev(after, p, aflags(after));
      a = p;
    }
  }
  return a;
}

bool LocalHeap::grow(uint32_t need) {
  GlobalBlock* b = Heap().find(sel_);
  if (!b) return false;
  uint32_t cur = segSize();
  WORD last = lastArena();
  // Only a heap that reaches the end of its segment can take more of it.
  if (uint32_t(last) + kArenaHeader + 32 < cur || cur >= 0x10000) return false;
  uint32_t want = (uint32_t(last) + 2 * kArenaHeader + need + 64 + 255) & ~255u;
  want = std::min<uint32_t>(want, 0x10000);
  if (want <= cur) return false;
  if (!Heap().realloc(b->handle, want, GMEM_MOVEABLE)) return false;
  uint32_t size = segSize();
  WORD newLast = static_cast<WORD>((size - kArenaHeader) & ~3u);
  if (newLast <= last) return false;
  setPrev(newLast, last, kBusy);
  wr(newLast + 2, newLast);
  wr(newLast + 4, 0);
  wr(newLast + 6, 0);
  wr(info() + 4, newLast);
  // The old sentinel becomes free space, joined with a free arena before it.
  wr(last + 2, newLast);
  release(last);
  return true;
}

WORD LocalHeap::takeArena(uint32_t need) {
  need = std::max<uint32_t>(4, RoundUp4(need));
  WORD a = findFree(need);
  if (!a) {
    compact(0);
    a = findFree(need);
  }
  if (!a && grow(need)) a = findFree(need);
  if (!a) return 0;
  split(a, need);
  setPrev(a, prevOf(a), kBusy);
  wr(a + 4, static_cast<WORD>(a + kArenaHeader));
  wr(a + 6, 0);
  if (void* p = host(static_cast<WORD>(a + kArenaHeader), dataSize(a)))
    std::memset(p, 0, dataSize(a));
  return a;
}

WORD LocalHeap::newEntry() {
  WORD t = rd(info() + 6);
  for (int guard = 0; t && guard < kMaxArenas; ++guard) {
    WORD count = rd(t);
    for (WORD i = 0; i < count; ++i) {
      WORD e = static_cast<WORD>(t + 2 + 4 * i);
      if (rd8(e + 2) == kEntryFree) return e;
    }
    t = rd(t + 2 + 4u * count);
  }
  WORD a = takeArena(2 + 4 * kHandleDelta + 2);
  if (!a) return 0;
  WORD d = static_cast<WORD>(a + kArenaHeader);
  wr(d, kHandleDelta);
  for (WORD i = 0; i < kHandleDelta; ++i) {
    WORD e = static_cast<WORD>(d + 2 + 4 * i);
    wr(e, 0);
    wr8(e + 2, kEntryFree);
    wr8(e + 3, 0);
  }
  wr(d + 2 + 4 * kHandleDelta, rd(info() + 6));
  wr(info() + 6, d);
  return static_cast<WORD>(d + 2);
}

// --- The Local* operations ---

HLOCAL LocalHeap::alloc(UINT flags, UINT bytes) {
  if (!valid() || bytes > 0xFFE0) return 0;
  if (!(flags & LMEM_MOVEABLE)) {
    WORD a = takeArena(bytes);
    return a ? static_cast<HLOCAL>(a + kArenaHeader) : 0;
  }
  WORD e = newEntry();
  if (!e) return 0;
  BYTE level = static_cast<BYTE>((flags >> 8) & kDiscardLevel);
  if (bytes == 0) {
    // A zero-length moveable block starts out discarded, as in Windows.
    wr(e, 0);
    wr8(e + 2, static_cast<BYTE>(kEntryDiscarded | level));
    wr8(e + 3, 0);
    return e;
  }
  wr8(e + 2, level);  // claim the entry before an allocation can look for one
  wr8(e + 3, 0);
  WORD a = takeArena(bytes);
  if (!a) {
    wr(e, 0);
    wr8(e + 2, kEntryFree);
    return 0;
  }
  setPrev(a, prevOf(a), kBusy | kMoveable);
  wr(a + 4, e);
  wr(e, static_cast<WORD>(a + kArenaHeader));
  return e;
}

HLOCAL LocalHeap::free(HLOCAL h) {
  WORD a = 0, e = 0;
  if (!resolve(h, &a, &e)) return h;
  if (a) release(a);
  if (e) {
    wr(e, 0);
    wr8(e + 2, kEntryFree);
    wr8(e + 3, 0);
  }
  return 0;
}

HLOCAL LocalHeap::realloc(HLOCAL h, UINT bytes, UINT flags) {
  WORD a = 0, e = 0;
  if (!resolve(h, &a, &e)) return 0;
  if (flags & LMEM_MODIFY) {
    if (!e) return 0;
    wr8(e + 2, static_cast<BYTE>((rd8(e + 2) & ~kDiscardLevel) | ((flags >> 8) & kDiscardLevel)));
    return h;
  }
  if (e && bytes == 0) {
    // LocalDiscard: the handle stays, the block goes.
    if (rd8(e + 3) != 0) return 0;
    if (a) release(a);
    wr(e, 0);
    wr8(e + 2, static_cast<BYTE>(rd8(e + 2) | kEntryDiscarded));
    return h;
  }
  if (bytes > 0xFFE0) return 0;
  uint32_t need = std::max<uint32_t>(4, RoundUp4(bytes));
  if (e && !a) {
    WORD na = takeArena(need);
    if (!na) return 0;
    setPrev(na, prevOf(na), kBusy | kMoveable);
    wr(na + 4, e);
    wr(e, static_cast<WORD>(na + kArenaHeader));
    wr8(e + 2, static_cast<BYTE>(rd8(e + 2) & ~kEntryDiscarded));
    return h;
  }
  uint32_t cur = dataSize(a);
  if (need <= cur) {
    split(a, need);
    return h;
  }
  WORD n = nextOf(a);
  if (n != lastArena() && aflags(n) == 0 && cur + kArenaHeader + dataSize(n) >= need) {
    WORD after = nextOf(n);
    wr(a + 2, after);
    setPrev(after, a, aflags(after));
    if (void* p = host(static_cast<WORD>(a + kArenaHeader + cur), dataSize(a) - cur)) {
      std::memset(p, 0, dataSize(a) - cur);
    }
    split(a, need);
    return h;
  }
  // A locked block stays where its pointers point; a fixed one moves only
  // when the caller says it may (and takes the new handle).
  bool locked = e && rd8(e + 3) > 0;
  bool mayMove = e ? !locked : (flags & LMEM_MOVEABLE) != 0;
  if (!mayMove) return 0;
  std::vector<uint8_t> saved(cur);
  if (void* p = host(static_cast<WORD>(a + kArenaHeader), cur)) std::memcpy(saved.data(), p, cur);
  BYTE type = rd8(a + 6);
  WORD na = takeArena(need);
  if (!na) return 0;
  // Making room may have compacted the heap and moved this very block.
  if (e) a = static_cast<WORD>(rd(e) - kArenaHeader);
  release(a);
  // Releasing joined free space around the old block, never the new one.
  if (void* p = host(static_cast<WORD>(na + kArenaHeader), cur)) std::memcpy(p, saved.data(), cur);
  wr8(na + 6, type);
  if (!e) return static_cast<HLOCAL>(na + kArenaHeader);
  setPrev(na, prevOf(na), kBusy | kMoveable);
  wr(na + 4, e);
  wr(e, static_cast<WORD>(na + kArenaHeader));
  return h;
}

WORD LocalHeap::lock(HLOCAL h) {
  WORD a = 0, e = 0;
  if (!resolve(h, &a, &e) || !a) return 0;
  if (e && rd8(e + 3) < 0xFF) wr8(e + 3, static_cast<BYTE>(rd8(e + 3) + 1));
  return static_cast<WORD>(a + kArenaHeader);
}

bool LocalHeap::unlock(HLOCAL h) {
  WORD a = 0, e = 0;
  if (!resolve(h, &a, &e) || !e) return false;
  BYTE n = rd8(e + 3);
  if (n > 0) wr8(e + 3, --n);
  return n > 0;
}

UINT LocalHeap::size(HLOCAL h) {
  WORD a = 0, e = 0;
  if (!resolve(h, &a, &e) || !a) return 0;
  return static_cast<UINT>(dataSize(a));
}

UINT LocalHeap::flags(HLOCAL h) {
  WORD a = 0, e = 0;
  if (!resolve(h, &a, &e) || !e) return 0;
  BYTE f = rd8(e + 2);
  UINT out = rd8(e + 3);
  out |= UINT(f & kDiscardLevel) << 8;
  if (f & kEntryDiscarded) out |= LMEM_DISCARDED;
  return out;
}

HLOCAL LocalHeap::handleOf(WORD address) {
  if (!valid() || address < kArenaHeader) return 0;
  WORD a = static_cast<WORD>(address - kArenaHeader);
  if (!isArena(a) || a == lastArena() || !(aflags(a) & kBusy)) return 0;
  return rd(a + 4);
}

UINT LocalHeap::compact(UINT minFree) {
  (void)minFree;
  if (!valid()) return 0;
  WORD last = lastArena();
  WORD a = firstArena();
  UINT largest = 0;
  for (int guard = 0; a != last && guard < kMaxArenas; ++guard) {
    if (aflags(a) == 0) {
      WORD b = nextOf(a);
      WORD e = b != last && aflags(b) == (kBusy | kMoveable) ? rd(b + 4) : 0;
      if (e && rd8(e + 3) == 0) {
        // Slide the unlocked block down over the free space before it.
        uint32_t sz = dataSize(b);
        WORD after = nextOf(b);
        BYTE type = rd8(b + 6);
        void* to = host(static_cast<WORD>(a + kArenaHeader), sz);
        void* from = host(static_cast<WORD>(b + kArenaHeader), sz);
        if (to && from) std::memmove(to, from, sz);
        WORD f = static_cast<WORD>(a + kArenaHeader + sz);
        setPrev(a, prevOf(a), kBusy | kMoveable);
        wr(a + 2, f);
        wr(a + 4, e);
        wr(a + 6, type);
        setPrev(f, a, 0);
        wr(f + 2, after);
        wr(f + 4, 0);
        wr(f + 6, 0);
        setPrev(after, f, aflags(after));
        wr(e, static_cast<WORD>(a + kArenaHeader));
        if (after != last && aflags(after) == 0) {
          WORD next = nextOf(after);
          wr(f + 2, next);
          setPrev(next, f, aflags(next));
        }
        a = f;
        continue;
      }
      largest = std::max<UINT>(largest, static_cast<UINT>(dataSize(a)));
    }
    WORD n = nextOf(a);
    if (n <= a) break;
    a = n;
  }
  return largest;
}

// --- Walking ---

bool LocalHeap::blockAt(WORD arena, LocalBlockInfo* out) {
  if (!valid() || !isArena(arena) || arena == lastArena()) return false;
  LocalBlockInfo b;
  b.arena = arena;
  b.address = static_cast<WORD>(arena + kArenaHeader);
  b.size = static_cast<WORD>(dataSize(arena));
  WORD f = aflags(arena);
  b.free = f == 0;
  b.moveable = (f & kMoveable) != 0;
  b.handle = b.free ? b.address : rd(arena + 4);
  b.type = b.free ? 0 : rd8(arena + 6);
  if (b.moveable) {
    BYTE ef = rd8(b.handle + 2);
    b.lockCount = rd8(b.handle + 3);
    b.discardable = (ef & kDiscardLevel) != 0;
  }
  WORD n = nextOf(arena);
  b.next = n == lastArena() ? 0 : n;
  *out = b;
  return true;
}

bool LocalHeap::first(LocalBlockInfo* out) {
  return valid() && blockAt(firstArena(), out);
}

std::vector<LocalBlockInfo> LocalHeap::blocks() {
  std::vector<LocalBlockInfo> out;
  LocalBlockInfo b;
  if (!first(&b)) return out;
  out.push_back(b);
  for (int guard = 0; b.next && guard < kMaxArenas && blockAt(b.next, &b); ++guard)
    out.push_back(b);
  return out;
}

WORD LocalHeap::heapType() {
  return valid() ? rd(info() + 8) : 0;
}

void LocalHeap::setHeapType(WORD type) {
  if (valid()) wr(info() + 8, type);
}

bool LocalHeap::setType(HLOCAL h, BYTE type) {
  WORD a = 0, e = 0;
  if (!resolve(h, &a, &e) || !a) return false;
  wr8(a + 6, type);
  return true;
}

}  // namespace pcv::kernel

// --- KERNEL's local-heap entries: on the current data segment ---
namespace win16 {

using pcv::kernel::CurrentDataSegment;
using pcv::kernel::LocalHeap;

BOOL LocalInit(UINT segment, UINT start, UINT end) {
  WORD sel = static_cast<WORD>(segment ? segment : CurrentDataSegment());
  if (!sel) return FALSE;
  return LocalHeap(sel).init(static_cast<WORD>(start), static_cast<WORD>(end)) ? TRUE : FALSE;
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) {
  return LocalHeap(CurrentDataSegment()).alloc(flags, bytes);
}

HLOCAL LocalReAlloc(HLOCAL h, UINT bytes, UINT flags) {
  return LocalHeap(CurrentDataSegment()).realloc(h, bytes, flags);
}

HLOCAL LocalFree(HLOCAL h) {
  return LocalHeap(CurrentDataSegment()).free(h);
}

void* LocalLock(HLOCAL h) {
  LocalHeap heap(CurrentDataSegment());
  WORD off = heap.lock(h);
  return off ? heap.host(off, 1) : nullptr;
}

BOOL LocalUnlock(HLOCAL h) {
  return LocalHeap(CurrentDataSegment()).unlock(h) ? TRUE : FALSE;
}

UINT LocalSize(HLOCAL h) {
  return LocalHeap(CurrentDataSegment()).size(h);
}

UINT LocalFlags(HLOCAL h) {
  return LocalHeap(CurrentDataSegment()).flags(h);
}

HLOCAL LocalHandle(UINT address) {
  return LocalHeap(CurrentDataSegment()).handleOf(static_cast<WORD>(address));
}

UINT LocalCompact(UINT minFree) {
  return LocalHeap(CurrentDataSegment()).compact(minFree);
}

}  // namespace win16
