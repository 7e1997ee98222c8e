// Weak stand-ins for the global atom table (see atoms.h): one reference-
// counted table per PC, string atoms from 0xC000, MAKEINTATOM values below.
#include "platform/user/atoms.h"
#include "platform/kernel/kernel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/pc/pc.h"
#include "platform/user/internal.h"

namespace {

using namespace win16;

struct FallbackAtoms {
  struct Entry {
    std::string name;
    int refs = 0;
  };
  std::map<ATOM, Entry> atoms;
  ATOM next = 0xC000;
};

FallbackAtoms& Table() { return pcv::Pc::current().state<FallbackAtoms>(); }

// "#123" and MAKEINTATOM(123) are integer atoms.
bool IntegerAtom(LPCSTR name, ATOM* out) {
  if (IS_INTRESOURCE(name)) {
    *out = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return *out != 0 && *out < 0xC000;
  }
  if (name[0] != '#' || !name[1]) return false;
  unsigned long v = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<unsigned long>(*p - '0');
    if (v >= 0xC000) return false;
  }
  *out = static_cast<ATOM>(v);
  return v != 0;
}

ATOM Lookup(LPCSTR name) {
  for (auto& [a, e] : Table().atoms) {
    if (pcv::user::SameText(e.name, name)) return a;
  }
  return 0;
}

}  // namespace

namespace win16 {

__attribute__((weak)) ATOM GlobalAddAtom(LPCSTR name) {
  if (!name) return 0;
  ATOM i = 0;
  if (IntegerAtom(name, &i)) return i;
  size_t len = std::strlen(name);
  if (len == 0 || len > 255) return 0;
  auto& t = Table();
  if (ATOM a = Lookup(name)) {
    ++t.atoms[a].refs;
    return a;
  }
  for (int tries = 0; tries < 0x4000; ++tries) {
    ATOM a = t.next;
    t.next = static_cast<ATOM>(t.next == 0xFFFF ? 0xC000 : t.next + 1);
    if (!t.atoms.count(a)) {
      t.atoms[a] = {name, 1};
      return a;
    }
  }
  return 0;
}

__attribute__((weak)) ATOM GlobalFindAtom(LPCSTR name) {
  if (!name) return 0;
  ATOM i = 0;
  if (IntegerAtom(name, &i)) return i;
  return Lookup(name);
}

__attribute__((weak)) ATOM GlobalDeleteAtom(ATOM atom) {
  auto& t = Table();
  auto it = t.atoms.find(atom);
  if (it == t.atoms.end()) return atom < 0xC000 ? 0 : atom;
  if (--it->second.refs <= 0) t.atoms.erase(it);
  return 0;
}

__attribute__((weak)) UINT GlobalGetAtomName(ATOM atom, LPSTR buf, int size) {
  if (!buf || size <= 0) return 0;
  std::string name;
  if (atom && atom < 0xC000) {
    name = "#" + std::to_string(atom);
  } else {
    auto& t = Table();
    auto it = t.atoms.find(atom);
    if (it == t.atoms.end()) {
      buf[0] = 0;
      return 0;
    }
    name = it->second.name;
  }
  size_t n = std::min<size_t>(name.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, name.data(), n);
  buf[n] = 0;
  return static_cast<UINT>(n);
}

}  // namespace win16
