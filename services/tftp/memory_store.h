// A file held in memory, for the transfer loops' tests.
#pragma once

#include <algorithm>
#include <string>

#include "services/tftp/transfer.h"

namespace pcv::services::tftp {

struct MemoryStore : Store {
  std::string bytes;
  size_t at = 0;
  int read(char* b, int n, int*) override {
    const size_t k = std::min<size_t>(static_cast<size_t>(n), bytes.size() - at);
    bytes.copy(b, k, at);
    at += k;
    return static_cast<int>(k);
  }
  int write(const char* b, int n, int*) override {
    bytes.append(b, static_cast<size_t>(n));
    return n;
  }
};

}  // namespace pcv::services::tftp
