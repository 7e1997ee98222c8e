#include "ui/sessions/command_text.h"

#include <gtest/gtest.h>

namespace pcv::ui {
namespace {

TEST(CommandText, Expansion) {
  VariableValue pc1 = [] { return std::optional<std::string>("pc1:0"); };
  VariableValue none = [] { return std::optional<std::string>(); };
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"xterm -display $DISPLAY", "xterm -display pc1:0"},
      {"echo $ and $", "echo $ and $"},
      {"$display $DISPLAYS", "$display pc1:0S"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandVariables(c.in, pc1), c.out) << c.in;
  EXPECT_EQ(ExpandVariables("a $DISPLAY", none), "a $DISPLAY");
  // Cut, never overrun: a long value, and many of them.
  VariableValue longName = [] { return std::optional<std::string>(std::string(300, 'h') + ":0"); };
  std::string many;
  for (int i = 0; i < 20; ++i) many += "$DISPLAY ";
  EXPECT_EQ(ExpandVariables(many, longName).size(), kCommandBufferSize - 1);
  EXPECT_EQ(ExpandVariables(std::string(5000, 'x'), pc1).size(), kCommandBufferSize - 1);
  EXPECT_EQ(ExpandVariables("ab$DISPLAY", pc1, 6), "abpc1");
}

TEST(CommandText, RequestAndReport) {
  EXPECT_EQ(ExecRequestBytes("u", nullptr, "cmd"), std::string("\0u\0\0cmd\0", 8));
  char request[8];
  EXPECT_EQ(WriteExecRequest("u", nullptr, "cmd", request, sizeof request), 8u);
  EXPECT_EQ(WriteExecRequest("u", nullptr, "cmd", request, 7), 0u) << "too small";
  EXPECT_EQ(CommandReport("h", "ls", "a\nb \t\n\n"), "Host h responded to command `ls' with:\n\na\nb");
  std::string full(kCommandAnswerSize, 'z');
  std::string r = CommandReport(std::string(200, 'h'), std::string(300, 'c'), full);
  EXPECT_EQ(r.size(), kCommandReportSize - 1) << "a long host and command with a full answer are cut";
  EXPECT_EQ(CommandReportLogForm("100%\n\nx\n\n\ny"), "100  \nx \n\ny");
  std::string secret = "Sekrit";
  WipeText(secret);
  EXPECT_TRUE(secret.empty());
}

}  // namespace
}  // namespace pcv::ui
