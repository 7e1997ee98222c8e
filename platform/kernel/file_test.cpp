#include "platform/kernel/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/drives.h"
#include "platform/dos/environment.h"
#include "platform/dos/errors.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;

int FinderMain(HINSTANCE, HINSTANCE, LPSTR, int);
const pcv::ModuleDef kFinder{.name = "FINDER",
                             .fileName = "FINDER.EXE",
                             .kind = pcv::ModuleKind::Program,
                             .winMain = FinderMain};
pcv::ModuleRegistration regFinder(kFinder);
std::string g_found;
int FinderMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  OFSTRUCT of{};
  HFILE h = OpenFile("hosts", &of, OF_READ);
  g_found = h == HFILE_ERROR ? "error " + std::to_string(of.nErrCode) : of.szPathName;
  if (h != HFILE_ERROR) _lclose(h);
  return 0;
}

using FileTest = PcFixture;

TEST_F(FileTest, OpenFile_SearchesInWindowsOrder) {
  installModule(kFinder, "C:\\PCVOSTA");
  pcv::dos::MasterEnvironment().set("PATH", "C:\\BIN;D:\\");
  struct Step {
    const char* add;  // a "hosts" file added before the run
    const char* found;
  } steps[] = {
      {nullptr, "error 2"},
      {"D:\\HOSTS", "D:\\HOSTS"},  // PATH
      {"C:\\BIN\\HOSTS", "C:\\BIN\\HOSTS"},
      {"C:\\PCVOSTA\\HOSTS", "C:\\PCVOSTA\\HOSTS"},  // the task's program directory
      {"C:\\WINDOWS\\SYSTEM\\hosts", "C:\\WINDOWS\\SYSTEM\\HOSTS"},
      {"C:\\WINDOWS\\Hosts", "C:\\WINDOWS\\HOSTS"},
      {"C:\\HOSTS", "C:\\HOSTS"},  // the current directory
  };
  for (auto& s : steps) {
    if (s.add) writeFile(s.add, "127.0.0.1 localhost\n");
    g_found.clear();
    spawn("run", [] { EXPECT_GT(WinExec("C:\\PCVOSTA\\FINDER.EXE", 1), 32); });
    run();
    EXPECT_EQ(g_found, s.found) << (s.add ? s.add : "none");
  }
}

