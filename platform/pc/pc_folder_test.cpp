#include "platform/pc/pc_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

class PcFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "pcvfolder-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    base_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(base_ / "ro", fs::perms::owner_all, ec);
    fs::remove_all(base_, ec);
  }
  fs::path base_;
};

TEST_F(PcFolderTest, Create_MakesDrivesWindowsFilesAndProduct) {
  fs::create_directories(base_ / "dist");
  std::ofstream(base_ / "dist" / "vsui.exe") << "PCVOSTA-MODULE VSUI\n";
  pcv::CreateOptions options;
  options.distDir = base_ / "dist";
  std::string error;
  ASSERT_TRUE(pcv::CreatePcFolder(base_ / "pc", options, &error)) << error;
  EXPECT_TRUE(fs::exists(base_ / "pc" / "C" / "WINDOWS" / "WIN.INI"));
  EXPECT_TRUE(fs::exists(base_ / "pc" / "C" / "WINDOWS" / "SYSTEM.INI"));
  EXPECT_TRUE(fs::exists(base_ / "pc" / "C" / "WINDOWS" / "VOSTA.INI"));
  EXPECT_TRUE(fs::exists(base_ / "pc" / "C" / "VOSTA" / "VSUI.EXE"));
  // The platform's loadable DLLs sit in the system directory; boot modules
  // such as KERNEL need no file.
  std::ifstream toolhelp(base_ / "pc" / "C" / "WINDOWS" / "SYSTEM" / "TOOLHELP.DLL");
  std::string stub;
  std::getline(toolhelp, stub);
  EXPECT_EQ(stub, "PCVOSTA-MODULE TOOLHELP");
  EXPECT_FALSE(fs::exists(base_ / "pc" / "C" / "WINDOWS" / "SYSTEM" / "KRNL386.EXE"));
  auto config = pcv::LoadPcFolder(base_ / "pc", &error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->linearSize, 32u * 1024 * 1024);
  // The settings are there, commented, but for the X server's drawing engine.
  EXPECT_EQ(config->settings.size(), 1u);
  EXPECT_EQ(config->settings["xktr.xvfb"], "auto");
}

std::string Text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(PcFolderTest, Create_WritesTheProductSettingsAsTheInstallerWould) {
  std::string error;
  ASSERT_TRUE(pcv::CreatePcFolder(base_ / "pc", {}, &error)) << error;
  std::string ini = Text(base_ / "pc" / "C" / "WINDOWS" / "VOSTA.INI");
  EXPECT_NE(ini.find("unit-installation-directory='C:\\VOSTA'\r\n"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("config-configuration-directory"), std::string::npos) << "the default <install>\\configs";
  std::string zeb = Text(base_ / "pc" / "C" / "VOSTA" / "CONFIGS" / "KTR_STD.ZEB");
  EXPECT_NE(zeb.find("unit-files-directory-local='C:\\VOSTA\\USER\\'\r\n"), std::string::npos) << zeb;
  EXPECT_NE(zeb.find("xserver-initial-x-resources='#include \"C:\\VOSTA\\USER\\xdefault\"'\r\n"),
            std::string::npos)
      << zeb;
  EXPECT_TRUE(fs::exists(base_ / "pc" / "C" / "VOSTA" / "USER" / "XDEFAULT"));
  // Every setting the PC reads is named in pc.ini, commented.
  std::string pcIni = Text(base_ / "pc" / "pc.ini");
  for (const char* key : {"; COM1=", "; display.size=", "; display.dpi=", "; xktr.host-display=",
                          "; xktr.display=", "; xktr.xvfb-screen=", "\nxktr.xvfb=auto\n", "; D="}) {
    EXPECT_NE(pcIni.find(key), std::string::npos) << key;
  }
}

TEST_F(PcFolderTest, Create_RefusesAndTouchesNothing) {
  std::string error;
  pcv::CreateOptions options;
  // A folder that already holds something.
  fs::create_directories(base_ / "full");
  std::ofstream(base_ / "full" / "keep.txt") << "x";
  EXPECT_FALSE(pcv::CreatePcFolder(base_ / "full", options, &error));
  EXPECT_NE(error.find("not empty"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(base_ / "full"), fs::directory_iterator()), 1);
  // A read-only folder.
  fs::create_directories(base_ / "ro");
  fs::permissions(base_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(pcv::CreatePcFolder(base_ / "ro", options, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  // A distribution folder that is not there: nothing is left behind.
  options.distDir = base_ / "nodist";
  EXPECT_FALSE(pcv::CreatePcFolder(base_ / "new", options, &error));
  EXPECT_FALSE(fs::exists(base_ / "new"));
}

TEST_F(PcFolderTest, Load_MissingOrForeignFolderIsAClearError) {
  std::string error;
  EXPECT_FALSE(pcv::LoadPcFolder(base_ / "nothere", &error));
  EXPECT_NE(error.find("no PC folder"), std::string::npos);
  EXPECT_FALSE(pcv::LoadPcFolder(base_, &error));
  EXPECT_NE(error.find("holds no PC"), std::string::npos);
}

}  // namespace
