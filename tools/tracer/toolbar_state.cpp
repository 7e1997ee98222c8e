#include "tools/tracer/toolbar_state.h"

namespace pcv::tracer {

std::array<ToolbarLook, 5> VKToolbarLook(const TracerState& t) {
  std::array<ToolbarLook, 5> look{};
  look[0].alternate = t.listenStarted;
  look[1].alternate = !t.listenActive && t.listenStarted;
  look[1].enabled = t.listenActive || t.listenStarted;
  look[2].alternate = t.listingOnConnect && t.listenStarted;
  const bool currentActive = t.current >= 0 && t.connections[t.current].active;
  look[4].enabled = currentActive;
  return look;
}

}  // namespace pcv::tracer