TEST_F(FileTest, OpenFile_ExistDeleteParseCreateReopen) {
  writeFile("C:\\WINDOWS\\SYSTEM\\WFWSETUP.DLL", "x");
  OFSTRUCT of{};
  std::memset(&of, 0xCC, sizeof of);
  HFILE h = OpenFile("C:\\WINDOWS\\system\\wfwsetup.dll", &of, OF_EXIST);
  EXPECT_NE(h, HFILE_ERROR);
  EXPECT_EQ(of.cBytes, sizeof(OFSTRUCT));
  EXPECT_EQ(of.nErrCode, 0);
  EXPECT_EQ(of.fFixedDisk, 1);
  EXPECT_STREQ(of.szPathName, "C:\\WINDOWS\\SYSTEM\\WFWSETUP.DLL");
  // OF_EXIST closed the file again: the handle is free.
  EXPECT_EQ(_lclose(h), HFILE_ERROR);

  EXPECT_EQ(OpenFile("C:\\NOPE.DLL", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, pcv::dos::kErrFileNotFound);
  EXPECT_EQ(OpenFile("C:\\NODIR\\NOPE.DLL", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, pcv::dos::kErrPathNotFound);

  struct ParseCase {
    const char* in;
    const char* full;  // nullptr: refused
  } parses[] = {
      {"c:\\pcvosta", "C:\\PCVOSTA"},
      {"C:\\Program.Files\\x", "C:\\PROGRAM.FIL\\X"},
      {"C:\\installdirectory", "C:\\INSTALLD"},
      {"C:\\BAD|NAME", nullptr},
      {"C:\\A.B.C", nullptr},
      {"Q:\\X", nullptr},
      {"relative\\name.txt", "C:\\RELATIVE\\NAME.TXT"},
  };
  for (auto& p : parses) {
    OFSTRUCT po{};
    HFILE r = OpenFile(p.in, &po, OF_PARSE);
    if (p.full) {
      EXPECT_EQ(r, 0) << p.in;
      EXPECT_STREQ(po.szPathName, p.full) << p.in;
    } else {
      EXPECT_EQ(r, HFILE_ERROR) << p.in;
      EXPECT_NE(po.nErrCode, 0) << p.in;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(hostPath("C:\\PCVOSTA")));  // parsing makes nothing

  h = OpenFile("C:\\LOG.TXT", &of, OF_CREATE | OF_READWRITE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "first\r\n", 7), 7);
  EXPECT_EQ(_lclose(h), 0);
  h = OpenFile(nullptr, &of, OF_REOPEN | OF_READWRITE);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_llseek(h, 0, 2), 7);
  EXPECT_EQ(_lwrite(h, "second\r\n", 8), 8);
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(readFile("C:\\LOG.TXT"), "first\r\nsecond\r\n");

  EXPECT_EQ(OpenFile("C:\\LOG.TXT", &of, OF_DELETE), 1);
  EXPECT_FALSE(std::filesystem::exists(hostPath("C:\\LOG.TXT")));
  EXPECT_EQ(OpenFile("C:\\LOG.TXT", &of, OF_DELETE), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, pcv::dos::kErrFileNotFound);
}

TEST_F(FileTest, LowLevelCalls_ReadWriteSeekTruncate) {
  HFILE h = _lcreat("C:\\DATA.BIN", 0);
  ASSERT_NE(h, HFILE_ERROR);
  EXPECT_EQ(_lwrite(h, "0123456789", 10), 10);
  EXPECT_EQ(_llseek(h, -4, 1), 6);
  EXPECT_EQ(_lwrite(h, "", 0), 0);  // cuts the file at 6
  EXPECT_EQ(_llseek(h, 0, 2), 6);
  EXPECT_EQ(_llseek(h, -1, 0), -1);
  EXPECT_EQ(_lclose(h), 0);

  h = _lopen("C:\\data.bin", READ);
  ASSERT_NE(h, HFILE_ERROR);
  char buf[16] = {};
  EXPECT_EQ(_lread(h, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "012345");
  EXPECT_EQ(_lread(h, buf, sizeof buf), 0);
  EXPECT_EQ(_lwrite(h, "x", 1), static_cast<UINT>(HFILE_ERROR));  // opened for reading
  EXPECT_EQ(_lclose(h), 0);
  EXPECT_EQ(_lread(h, buf, 1), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(_lopen("C:\\NONE.BIN", READ), HFILE_ERROR);
}

TEST_F(FileTest, SetHandleCount_EnlargesTheTable) {
  writeFile("C:\\F.TXT", "f");
  spawn("many", [] {
    EXPECT_EQ(SetHandleCount(40), 40);
    EXPECT_EQ(SetHandleCount(1000), 255);
    int opened = 0;
    while (_lopen("C:\\F.TXT", READ) != HFILE_ERROR) ++opened;
    EXPECT_EQ(opened, 250);
    EXPECT_EQ(SetHandleCount(20), 255);  // its top handles are open
  });
  run();
}

TEST_F(FileTest, GetTempFileName_NamesAndMakesTheFile) {
  std::filesystem::create_directories(hostPath("C:\\TEMP"));
  pcv::dos::MasterEnvironment().set("TEMP", "C:\\TEMP");
  EXPECT_EQ(GetTempDrive(0), 'C');
  char name[144];
  EXPECT_EQ(GetTempFileName(0, "wri", 0x1A, name), 0x1A);
  EXPECT_STREQ(name, "C:\\TEMP\\~WRI001A.TMP");
  EXPECT_FALSE(std::filesystem::exists(hostPath(name)));  // a given number makes no file

  int n = GetTempFileName(0, "grd", 0, name);
  ASSERT_NE(n, 0);
  EXPECT_TRUE(std::filesystem::exists(hostPath(name))) << name;
  int m = GetTempFileName(0, "grd", 0, name);
  EXPECT_NE(m, n);  // the first name is taken now

  // TF_FORCEDRIVE: the drive's current directory.
  EXPECT_EQ(GetTempFileName(0x80 | 'C', "x", 0x2B, name), 0x2B);
  EXPECT_STREQ(name, "C:\\~X002B.TMP");
  // No TEMP: the root of the temporary drive.
  pcv::dos::MasterEnvironment().unset("TEMP");
  EXPECT_EQ(GetTempFileName(0, "abcd", 1, name), 1);
  EXPECT_STREQ(name, "C:\\~ABC0001.TMP");
}

}  // namespace
