#include "tools/tracer/win16_tracer_host.h"

#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"
#include "tools/tracer/trace_file.h"
#include "tools/tracer/tracer_errors.h"
#include "tools/tracer/win16_file_io.h"

namespace pcv::tracer {
namespace {

using Win16TracerHostTest = pcv::testing::PcFixture;

TEST_F(Win16TracerHostTest, Errors_ShownThroughUserMessageBox) {
  spawn("tracer", [&] {
    Win16FileIo io;
    Win16TracerHost host;
    TracerState t(io, host);
    t.settings.traceDirectory = "c:\\nodir";
    EXPECT_FALSE(VKStartTrace(t.connections[0]));
    EXPECT_EQ(t.errorCode, kErrFileOpen);
    VKReportError(t, kErrFileBadFormat, kModFile, 42);
  });
  run();
  const auto& log = pcv::user::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].caption, "ZEBtrace - Error");
  EXPECT_EQ(log[0].text,
            "Was unable to open file \"c:\\nodir\\trace_01.trc\" for write/create access.\n");
  EXPECT_EQ(log[0].type, win16::MB_OK);
  EXPECT_EQ(log[1].text,
            "Error: \"File Bad Format\"\r\nTrace file appears to be corrupted. Try restarting and "
            "opening.\r\n[p:\\vkfile(42)]\n");
  EXPECT_EQ(log[1].type, win16::MB_ICONSTOP);
  EXPECT_EQ(log[1].answer, win16::IDOK);
}

}  // namespace
}  // namespace pcv::tracer
