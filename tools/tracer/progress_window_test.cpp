// The progress window's percentage.
#include "tools/tracer/progress_window.h"

#include <gtest/gtest.h>

namespace pcv::tracer {
namespace {

TEST(ProgressWindow, PercentOfTheTotalWithNoTotalTakenAsOne) {
  EXPECT_EQ(VKProgressPercent(0, 200), 0);
  EXPECT_EQ(VKProgressPercent(50, 200), 25);
  EXPECT_EQ(VKProgressPercent(199, 200), 99);
  EXPECT_EQ(VKProgressPercent(0, 0), 0);
  EXPECT_EQ(VKProgressPercent(3, 0), 300);
}

}  // namespace
}  // namespace pcv::tracer
