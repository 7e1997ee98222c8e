#include "platform/dos/drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/program.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace pcv::dos;
using pcv::testing::PcFixture;

struct NameCase {
  const char* in;
  const char* out;  // nullptr: refused
};

TEST(DosNameTest, DosName_CutsTo83AndRefusesBadCharacters) {
  const NameCase cases[] = {
      {"readme.txt", "README.TXT"},
      {"dfA001hostname", "DFA001HO"},       // name part cut to 8
      {"verylongname.text", "VERYLONG.TEX"},  // and the extension to 3
      {"xdefault.", "XDEFAULT"},              // a trailing dot: no extension
      {"A.B.C", nullptr},                     // a second dot
      {".profile", nullptr},                  // no name part
      {"", nullptr},
      {"A+B", nullptr},
      {"A,B", nullptr},
      {"A;B", nullptr},
      {"A=B", nullptr},
      {"A[1]", nullptr},
      {"A|B", nullptr},
      {"A\"B", nullptr},
      {"A B", nullptr},
      {"A*", nullptr},  // wildcards only in find patterns
      {"A?.TXT", nullptr},
      {"TAB   .TX ", "TAB.TX"},  // FCB padding
      {"~WRI0001.TMP", "~WRI0001.TMP"},
      {"$$$.$$$", "$$$.$$$"},
      {".", "."},
      {"..", ".."},
  };
  for (auto& c : cases) {
    auto got = DosName(c.in);
    if (c.out) {
      ASSERT_TRUE(got.has_value()) << c.in;
      EXPECT_EQ(*got, c.out) << c.in;
    } else {
      EXPECT_FALSE(got.has_value()) << c.in << " gave " << got.value_or("");
    }
  }
  EXPECT_EQ(DosName("*.xsc", true).value_or(""), "*.XSC");
}

TEST(DosNameTest, FcbMatch_FollowsDosWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true}, {"*.*", "MAKEFILE", true},   {"*", "MAKEFILE", true},
      {"*", "README.TXT", false},  // "*" is "*." to DOS
      {"*.XSC", "DEMO.XSC", true}, {"*.XSC", "DEMO.XS", false}, {"D?MO.*", "DEMO.XSC", true},
      {"DE*O.XSC", "DEMO.XSC", true},  // anything after '*' in a part is ignored
      {"DE*O.XSC", "DEXX.XSC", true},  {"A?", "A", true},         {"A?", "AB", true},
      {"A?", "ABC", false},
  };
  for (auto& c : cases) {
    EXPECT_EQ(FcbMatch(FcbName(c.pattern), FcbName(c.name)), c.match) << c.pattern << " " << c.name;
  }
}

using DrivesTest = PcFixture;

TEST_F(DrivesTest, FullPath_ResolvesAgainstCurrentDirectory) {
  std::filesystem::create_directories(hostPath("C:\\WORK\\SUB"));
  ASSERT_TRUE(SetCurrentDirectory("c:/work"));
  struct Case {
    const char* in;
    const char* out;
    uint16_t err;
  } cases[] = {
      {"file.txt", "C:\\WORK\\FILE.TXT", 0},
      {"sub\\..\\..\\x", "C:\\X", 0},
      {"..\\..\\..\\x", "C:\\X", 0},  // never above the root
      {"\\a\\.\\b", "C:\\A\\B", 0},
      {"C:longfilename.text", "C:\\WORK\\LONGFILE.TEX", 0},
      {"com1:", "C:\\WORK\\COM1", 0},
      {"Q:\\X", "", kErrPathNotFound},  // no such drive
      {"C:\\BAD+DIR\\X", "", kErrPathNotFound},
      {"C:\\DIR\\BAD+NAME", "", kErrFileNotFound},
      {"notadevice:", "", kErrFileNotFound},
  };
  for (auto& c : cases) {
    uint16_t err = 0xFFFF;
    EXPECT_EQ(FullPath(c.in, &err), c.out) << c.in;
    EXPECT_EQ(err, c.err) << c.in;
  }
}

