// Per-task state of the C run-time (private to platform/crt).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace pcv::crt {

struct FILE;

struct FdMode {
  bool text = true;
  bool append = false;
  bool eof = false;     // a Ctrl-Z ended a text read
  int pushback = -1;    // a byte read ahead after a CR
};

struct CrtState {
  int errnoValue = 0;
  int dosErrno = 0;
  std::map<int, FdMode> fds;
  std::vector<std::unique_ptr<FILE>> files;
  std::array<char, 144> tmpName{};
  unsigned tmpCounter = 0;
};

CrtState& State();

}  // namespace pcv::crt
