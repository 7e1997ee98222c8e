#include "tools/tracer/win16_tracer_host.h"

#include <string>

#include "platform/user/user.h"

namespace pcv::tracer {

int Win16TracerHost::MessageBox(std::string_view text, std::string_view title, unsigned style) {
  std::string t(text), c(title);
  return win16::MessageBox(owner_, t.c_str(), c.c_str(), static_cast<win16::UINT>(style));
}

}  // namespace pcv::tracer
