// The local descriptor table: selectors with base, limit and access rights.
//
// Selectors are LDT selectors with RPL 3 (index << 3 | 7), as Windows 3.1
// hands them to applications.  A far pointer resolves only when its selector
// is allocated and present and the whole access lies within the limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/linear_memory.h"
#include "platform/kernel/types.h"

namespace pcv {

struct Descriptor {
  uint32_t base = 0;
  uint32_t limit = 0;      // last valid offset
  uint16_t access = 0;     // access-rights word as DPMI 0009h takes it
  bool allocated = false;
  bool present = true;
  bool system = false;     // fixed by the system (0040h...): never freed or changed
};

// Access rights: present, DPL 3, data read/write.
constexpr uint16_t kAccessData = 0x00F2;
// Present, DPL 3, code execute/read.
constexpr uint16_t kAccessCode = 0x00FA;

class DescriptorTable {
 public:
  static constexpr int kEntries = 8192;
  // The first selectors are kept free, as the system's own would be.
  static constexpr int kFirstFree = 16;

  explicit DescriptorTable(LinearMemory& mem);

  static constexpr uint16_t selectorOf(int index) { return static_cast<uint16_t>((index << 3) | 7); }
  static constexpr int indexOf(uint16_t sel) { return sel >> 3; }

  // A fixed selector of the system's own (a GDT selector such as 0040h, or a
  // reserved LDT entry below kFirstFree).  Programs cannot free or change it.
  bool defineSystem(uint16_t sel, uint32_t base, uint32_t limit, uint16_t access);

  // Allocates `count` consecutive selectors (DPMI 0000h); 0 when none are left.
  uint16_t allocate(int count = 1, uint32_t base = 0, uint32_t limit = 0,
                    uint16_t access = kAccessData);
  // Takes the `count` entries from `sel` on, when all are free (a tiled
  // block growing in place); false, and nothing taken, otherwise.
  bool claim(uint16_t sel, int count, uint32_t base, uint32_t limit, uint16_t access = kAccessData);
  bool free(uint16_t sel);
  bool valid(uint16_t sel) const;
  const Descriptor* get(uint16_t sel) const;
  Descriptor* get(uint16_t sel);
  bool setBase(uint16_t sel, uint32_t base);
  bool setLimit(uint16_t sel, uint32_t limit);
  bool setAccess(uint16_t sel, uint16_t access);
  // The selector increment for tiled blocks (DPMI 0003h).
  static constexpr uint16_t kIncrement = 8;

  // Linear address of sel:off covering `len` bytes; nullopt for a selector
  // that is not allocated, not present, or a range past its limit.
  std::optional<uint32_t> linear(uint16_t sel, uint32_t off, uint32_t len = 1) const;
  std::optional<uint32_t> linear(win16::FARPTR p, uint32_t len = 1) const {
    return linear(win16::SELECTOROF(p), win16::OFFSETOF(p), len);
  }
  // Host pointer of a far pointer, or nullptr (see linear()).
  void* host(win16::FARPTR p, uint32_t len = 1) const;
  // Host pointer of a far pointer; a bad one raises a general-protection
  // fault in the running task (see fault.h) instead of returning.
  void* mustHost(win16::FARPTR p, uint32_t len = 1) const;

  // The far pointer of a host pointer into a block that has a selector whose
  // base lies at or below it within 64 KB; 0 when there is none.
  win16::FARPTR farOf(const void* p) const;
  // A selector that covers [linear, linear+len) with its base at `linear`.
  // Reused while the same base and limit are asked again (an alias cache for
  // handing host buffers to records that store far pointers).
  uint16_t aliasFor(uint32_t linear, uint32_t len);

  int freeCount() const;

 private:
  // Marks `count` entries from index `at` allocated, 64 KB apart.
  void take(int at, int count, uint32_t base, uint32_t limit, uint16_t access);

  LinearMemory& mem_;
  std::vector<Descriptor> table_;
  std::vector<std::pair<uint16_t, Descriptor>> gdt_;  // system GDT selectors
  int searchFrom_ = kFirstFree;
};

}  // namespace pcv
