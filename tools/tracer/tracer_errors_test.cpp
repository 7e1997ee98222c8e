#include "tools/tracer/tracer_errors.h"

#include "tools/tracer/testing/tracer_fixture.h"
#include "tools/tracer/tracer_helpers.h"

namespace pcv::tracer {
namespace {

using testing::ReadHostFile;
using testing::TracerTest;

TEST(ErrorTextFor_Code, TableAndOutOfRange) {
  struct Case {
    int code;
    const char* title;
    const char* text;
  } cases[] = {
      {5001, "Socket Create",          "Having difficulty with network initialization."                 },
      {5025, "File Bad Format",        "Trace file appears to be corrupted. Try restarting and opening."},
      {5026, "Log File Write",         "Having problems writing the logfile file."                      },
      {5032, "X Server Older Version", "You must have 1.02 or later version of PCVosta."                },
      {4999, "*bad error index*",      ""                                                               },
      {5000, "*bad error index*",      ""                                                               },
      {5033, "*bad error index*",      ""                                                               },
  };
  for (const Case& c : cases) {
    ErrorText e = ErrorTextFor(c.code);
    EXPECT_STREQ(e.title, c.title) << c.code;
    EXPECT_STREQ(e.text, c.text) << c.code;
  }
}

TEST_F(TracerTest, VKShowError_BoxNamesModuleAndLine) {
  tracer_->settings.debugFlag = false;
  VKReportError(*tracer_, kErrFileRead, kModFile, 123);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text,
            "Error: \"File Read\"\r\nHaving problems reading the file.\r\n[p:\\vkfile(123)]\n");
  EXPECT_EQ(host_.boxes[0].title, "ZEBtrace - Error");
  EXPECT_EQ(host_.boxes[0].style, kMbIconStop);
  EXPECT_EQ(tracer_->errorCode, kErrFileRead);

  VKReportError(*tracer_, 4999, kModError, 216);
  EXPECT_EQ(host_.boxes[1].text, "Error: \"*bad error index*\"\r\n\r\n[p:\\vkerror(216)]\n");
  // Debug off: nothing went to the log.
  EXPECT_TRUE(host_.debug.empty());
  EXPECT_TRUE(host_.window.empty());
}

TEST_F(TracerTest, VKDebugPrint_OffWritesNothing) {
  tracer_->settings.debugFile = "c:\\zebtrace.dbg";
  VKDebugPrint(*tracer_, "line %d\n", 1);
  VKErrorTest(*tracer_);
  EXPECT_FALSE(std::filesystem::exists(host("c:\\zebtrace.dbg")));
  EXPECT_TRUE(host_.debug.empty());
  EXPECT_TRUE(host_.window.empty());
  EXPECT_TRUE(host_.boxes.empty());
}

TEST_F(TracerTest, VKDebugPrint_FileKeepsNewlineWindowDropsIt) {
  tracer_->settings.debugFlag = true;
  tracer_->settings.debugFile = "c:\\zebtrace.dbg";
  WriteHost("c:\\zebtrace.dbg", "from an earlier run\n");
  VKDebugPrint(*tracer_, "first %s\n", "line");
  VKDebugPrint(*tracer_, "second");
  // The first write of a run starts the file anew; later ones append.
  EXPECT_EQ(ReadHostFile(host("c:\\zebtrace.dbg")), "first line\nsecond");
  EXPECT_EQ(host_.window, (std::vector<std::string>{"first line", "second"}));
  EXPECT_EQ(host_.debug, (std::vector<std::string>{"first line\n\r\n", "second\r\n"}));
  EXPECT_EQ(io_->OpenCount(), 0u);
}

TEST_F(TracerTest, VKDebugPrint_UnopenableFileWarnsOnce) {
  tracer_->settings.debugFlag = true;
  tracer_->settings.debugFile = "h:\\zebtrace.dbg";  // no drive H: folder
  VKDebugPrint(*tracer_, "one\n");
  VKDebugPrint(*tracer_, "two\n");
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, "Can't open debug logfile");
  EXPECT_EQ(host_.boxes[0].title, "ZEBtrace - Error");
  EXPECT_EQ(host_.window, (std::vector<std::string>{"one", "two"}));
}

TEST_F(TracerTest, VKErrorTest_ShowsEveryCodeWithDebugOn) {
  tracer_->settings.debugFlag = true;
  tracer_->settings.debugFile = "c:\\zebtrace.dbg";
  VKErrorTest(*tracer_);
  ASSERT_EQ(host_.boxes.size(), 33u);
  EXPECT_EQ(host_.boxes[0].text, "Error: \"*bad error index*\"\r\n\r\n[p:\\vkerror(216)]\n");
  EXPECT_NE(host_.boxes[32].text.find("X Server Older Version"), std::string::npos);
}

}  // namespace
}  // namespace pcv::tracer

namespace pcv::tracer {
namespace {

TEST(TracerHelpers_Text, DecimalHexCaseAndLineSearch) {
  EXPECT_EQ(VKDecimal32("1234\tx"), 1234u);
  EXPECT_EQ(VKDecimal32("x12"), 0u);
  EXPECT_EQ(VKDecimal16("65537"), 1u);
  EXPECT_EQ(VKHexByte(0xA5), "A5 ");
  EXPECT_EQ(VKUpperCase("req> abc\xe9"), "REQ> ABC\xe9");
  EXPECT_TRUE(VKLineSearch("req> GetInputFocus\t130", "Input"));
  EXPECT_FALSE(VKLineSearch("req> GetInputFocus\t130", "130"));
}

}  // namespace
}  // namespace pcv::tracer