TEST_F(DrivesTest, HostPathOf_MatchesCaseBlindAndHidesLongHostNames) {
  writeFile("C:\\Data\\Mixed.Txt", "m");
  writeFile("C:\\Data\\longhostname.text", "l");
  auto p = HostPathOf(FullPath("c:\\DATA\\MIXED.TXT"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->filename(), "Mixed.Txt");
  // The long host name is no DOS name: its 8.3 cut does not reach it.
  EXPECT_FALSE(HostPathOf(FullPath("C:\\DATA\\LONGHOST.TEX")));
  EXPECT_FALSE(HostPathOf(FullPath("C:\\DATA\\longhostname.text")));
}

TEST_F(DrivesTest, DeviceNames_NeverReachTheHost) {
  std::filesystem::create_directories(hostPath("C:\\DIR"));
  auto tree = [&] {
    std::string all;
    for (auto& e : std::filesystem::recursive_directory_iterator(root_)) all += e.path().string() + "\n";
    return all;
  };
  const std::string before = tree();
  const char* names[] = {"NUL",      "nul.txt", "C:\\DIR\\NUL.TXT", "CON", "COM1", "com4.log",
                         "LPT1",     "PRN",     "AUX",              "C:\\DEV\\NUL", "COM1:",
                         "lpt3.dat"};
  for (const char* n : names) {
    uint16_t err = 0;
    int h = Create(n, 0, false, &err);
    ASSERT_GE(h, 0) << n << " err " << err;
    EXPECT_EQ(Write(h, "data", 4, &err), 4) << n;
    auto f = FileOfHandle(h);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isDevice()) << n;
    EXPECT_TRUE(Close(h, &err));
    uint8_t attr = 0xFF;
    EXPECT_TRUE(GetAttributes(n, &attr, &err)) << n;
  }
  // Nothing was made on the host; what went to CON is the console's.
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(ConsoleOutput(), "data");
  uint16_t err = 0;
  EXPECT_FALSE(Delete("C:\\DIR\\NUL", &err));
  EXPECT_EQ(err, kErrAccessDenied);
  // A device in a folder that is not there is no device: DOS programs test
  // for a directory that way.
  EXPECT_LT(Open("C:\\NOSUCH\\NUL", kOpenRead, &err), 0);
  EXPECT_EQ(err, kErrPathNotFound);
  EXPECT_EQ(DeviceOf(FullPath("C:\\DIR\\NUL")), "NUL");
  EXPECT_EQ(DeviceOf(FullPath("C:\\DIR\\NULL")), "");
  EXPECT_EQ(DeviceOf(FullPath("C:\\DIR\\COM5")), "");
}

TEST_F(DrivesTest, DiskFreeSpace_CapsAtSixteenBitClusters) {
  struct Case {
    const char* free;
    const char* size;
    uint16_t spc, avail, total;
  } cases[] = {
      {"1048576", "10M", 1, 2048, 20480},
      {"100M", "200M", 8, 25600, 51200},
      {"1G", "1G", 64, 32768, 32768},
      {"500M", "1000M", 32, 32000, 64000},
      {"8G", "16G", 64, 0xFFFF, 0xFFFF},  // capped: just under 2 GB free
      {"0", "20M", 1, 0, 40960},
      {"50M", "10M", 2, 51200, 51200},  // a drive is never smaller than its free space
  };
  for (auto& c : cases) {
    pc().config().settings["drive.C.free"] = c.free;
    pc().config().settings["drive.C.size"] = c.size;
    auto s = DiskFreeSpace(2);
    ASSERT_TRUE(s) << c.free;
    EXPECT_EQ(s->bytesPerSector, 512);
    EXPECT_EQ(s->sectorsPerCluster, c.spc) << c.free;
    EXPECT_EQ(s->availableClusters, c.avail) << c.free;
    EXPECT_EQ(s->totalClusters, c.total) << c.free;
    // The product a program forms stays a positive 32-bit value.
    EXPECT_LE(uint64_t(s->availableClusters) * s->sectorsPerCluster * s->bytesPerSector,
              0x7FFFFFFFu);
  }
  EXPECT_FALSE(DiskFreeSpace(16));  // Q: is not there
}

