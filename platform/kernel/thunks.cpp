#include "platform/kernel/thunks.h"

#include <cstring>
#include <map>
#include <vector>

#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv {

using namespace win16;

namespace {

// Four bytes per thunk keep addresses apart; one segment holds 16,380.
constexpr DWORD kThunkBytes = 4;
constexpr DWORD kSegmentBytes = 0xFFF0;
constexpr DWORD kPerSegment = kSegmentBytes / kThunkBytes;

struct ThunkTable {
  std::vector<WORD> selectors;
  std::vector<FARPROC> procs;  // by thunk number
  std::map<FARPROC, DWORD> addresses;
};

ThunkTable& Table() {
  return Pc::current().state<ThunkTable>();
}

// Takes `slots` consecutive thunks (within one segment) for `proc`; its
// address, or 0.
DWORD Take(FARPROC proc, DWORD slots) {
  auto& t = Table();
  DWORD n = static_cast<DWORD>(t.procs.size());
  if (n % kPerSegment + slots > kPerSegment) {
    // Not enough left in this segment: the rest stays unused.
    while (n % kPerSegment != 0) {
      t.procs.push_back(nullptr);
      ++n;
    }
  }
  if (n / kPerSegment >= t.selectors.size()) {
    // A system block (owner 0) lives as long as the PC.
    HGLOBAL h = kernel::Heap().alloc(GMEM_FIXED, kSegmentBytes, 0);
    if (!h) return 0;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(h));
    if (bytes) std::memset(bytes, 0xCC, kSegmentBytes);
    kernel::GlobalBlock* b = kernel::Heap().find(h);
    WORD sel = b ? b->selector : h;
    Pc::current().ldt().setAccess(sel, kAccessCode);
    t.selectors.push_back(sel);
  }
  WORD sel = t.selectors[n / kPerSegment];
  DWORD address = MAKELP(sel, static_cast<WORD>((n % kPerSegment) * kThunkBytes));
  t.procs.push_back(proc);
  // The further slots of a long entry lead nowhere.
  for (DWORD i = 1; i < slots; ++i) t.procs.push_back(nullptr);
  t.addresses[proc] = address;
  return address;
}

}  // namespace

DWORD ThunkOf(FARPROC proc) {
  if (!proc) return 0;
  auto& t = Table();
  if (auto it = t.addresses.find(proc); it != t.addresses.end()) return it->second;
  return Take(proc, 1);
}

DWORD ThunkWithCode(FARPROC proc, const uint8_t* code, size_t size) {
  if (!proc || !code || size == 0 || size > kSegmentBytes) return 0;
  if (Table().addresses.count(proc)) return 0;
  const DWORD address = Take(proc, static_cast<DWORD>((size + kThunkBytes - 1) / kThunkBytes));
  // Thunk segments are code: the bytes go in through the linear address.
  const DWORD lin = GetSelectorBase(SELECTOROF(address)) + OFFSETOF(address);
  if (address) Pc::current().memory().copyIn(lin, code, static_cast<uint32_t>(size));
  return address;
}

bool IsThunk(DWORD address) {
  auto* t = Pc::current().findState<ThunkTable>();
  if (!t) return false;
  for (WORD sel : t->selectors) {
    if (SELECTOROF(address) == sel) return true;
  }
  return false;
}

FARPROC ProcOfThunk(DWORD address) {
  auto* t = Pc::current().findState<ThunkTable>();
  if (!t || OFFSETOF(address) % kThunkBytes != 0) return nullptr;
  for (size_t s = 0; s < t->selectors.size(); ++s) {
    if (SELECTOROF(address) != t->selectors[s]) continue;
    size_t n = s * kPerSegment + OFFSETOF(address) / kThunkBytes;
    return n < t->procs.size() ? t->procs[n] : nullptr;
  }
  return nullptr;
}

}  // namespace pcv

namespace win16 {

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) {
  return proc;
}

void FreeProcInstance(FARPROC) {}

}  // namespace win16
