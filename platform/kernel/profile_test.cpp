#include "platform/kernel/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;

const char* const kIni =
    "; the product's settings\r\n"
    "[NVRAM]\r\n"
    "unit-installation-directory='C:\\PCVOSTA'\r\n"
    "  Display-Name   =   \"My PC\"   \r\n"
    "half-quoted=\"open\r\n"
    "mixed='a\"\r\n"
    "inner=a \"b\" c\r\n"
    "twice=\"\"x\"\"\r\n"
    ";commented=1\r\n"
    "empty=\r\n"
    "count=42\r\n"
    "count=99\r\n"
    "lead=12abc\r\n"
    "neg=-5\r\n"
    "word=abc\r\n"
    "big=70000\r\n"
    "spaced = 7\r\n"
    "quoted='15'\r\n"
    "no equals sign\r\n"
    "\r\n"
    "[ Other ]\r\n"
    "k=v\n"
    "[nvram]\r\n"
    "late=not seen\r\n";

class ProfileTest : public PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    writeFile("C:\\WINDOWS\\VOSTA.INI", kIni);
  }
  std::string get(const char* section, const char* key, const char* def = "(default)",
                  int size = 256, const char* file = "vosta.ini") {
    char buf[512];
    std::memset(buf, 0x7E, sizeof buf);
    int n = GetPrivateProfileString(section, key, def, buf, size, file);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
    return buf;
  }
};

TEST_F(ProfileTest, GetPrivateProfileString_Values) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"NVRAM", "unit-installation-directory", "C:\\PCVOSTA"},  // one pair of quotes goes
      {"nvram", "DISPLAY-NAME", "My PC"},                      // case-blind, blanks around '='
      {"NVRAM", "half-quoted", "\"open"},
      {"NVRAM", "mixed", "'a\""},
      {"NVRAM", "inner", "a \"b\" c"},
      {"NVRAM", "twice", "\"x\""},  // only one pair
      {"NVRAM", ";commented", "(default)"},
      {"NVRAM", "commented", "(default)"},
      {"NVRAM", "empty", ""},
      {"NVRAM", "count", "42"},  // the first of two
      {"NVRAM", "no equals sign", "(default)"},
      {"NVRAM", "late", "(default)"},  // a second section of that name is not read
      {"Other", "k", "v"},             // blanks inside the brackets, a bare LF
      {"Missing", "k", "(default)"},
  };
  for (auto& c : cases) EXPECT_EQ(get(c.section, c.key), c.value) << c.section << "/" << c.key;
  EXPECT_EQ(get("NVRAM", "nokey", "trailing blanks   "), "trailing blanks");
  EXPECT_EQ(get("NVRAM", "nokey", nullptr), "");
  EXPECT_EQ(get("NVRAM", "count", "", 256, "C:\\WINDOWS\\VOSTA.INI"), "42");
  EXPECT_EQ(get("NVRAM", "count", "none", 256, "C:\\NOWHERE\\VOSTA.INI"), "none");
}

TEST_F(ProfileTest, GetPrivateProfileString_Truncation) {
  struct Case {
    const char* key;
    int size;
    const char* out;
  } cases[] = {
      {"display-name", 6, "My PC"},  // fits exactly: size - 1 characters
      {"display-name", 4, "My "},
      {"display-name", 1, ""},
      {"nokey", 3, "(d"},  // the default is cut the same way
  };
  for (auto& c : cases) {
    char buf[32];
    std::memset(buf, 0x7E, sizeof buf);
    int n = GetPrivateProfileString("NVRAM", c.key, "(default)", buf, c.size, "vosta.ini");
    EXPECT_STREQ(buf, c.out) << c.key << " " << c.size;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.out)));
    EXPECT_EQ(buf[c.size], 0x7E) << "wrote past the buffer";
  }
  char buf[4];
  EXPECT_EQ(GetPrivateProfileString("NVRAM", "count", "", buf, 0, "vosta.ini"), 0);
}