TEST_F(DrivesTest, FreeSpace_IsUsedByWritesAndGivenBackByDeletes) {
  pc().config().settings["drive.C.free"] = "1000";
  uint16_t err = 0;
  int h = Create("C:\\FULL.DAT", 0, false, &err);
  ASSERT_GE(h, 0);
  std::string block(600, 'x');
  EXPECT_EQ(Write(h, block.data(), 600, &err), 600);
  EXPECT_EQ(FreeBytes(2), 400);
  // The disk fills: DOS writes what fits and says so only by the count.
  EXPECT_EQ(Write(h, block.data(), 600, &err), 400);
  EXPECT_EQ(Write(h, block.data(), 600, &err), 0);
  // Overwriting inside the file needs no space.
  EXPECT_EQ(Seek(h, 0, 0, &err), 0);
  EXPECT_EQ(Write(h, block.data(), 600, &err), 600);
  EXPECT_TRUE(Close(h, &err));
  EXPECT_TRUE(Delete("C:\\FULL.DAT", &err));
  EXPECT_EQ(FreeBytes(2), 1000);
}

TEST_F(DrivesTest, WriteProtectedDrive_RefusesEveryChange) {
  writeFile("C:\\OLD.TXT", "old");
  std::filesystem::create_directories(hostPath("C:\\SUB"));
  pc().config().settings["drive.C.readonly"] = "1";
  uint16_t err = 0;
  struct Case {
    const char* what;
    bool ok;
  };
  auto check = [&](const char* what, bool ok) {
    EXPECT_FALSE(ok) << what;
    EXPECT_EQ(err, kErrWriteProtected) << what;
    err = 0;
  };
  check("create", Create("C:\\ZEBTEST", 0, false, &err) >= 0);
  check("open for writing", Open("C:\\OLD.TXT", kOpenReadWrite, &err) >= 0);
  check("delete", Delete("C:\\OLD.TXT", &err));
  check("rename", Rename("C:\\OLD.TXT", "C:\\NEW.TXT", &err));
  check("mkdir", MakeDirectory("C:\\NEWDIR", &err));
  check("rmdir", RemoveDirectory("C:\\SUB", &err));
  check("attributes", SetAttributes("C:\\OLD.TXT", kAttrReadOnly, &err));
  // Reading still works.
  int h = Open("C:\\OLD.TXT", kOpenRead, &err);
  ASSERT_GE(h, 0);
  char buf[8] = {};
  EXPECT_EQ(Read(h, buf, sizeof buf, &err), 3);
  Close(h, &err);
  EXPECT_EQ(readFile("C:\\OLD.TXT"), "old");
}

TEST_F(DrivesTest, CurrentDirectory_IsPerTaskAndPerDrive) {
  std::filesystem::create_directories(hostPath("C:\\ONE"));
  std::filesystem::create_directories(hostPath("C:\\TWO"));
  std::filesystem::create_directories(root_ / "D" / "DDIR");
  std::string seenA, seenB;
  spawn("A", [&] {
    ASSERT_TRUE(SetCurrentDirectory("C:\\ONE"));
    ASSERT_TRUE(SetCurrentDirectory("D:\\DDIR"));
    win16::Yield();
    seenA = FullPath("x") + " " + FullPath("D:x");
  });
  spawn("B", [&] {
    ASSERT_TRUE(SetCurrentDirectory("C:\\TWO"));
    EXPECT_FALSE(SetCurrentDrive(16));  // Q:
    ASSERT_TRUE(SetCurrentDrive(3));
    win16::Yield();
    seenB = FullPath("x");
  });
  run();
  EXPECT_EQ(seenA, "C:\\ONE\\X D:\\DDIR\\X");
  EXPECT_EQ(seenB, "D:\\X");
}

}  // namespace

