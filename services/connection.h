// A service's TCP connection as its protocol code sees it, so that the
// same code serves the socket library in the PC and the tests.
#pragma once

#include <string_view>

namespace pcv::services {

class Connection {
 public:
  virtual ~Connection() = default;
  // Up to `size` bytes: the count, 0 at the end of data, -1 on an error.
  virtual int read(char* buffer, int size) = 0;
  virtual bool write(std::string_view bytes) = 0;
};

}  // namespace pcv::services
