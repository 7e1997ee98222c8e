#include "platform/kernel/fault.h"

namespace pcv {

void RaiseGpFault(const std::string& what) { throw GeneralProtectionFault(what); }

}  // namespace pcv