namespace {

TEST_F(DrivesTest, Open_SharingModesBetweenOpens) {
  writeFile("C:\\SHARED.LOG", "s");
  constexpr uint8_t R = kOpenRead, W = kOpenWrite, RW = kOpenReadWrite;
  constexpr uint8_t Compat = 0x00, DenyAll = 0x10, DenyWrite = 0x20, DenyRead = 0x30, DenyNone = 0x40;
  struct Case {
    uint8_t first, second;
    bool ok;
  } cases[] = {
      {R | Compat, RW | Compat, true},         {R | DenyAll, R | DenyNone, false},
      {R | DenyNone, RW | DenyAll, false},     {R | DenyWrite, R | DenyNone, true},
      {R | DenyWrite, W | DenyNone, false},    {RW | DenyNone, R | DenyWrite, false},
      {R | DenyRead, W | DenyNone, true},      {R | DenyRead, R | DenyNone, false},
      {RW | DenyNone, RW | DenyNone, true},
  };
  for (auto& c : cases) {
    uint16_t err = 0;
    int a = Open("C:\\SHARED.LOG", c.first, &err);
    ASSERT_GE(a, 0);
    int b = Open("C:\\shared.log", c.second, &err);
    EXPECT_EQ(b >= 0, c.ok) << std::hex << int(c.first) << " then " << int(c.second);
    if (b < 0) {
      EXPECT_EQ(err, kErrSharingViolation);
    } else {
      Close(b, &err);
    }
    Close(a, &err);
  }
  // Once closed, the file is free again.
  uint16_t err = 0;
  int a = Open("C:\\SHARED.LOG", R | DenyAll, &err);
  EXPECT_LT(Create("C:\\SHARED.LOG", 0, false, &err), 0);
  EXPECT_EQ(err, kErrSharingViolation);
  Close(a, &err);
  int b = Create("C:\\SHARED.LOG", 0, false, &err);
  EXPECT_GE(b, 0);
  Close(b, &err);
}

TEST_F(DrivesTest, DriveLetter_CanBeRepointedWhileRunning) {
  auto disk1 = root_ / "DISK1", disk2 = root_ / "DISK2";
  std::filesystem::create_directories(disk1);
  std::filesystem::create_directories(disk2);
  std::ofstream(disk1 / "SETUP.INF") << "1";
  std::ofstream(disk2 / "DATA2.CAB") << "2";
  uint16_t err = 0;
  EXPECT_LT(Open("A:\\SETUP.INF", kOpenRead, &err), 0);  // no A: yet
  pc().config().drives['A'] = disk1;
  uint8_t attr;
  EXPECT_TRUE(GetAttributes("A:\\SETUP.INF", &attr, &err));
  EXPECT_FALSE(DriveFixed(0));
  pc().config().drives['A'] = disk2;  // the disk is swapped
  EXPECT_FALSE(GetAttributes("A:\\SETUP.INF", &attr, &err));
  EXPECT_TRUE(GetAttributes("A:\\DATA2.CAB", &attr, &err));
}

}  // namespace

namespace {

TEST_F(DrivesTest, TaskExit_ClosesItsFiles) {
  writeFile("C:\\LOCKED.DAT", "x");
  spawn("holder", [] {
    uint16_t err = 0;
    EXPECT_GE(Open("C:\\LOCKED.DAT", kOpenReadWrite | 0x10, &err), 0);  // deny all, never closed
  });
  run();
  uint16_t err = 0;
  int h = Open("C:\\LOCKED.DAT", kOpenReadWrite | 0x10, &err);
  EXPECT_GE(h, 0) << err;
  Close(h, &err);
}

}  // namespace
