// The toolbar's buttons for each listen state.
#include "tools/tracer/toolbar_state.h"

#include <gtest/gtest.h>

#include "tools/tracer/testing/tracer_fixture.h"

namespace pcv::tracer {
namespace {

class ToolbarStateTest : public testing::TracerTest {};

TEST_F(ToolbarStateTest, SlotsFollowTheListenAndTheCurrentConnection) {
  struct Case {
    bool started, active, listing, currentActive;
    // Per slot: 'P' primary enabled, 'A' alternate enabled, 'p' primary disabled.
    const char* look;
  } cases[] = {
      {false, false, false, false, "PpPPp"},
      {false, false, true, false, "PpPPp"},  // Show Listing until started
      {true, true, false, false, "APPPp"},
      {true, false, false, false, "AAPPp"},
      {true, true, true, true, "APAPP"},
  };
  for (const Case& c : cases) {
    tracer_->listenStarted = c.started;
    tracer_->listenActive = c.active;
    tracer_->listingOnConnect = c.listing;
    tracer_->current = c.currentActive ? 0 : -1;
    conn(0).active = c.currentActive;
    const auto look = VKToolbarLook(*tracer_);
    std::string got;
    for (const ToolbarLook& l : look) got += l.alternate ? (l.enabled ? 'A' : 'a') : (l.enabled ? 'P' : 'p');
    EXPECT_EQ(got, c.look) << c.started << c.active << c.listing << c.currentActive;
  }
}

}  // namespace
}  // namespace pcv::tracer
