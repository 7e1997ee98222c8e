// Faults of emulated code.  A general-protection fault ends the running task
// with a report, as Windows 3.1 ends a program that faults; it never becomes
// a wild host access.
#pragma once

#include <stdexcept>
#include <string>

namespace pcv {

class GeneralProtectionFault : public std::runtime_error {
 public:
  explicit GeneralProtectionFault(const std::string& what) : std::runtime_error(what) {}
};

[[noreturn]] void RaiseGpFault(const std::string& what);

}  // namespace pcv
