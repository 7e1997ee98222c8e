#include "platform/kernel/linear_memory.h"

#include <sys/mman.h>

#include <stdexcept>

namespace pcv {

LinearMemory::LinearMemory(uint32_t size) : size_(size) {
  // Reserve the whole space at once; untouched pages cost nothing.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) throw std::runtime_error("cannot map the PC's linear memory");
  base_ = static_cast<uint8_t*>(p);
}

LinearMemory::~LinearMemory() {
  if (base_) munmap(base_, size_);
}

}  // namespace pcv
