// Small dense numbers for the types of per-PC and per-task state, so that
// finding a subsystem's state is an index, not a look-up by type name (the
// socket library and USER reach theirs on every call).
#pragma once

#include <cstddef>

namespace pcv {

size_t NextStateTypeId();

template <class T>
size_t StateTypeId() {
  static const size_t id = NextStateTypeId();
  return id;
}

}  // namespace pcv
