#include "platform/pc/pc_session.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/kernel/module.h"
#include "platform/pc/pc_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace win16;

std::vector<std::string> g_started;
int HelloMain(HINSTANCE, HINSTANCE, LPSTR cmd, int) {
  g_started.push_back(std::string("HELLO ") + cmd);
  return cmd[0] ? std::atoi(cmd) : 0;
}
const pcv::ModuleDef kHello{.name = "HELLO",
                            .fileName = "HELLO.EXE",
                            .kind = pcv::ModuleKind::Program,
                            .winMain = HelloMain};
pcv::ModuleRegistration regHello(kHello);

class PcSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "pcvsession-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    std::string error;
    ASSERT_TRUE(pcv::CreatePcFolder(dir_ / "pc", {}, &error)) << error;
    std::ofstream(dir_ / "pc" / "C" / "VOSTA" / "HELLO.EXE") << pcv::ModuleStubText(kHello);
    auto config = pcv::LoadPcFolder(dir_ / "pc", &error);
    ASSERT_TRUE(config) << error;
    config_ = *config;
    config_.virtualTime = true;
    g_started.clear();
  }
  void TearDown() override { fs::remove_all(dir_); }
  void setRunLine(const std::string& run) {
    std::ofstream(dir_ / "pc" / "C" / "WINDOWS" / "WIN.INI")
        << "[windows]\r\nload=\r\nrun=" << run << "\r\n";
  }
  fs::path dir_;
  pcv::PcConfig config_;
};

TEST_F(PcSessionTest, Boot_RunsWinIniProgramsFoundOnThePath) {
  setRunLine("hello");
  EXPECT_EQ(pcv::BootPc(config_, {}, true), 0);
  EXPECT_EQ(g_started, (std::vector<std::string>{"HELLO "}));
}

TEST_F(PcSessionTest, Run_GivesTheProgramsExitCodeOrAStartError) {
  setRunLine("");
  EXPECT_EQ(pcv::BootPc(config_, {"HELLO 3"}, false), 3);
  EXPECT_EQ(pcv::BootPc(config_, {"NOSUCH"}, false), 2);
  // A corrupt stub is refused without running anything.
  std::ofstream(dir_ / "pc" / "C" / "VOSTA" / "BROKEN.EXE") << "garbage";
  g_started.clear();
  EXPECT_EQ(pcv::BootPc(config_, {"BROKEN"}, false), 2);
  EXPECT_TRUE(g_started.empty());
}

}  // namespace
