#include "platform/dos/environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/crt/io.h"
#include "platform/dos/program.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace pcv::dos;
using pcv::testing::PcFixture;

TEST(EnvironmentTest, ApplySetLine_FollowsCommandCom) {
  struct Case {
    const char* line;
    bool handled;
    const char* name;
    const char* value;  // nullptr: absent afterwards
  } cases[] = {
      {"SET TEMP=C:\\TEMP", true, "TEMP", "C:\\TEMP"},
      {"@set  path=C:\\WINDOWS", true, "PATH", "C:\\WINDOWS"},
      {"set PATH=C:\\NET;%PATH%", true, "PATH", "C:\\NET;C:\\WINDOWS"},
      {"SET PROMPT=$p$g", true, "PROMPT", "$p$g"},
      {"SET PCT=100%%", true, "PCT", "100%"},
      {"SET X=%UNSET%y", true, "X", "y"},
      {"SET NAME = value", true, "NAME", " value"},  // blanks after '=' are the value's
      {"SET TEMP=", true, "TEMP", nullptr},          // an empty SET removes
      {"PATH C:\\DOS;%PATH%", true, "PATH", "C:\\DOS;C:\\NET;C:\\WINDOWS"},
      {"path=c:\\one", true, "PATH", "C:\\ONE"},
      {"PATH ;", true, "PATH", nullptr},
      {"SETUP.EXE /Q", false, "SETUP.EXE /Q", nullptr},
      {"REM SET A=1", false, "A", nullptr},
      {"PATHFIND X", false, "PATHFIND", nullptr},
  };
  Environment env;
  for (auto& c : cases) {
    EXPECT_EQ(ApplySetLine(env, c.line), c.handled) << c.line;
    auto it = env.vars.find(c.name);
    if (c.value) {
      ASSERT_NE(it, env.vars.end()) << c.line;
      EXPECT_EQ(it->second, c.value) << c.line;
    } else {
      EXPECT_EQ(it, env.vars.end()) << c.line;
    }
  }
}

TEST(EnvironmentTest, BuildEnvironmentBlock_EmptyEnvironmentEndsInTwoNuls) {
  using namespace std::string_literals;
  EXPECT_EQ(BuildEnvironmentBlock(Environment{}), "\0\0"s);
  EXPECT_EQ(BuildEnvironmentBlock(Environment{}, "C:\\A.EXE"), "\0\0\x01\0C:\\A.EXE\0"s);
}

class EnvironmentPcTest : public PcFixture {
 protected:
  void configure(pcv::PcConfig& config) override {
    config.settings["env.EMPTY"] = "";
    config.settings["env.FINWT2"] = "30";
    auto c = root_ / "C";
    std::filesystem::create_directories(c);
    std::ofstream(c / "AUTOEXEC.BAT", std::ios::binary)
        << "@ECHO OFF\r\nSET PATH=C:\\WINDOWS\r\nset temp=C:\\TEMP\r\nSET PATH=C:\\NET;%PATH%\r\n"
           "SET FINWT2=%FINWT2%0\r\nC:\\NET\\LSL.COM\r\n";
  }
};

TEST_F(EnvironmentPcTest, MasterEnvironment_FromSettingsAndAutoexec) {
  auto& env = MasterEnvironment();
  EXPECT_EQ(env.vars.at("COMSPEC"), "C:\\COMMAND.COM");
  EXPECT_EQ(env.vars.at("PATH"), "C:\\NET;C:\\WINDOWS");
  EXPECT_EQ(env.vars.at("TEMP"), "C:\\TEMP");
  EXPECT_EQ(env.vars.at("FINWT2"), "300");
  EXPECT_EQ(env.vars.at("EMPTY"), "");
  std::string block = BuildEnvironmentBlock(env, "C:\\NET\\NBBWTCP.EXE");
  using namespace std::string_literals;
  EXPECT_EQ(block, "COMSPEC=C:\\COMMAND.COM\0EMPTY=\0FINWT2=300\0PATH=C:\\NET;C:\\WINDOWS\0"
                   "TEMP=C:\\TEMP\0\0\x01\0C:\\NET\\NBBWTCP.EXE\0"s);
}

TEST_F(EnvironmentPcTest, BootPhase_RemakesTheEnvironmentOnce) {
  pcv::dos::RunBootPhase();
  pcv::dos::RunBootPhase();  // a reboot
  EXPECT_EQ(MasterEnvironment().vars.at("PATH"), "C:\\NET;C:\\WINDOWS");
  EXPECT_EQ(MasterEnvironment().vars.at("FINWT2"), "300");
}

TEST_F(EnvironmentPcTest, Getenv_TellsEmptyFromAbsentPerTask) {
  std::string seenA, seenB;
  spawn("A", [&] {
    pcv::dos::SetEnv("ONLYA", "1");
    win16::Yield();
    const char* e = pcv::crt::getenv("empty");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, "");
    EXPECT_EQ(pcv::crt::getenv("ABSENT"), nullptr);
    EXPECT_STREQ(pcv::crt::getenv("ONLYA"), "1");
    // The block is real memory: NUL-separated strings, a NUL at the end.
    auto* block = static_cast<const char*>(win16::HostPtrOf(win16::GetDOSEnvironment()));
    ASSERT_NE(block, nullptr);
    std::string names;
    for (const char* p = block; *p; p += std::strlen(p) + 1) names += std::string(p, std::strchr(p, '=')) + " ";
    seenA = names;
  });
  spawn("B", [&] {
    win16::Yield();
    EXPECT_EQ(pcv::crt::getenv("ONLYA"), nullptr);
    seenB = pcv::crt::getenv("temp");
  });
  run();
  EXPECT_EQ(seenA, "COMSPEC EMPTY FINWT2 PATH TEMP ONLYA ");
  EXPECT_EQ(seenB, "C:\\TEMP");
}

}  // namespace