TEST_F(ProfileTest, GetPrivateProfileString_EnumeratesKeys) {
  writeFile("C:\\WINDOWS\\PROGMAN.INI", "[Groups]\r\nGroup1=A.GRP\r\n group2 = B.GRP\r\n;x=y\r\n[Settings]\r\nk=1\r\n");
  struct Case {
    int size;
    int result;
    std::string out;  // with its NULs
  } cases[] = {
      {64, 14, std::string("Group1\0group2\0\0", 15)},
      {15, 14, std::string("Group1\0group2\0\0", 15)},  // just fits
      {14, 12, std::string("Group1\0group\0\0", 14)},   // size - 2, two NULs end it
      {9, 7, std::string("Group1\0\0\0", 9)},
      {3, 1, std::string("G\0\0", 3)},
      {2, 0, std::string("\0\0", 2)},
  };
  for (auto& c : cases) {
    char buf[80];
    std::memset(buf, 0x7E, sizeof buf);
    int n = GetPrivateProfileString("groups", nullptr, "", buf, c.size, "progman.ini");
    EXPECT_EQ(n, c.result) << c.size;
    EXPECT_EQ(std::string(buf, c.out.size()), c.out) << c.size;
    EXPECT_EQ(buf[c.size], 0x7E) << c.size;
  }
  char buf[16];
  std::memset(buf, 0x7E, sizeof buf);
  EXPECT_EQ(GetPrivateProfileString("NoSuchSection", nullptr, "", buf, sizeof buf, "progman.ini"), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(buf[1], 0);
}

TEST_F(ProfileTest, GetPrivateProfileInt_Parsing) {
  struct Case {
    const char* key;
    UINT value;
  } cases[] = {
      {"count", 42}, {"lead", 12},   {"neg", 0},    {"word", 0},       {"empty", 0},
      {"spaced", 7}, {"quoted", 15}, {"nokey", 5u}, {"big", 70000 & 0xFFFF},
  };
  for (auto& c : cases) EXPECT_EQ(GetPrivateProfileInt("NVRAM", c.key, 5, "vosta.ini"), c.value) << c.key;
  EXPECT_EQ(GetPrivateProfileInt("NVRAM", "nokey", -1, "vosta.ini"), 0xFFFF);
}

TEST_F(ProfileTest, WritePrivateProfileString_ChangesInPlace) {
  ASSERT_TRUE(WritePrivateProfileString("nvram", "COUNT", "7", "vosta.ini"));
  EXPECT_EQ(get("NVRAM", "count"), "7");
  ASSERT_TRUE(WritePrivateProfileString("NVRAM", "new-key", "'quoted'", "vosta.ini"));
  EXPECT_EQ(get("NVRAM", "new-key"), "quoted");
  ASSERT_TRUE(WritePrivateProfileString("Fresh", "a", "1", "vosta.ini"));
  ASSERT_TRUE(WritePrivateProfileString("NVRAM", "empty", nullptr, "vosta.ini"));  // delete a key
  ASSERT_TRUE(WritePrivateProfileString("Other", nullptr, nullptr, "vosta.ini"));  // a section
  ASSERT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "vosta.ini"));  // flush
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", "vosta.ini"));

  std::string text = readFile("C:\\WINDOWS\\VOSTA.INI");
  // The comment, the other lines and their spelling stay; the changed key
  // keeps its own spelling; a new key comes after the section's last line.
  EXPECT_NE(text.find("; the product's settings\r\n[NVRAM]\r\n"), std::string::npos);
  EXPECT_NE(text.find("count=7\r\ncount=99\r\n"), std::string::npos);
  EXPECT_NE(text.find("no equals sign\r\nnew-key='quoted'\r\n\r\n"), std::string::npos);
  EXPECT_EQ(text.find("empty="), std::string::npos);
  EXPECT_EQ(text.find("[ Other ]"), std::string::npos);
  EXPECT_EQ(text.find("k=v"), std::string::npos);
  EXPECT_NE(text.find("late=not seen\r\n\r\n[Fresh]\r\na=1\r\n"), std::string::npos);
  EXPECT_EQ(get("Other", "k"), "(default)");
}

TEST_F(ProfileTest, WritePrivateProfileString_CreatesTheFileAndRespectsTheDrive) {
  ASSERT_TRUE(WritePrivateProfileString("ZEBtrace", "level", "3", "zebtrace.ini"));
  EXPECT_EQ(readFile("C:\\WINDOWS\\ZEBTRACE.INI"), "[ZEBtrace]\r\nlevel=3\r\n");
  EXPECT_EQ(GetPrivateProfileInt("zebtrace", "LEVEL", 0, "ZEBTRACE.INI"), 3u);
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", "C:\\NODIR\\X.INI"));

  writeFile("D:\\SITEDATA.INI", "[site]\r\nname=one\r\n");
  pc().config().settings["drive.D.readonly"] = "1";
  EXPECT_FALSE(WritePrivateProfileString("site", "name", "two", "D:\\SITEDATA.INI"));
  EXPECT_EQ(readFile("D:\\SITEDATA.INI"), "[site]\r\nname=one\r\n");
  pc().config().settings.erase("drive.D.readonly");
  // A full disk refuses the change and keeps the old file.
  pc().config().settings["drive.D.free"] = "4";
  EXPECT_FALSE(WritePrivateProfileString("site", "longer", "a much longer value", "D:\\SITEDATA.INI"));
  EXPECT_EQ(readFile("D:\\SITEDATA.INI"), "[site]\r\nname=one\r\n");
}

TEST_F(ProfileTest, ProfileCalls_UseWinIni) {
  writeFile("C:\\WINDOWS\\WIN.INI", "[windows]\r\ndevice=PDF Printer,PDFDRV,LPT1:\r\nrun=\r\n");
  char buf[64];
  EXPECT_EQ(GetProfileString("Windows", "Device", "", buf, sizeof buf), 24);
  EXPECT_STREQ(buf, "PDF Printer,PDFDRV,LPT1:");
  ASSERT_TRUE(WriteProfileString("windows", "run", "FINSETUP.EXE"));
  EXPECT_EQ(GetProfileString("windows", "run", "", buf, sizeof buf), 12);
  EXPECT_EQ(GetProfileInt("windows", "missing", 9), 9u);
  EXPECT_NE(readFile("C:\\WINDOWS\\WIN.INI").find("run=FINSETUP.EXE\r\n"), std::string::npos);
}

}  // namespace
