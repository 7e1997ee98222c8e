#include "platform/kernel/state_id.h"

#include <atomic>

namespace pcv {

size_t NextStateTypeId() {
  static std::atomic<size_t> next{0};
  return next++;
}

}  // namespace pcv
