// An Xvfb of a test's own: it picks a free display number itself and
// listens on its local socket only.  display() is empty when it did not
// start.
#pragma once

#include <string>

#include "xserver/engine/xvfb_process.h"

namespace pcv::testing {

class Xvfb {
 public:
  explicit Xvfb(const char* screen = "640x480x24") {
    std::string error;
    process_.start(-1, screen, &error);
  }

  // ":N"
  const std::string& display() const { return process_.display(); }

 private:
  pcv::xktr::XvfbProcess process_;
};

}  // namespace pcv::testing
