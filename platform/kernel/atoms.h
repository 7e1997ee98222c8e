// Atom tables: the local one of a data segment and the system's global one.
//
// A table lives in a local heap, as in Windows 3.1: DS:0008 holds the offset
// of the bucket array (a fixed block: WORD bucket count, then one WORD per
// bucket with the handle of the bucket's first entry).  Each atom is a fixed
// block: +0 WORD next entry of the bucket, +2 WORD reference count, +4 BYTE
// name length, +5 the name and a 0 byte.  The atom is 0xC000 | handle >> 2
// (entries are 4-aligned).  Integer atoms (below 0xC000) take no entry.
// Names compare case-blind.
#pragma once

#include "platform/kernel/types.h"

namespace pcv::kernel {

class AtomTable {
 public:
  static constexpr win16::WORD kDefaultBuckets = 37;

  explicit AtomTable(win16::WORD sel) : sel_(sel) {}
  bool init(win16::WORD buckets = kDefaultBuckets);
  // Adds a reference (a new atom starts at 1); 0 on failure.
  win16::ATOM add(win16::LPCSTR name);
  win16::ATOM find(win16::LPCSTR name);
  // Drops a reference; 0 when done, the atom when it is no atom here.
  win16::ATOM remove(win16::ATOM atom);
  // Copies the name (at most size - 1 bytes and a 0); its length, or 0.
  win16::UINT name(win16::ATOM atom, char* buf, int size);
  // The atom's local handle (its entry), 0 for an integer or unknown atom.
  win16::HLOCAL handleOf(win16::ATOM atom);

 private:
  win16::WORD table(bool create);
  win16::HLOCAL lookup(const char* name, size_t len, win16::WORD* bucketSlot);
  win16::WORD sel_;
};

// The segment of the global atom table, owned by KERNEL; made on first use.
win16::WORD GlobalAtomSegment();

}  // namespace pcv::kernel
