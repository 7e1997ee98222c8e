// The settings' start-up rules: the trace directory's backslash and the
// -debug switch.
#include "tools/tracer/tracer_settings.h"

#include <gtest/gtest.h>

namespace pcv::tracer {
namespace {

TEST(TracerSettings, TraceDirectoryLosesATrailingBackslashPastTheRoot) {
  EXPECT_EQ(VKTrimDirectory("c:\\traces\\"), "c:\\traces");
  EXPECT_EQ(VKTrimDirectory("c:\\traces"), "c:\\traces");
  EXPECT_EQ(VKTrimDirectory("c:\\"), "c:\\");
  EXPECT_EQ(VKTrimDirectory("d:\\a\\"), "d:\\a");
  EXPECT_EQ(VKTrimDirectory(""), "");
}

TEST(TracerSettings, DebugSwitchIsTheCommandLinesFirstSixCharacters) {
  EXPECT_TRUE(VKDebugSwitch("-debug"));
  EXPECT_TRUE(VKDebugSwitch("-debugx"));
  EXPECT_FALSE(VKDebugSwitch(" -debug"));
  EXPECT_FALSE(VKDebugSwitch("-DEBUG"));
  EXPECT_FALSE(VKDebugSwitch("-debu"));
  EXPECT_FALSE(VKDebugSwitch(nullptr));
}

}  // namespace
}  // namespace pcv::tracer
