#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/crt/io.h"
#include "platform/crt/stdio.h"
#include "platform/dos/environment.h"
#include "testsupport/pc_fixture.h"

namespace {

namespace crt = pcv::crt;
using pcv::testing::PcFixture;

using CrtTest = PcFixture;

TEST_F(CrtTest, TextMode_TranslatesCrLfBothWays) {
  crt::FILE* f = crt::fopen("C:\\XRES.TMP", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(crt::fputs("line one\n", f), 0);
  EXPECT_EQ(crt::fprintf(f, "%s %d\n", "line", 2), 7);
  EXPECT_EQ(crt::fwrite("a\nb", 1, 3, f), 3u);
  EXPECT_EQ(crt::fclose(f), 0);
  EXPECT_EQ(readFile("C:\\XRES.TMP"), "line one\r\nline 2\r\na\r\nb");

  f = crt::fopen("C:\\XRES.TMP", "a");
  crt::fputs("c\n", f);
  crt::fclose(f);
  EXPECT_EQ(readFile("C:\\XRES.TMP"), "line one\r\nline 2\r\na\r\nbc\r\n");

  // Reading: CR LF is LF, a lone CR stays, Ctrl-Z ends the text.
  writeFile("C:\\IN.TXT", "one\r\ntwo\rthree\r\n\x1A" "after\r\n");
  f = crt::fopen("c:\\in.txt", "r");
  ASSERT_NE(f, nullptr);
  char buf[64];
  ASSERT_NE(crt::fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "one\n");
  ASSERT_NE(crt::fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "two\rthree\n");
  EXPECT_EQ(crt::fgets(buf, sizeof buf, f), nullptr) << buf;
  EXPECT_TRUE(crt::feof(f));
  crt::fclose(f);

  f = crt::fopen("C:\\IN.TXT", "rb");
  EXPECT_EQ(crt::fread(buf, 1, sizeof buf, f), 24u);  // binary: every byte
  crt::fclose(f);

  // A line longer than the buffer comes in pieces.
  f = crt::fopen("C:\\IN.TXT", "rt");
  ASSERT_NE(crt::fgets(buf, 3, f), nullptr);
  EXPECT_STREQ(buf, "on");
  EXPECT_EQ(crt::ftell(f), 2);
  crt::fclose(f);
}

TEST_F(CrtTest, LowLevelTextMode_CrLfAcrossReadsAndCtrlZ) {
  writeFile("C:\\T.TXT", "ab\r\ncd\r\n\x1Azz");
  int fd = crt::open("C:\\T.TXT", crt::kO_RDONLY);
  ASSERT_GE(fd, 0);
  std::string got;
  char c;
  for (int n; (n = crt::read(fd, &c, 1)) > 0;) got.push_back(c);  // CR at each read's end
  EXPECT_EQ(got, "ab\ncd\n");
  EXPECT_EQ(crt::eof(fd), 1);
  EXPECT_EQ(crt::tell(fd), 8);  // stopped at the Ctrl-Z
  crt::close(fd);

  fd = crt::open("C:\\T.TXT", crt::kO_RDONLY | crt::kO_BINARY);
  char buf[32];
  EXPECT_EQ(crt::read(fd, buf, sizeof buf), 11);
  crt::close(fd);

  fd = crt::open("C:\\W.TXT", crt::kO_WRONLY | crt::kO_CREAT | crt::kO_TEXT);
  EXPECT_EQ(crt::write(fd, "x\ny\n", 4), 4);
  crt::close(fd);
  EXPECT_EQ(readFile("C:\\W.TXT"), "x\r\ny\r\n");
}

TEST_F(CrtTest, Open_TakesDosFlagsAndSetsDosErrno) {
  writeFile("C:\\EXISTS.DAT", "old");
  writeFile("C:\\RO.DAT", "ro");
  ASSERT_EQ(crt::chmod("C:\\RO.DAT", crt::kS_IREAD), 0);
  struct Case {
    const char* path;
    int flags;
    int errnoValue;  // 0: opens
  } cases[] = {
      {"C:\\EXISTS.DAT", 0x8000, 0},            // O_BINARY read
      {"C:\\NEW1.DAT", 0x8302, 0},              // O_BINARY|O_TRUNC|O_CREAT|O_RDWR
      {"C:\\EXISTS.DAT", 0x8502, 17},           // ...|O_EXCL: EEXIST
      {"C:\\NEW2.DAT", 0x8502, 0},
      {"C:\\MISSING.DAT", 0x8000, 2},           // ENOENT
      {"C:\\NODIR\\X.DAT", 0x8302, 2},
      {"C:\\RO.DAT", 0x8302, 13},               // EACCES
      {"C:\\RO.DAT", 0x8001, 13},
      {"C:\\WINDOWS", 0x8000, 13},
      {"C:\\EXISTS.DAT", 0x0003, 22},           // EINVAL
  };
  for (auto& c : cases) {
    crt::Errno() = 0;
    int fd = crt::open(c.path, c.flags, 0x180);
    if (c.errnoValue == 0) {
      EXPECT_GE(fd, 0) << c.path << " " << std::hex << c.flags;
      crt::close(fd);
    } else {
      EXPECT_EQ(fd, -1) << c.path;
      EXPECT_EQ(crt::Errno(), c.errnoValue) << c.path << " " << std::hex << c.flags;
    }
  }
  EXPECT_EQ(readFile("C:\\EXISTS.DAT"), "old");

  // Twenty handles, five of them standard: EMFILE (24) after fifteen.
  int opened = 0;
  for (int fd; (fd = crt::open("C:\\EXISTS.DAT", crt::kO_RDONLY)) >= 0;) ++opened;
  EXPECT_EQ(opened, 15);
  EXPECT_EQ(crt::Errno(), crt::kEMFILE);
}

TEST_F(CrtTest, Write_ReportsDiskFull) {
  pc().config().settings["drive.C.free"] = "10";
  int fd = crt::open("C:\\BIG.DAT", crt::kO_WRONLY | crt::kO_CREAT | crt::kO_BINARY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(crt::write(fd, "0123456", 7), 7);
  crt::Errno() = 0;
  EXPECT_EQ(crt::write(fd, "0123456", 7), 3);
  EXPECT_EQ(crt::Errno(), crt::kENOSPC);
  EXPECT_EQ(crt::write(fd, "0", 1), -1);
  EXPECT_EQ(crt::Errno(), crt::kENOSPC);
  crt::close(fd);

  pc().config().settings["drive.C.free"] = "3";
  crt::FILE* f = crt::fopen("C:\\TEXT.TXT", "w");
  EXPECT_EQ(crt::fputs("ab\n", f), crt::kEOF);  // "ab\r\n" needs 4
  EXPECT_TRUE(crt::ferror(f));
  crt::fclose(f);
}

TEST_F(CrtTest, FilesAndDirectories_RemoveRenameAccessStatFind) {
  writeFile("C:\\USER\\XDEFAULT", "x");
  writeFile("C:\\USER\\A.XSC", "first line\r\n");
  ASSERT_EQ(crt::mkdir("C:\\USER\\SUB"), 0);
  EXPECT_EQ(crt::mkdir("C:\\USER\\SUB"), -1);
  EXPECT_EQ(crt::Errno(), crt::kEACCES);

  EXPECT_EQ(crt::access("C:\\USER\\xdefault.", 0), 0);
  EXPECT_EQ(crt::access("C:\\USER\\NONE", 0), -1);
  EXPECT_EQ(crt::Errno(), crt::kENOENT);
  crt::chmod("C:\\USER\\A.XSC", crt::kS_IREAD);
  EXPECT_EQ(crt::access("C:\\USER\\A.XSC", 2), -1);
  EXPECT_EQ(crt::Errno(), crt::kEACCES);
  EXPECT_EQ(crt::access("C:\\USER\\A.XSC", 4), 0);
  crt::chmod("C:\\USER\\A.XSC", crt::kS_IREAD | crt::kS_IWRITE);

  crt::Stat st{};
  ASSERT_EQ(crt::stat("C:\\USER\\A.XSC", &st), 0);
  EXPECT_EQ(st.size, 12);
  EXPECT_EQ(st.mode & crt::kS_IFMT, crt::kS_IFREG);
  EXPECT_EQ(st.dev, 2);
  ASSERT_EQ(crt::stat("C:\\USER", &st), 0);
  EXPECT_EQ(st.mode & crt::kS_IFMT, crt::kS_IFDIR);
  ASSERT_EQ(crt::stat("NUL", &st), 0);
  EXPECT_EQ(st.mode & crt::kS_IFMT, crt::kS_IFCHR);

  crt::find_t ft{};
  std::string names;
  for (unsigned r = crt::_dos_findfirst("C:\\USER\\*.*", crt::kA_SUBDIR, &ft); r == 0;
       r = crt::_dos_findnext(&ft)) {
    names += std::string(ft.name) + (ft.attrib & crt::kA_SUBDIR ? "/ " : " ");
  }
  EXPECT_EQ(names, "./ ../ A.XSC SUB/ XDEFAULT ");
  EXPECT_EQ(crt::findfirst("C:\\USER\\*.DOC", &ft, 0), -1);
  EXPECT_EQ(crt::Errno(), crt::kENOENT);

  ASSERT_EQ(crt::rename("C:\\USER\\A.XSC", "C:\\USER\\B.XSC"), 0);
  EXPECT_EQ(crt::rename("C:\\USER\\B.XSC", "C:\\USER\\XDEFAULT"), -1);
  EXPECT_EQ(crt::Errno(), crt::kEACCES);
  EXPECT_EQ(crt::remove("C:\\USER\\B.XSC"), 0);
  EXPECT_EQ(crt::remove("C:\\USER\\B.XSC"), -1);
  EXPECT_EQ(crt::Errno(), crt::kENOENT);

  char cwd[80];
  ASSERT_EQ(crt::chdir("C:\\USER\\SUB"), 0);
  EXPECT_STREQ(crt::getcwd(cwd, sizeof cwd), "C:\\USER\\SUB");
  EXPECT_EQ(crt::getcwd(cwd, 5), nullptr);
  EXPECT_EQ(crt::rmdir("."), -1);  // the current directory
  EXPECT_EQ(crt::_getdrive(), 3);
  EXPECT_EQ(crt::_chdrive(17), -1);
  ASSERT_EQ(crt::chdir(".."), 0);
  EXPECT_EQ(crt::rmdir("SUB"), 0);
}

TEST_F(CrtTest, Tmpnam_NamesAFreeFileInTmp) {
  std::filesystem::create_directories(hostPath("C:\\TEMP"));
  pcv::dos::MasterEnvironment().set("TMP", "C:\\TEMP");
  char a[144];
  ASSERT_NE(crt::tmpnam(a), nullptr);
  EXPECT_EQ(std::string(a).rfind("C:\\TEMP\\", 0), 0u) << a;
  crt::FILE* f = crt::fopen(a, "w");
  ASSERT_NE(f, nullptr);
  crt::fclose(f);
  char* b = crt::tmpnam(nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_STRNE(a, b);
}

}  // namespace
