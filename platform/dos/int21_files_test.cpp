#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/dta.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/interrupts.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace pcv::dos;
using pcv::testing::PcFixture;

// A PC with a block of conventional memory for the calls' buffers.
class Int21Test : public PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    seg_ = win16::HIWORD(win16::GlobalDosAlloc(0x1000));
    ASSERT_NE(seg_, 0);
  }
  uint32_t lin(uint16_t off) const { return (uint32_t(seg_) << 4) + off; }
  uint8_t* at(uint16_t off) { return pc().memory().host(lin(off), 1); }
  // Puts a name at `off` and points DS:DX at it.
  RealModeRegs call(uint8_t ah, const std::string& name = "", uint16_t off = 0x100) {
    RealModeRegs r{};
    std::memcpy(at(off), name.c_str(), name.size() + 1);
    r.ds = r.es = seg_;
    r.setDx(off);
    r.setAh(ah);
    return r;
  }
  RealModeRegs& run(RealModeRegs& r) {
    EXPECT_TRUE(CallInterrupt(0x21, r)) << std::hex << int(r.ah());
    return r;
  }
  uint16_t seg_ = 0;
};

TEST_F(Int21Test, CreateWriteSeekRead_CarryAndErrors) {
  auto r = call(0x3C, "C:\\new.txt");
  run(r);
  ASSERT_FALSE(r.carry());
  uint16_t h = r.ax();
  EXPECT_GE(h, 5);  // 0-4 are the standard handles

  std::memcpy(at(0x200), "hello, world", 12);
  r = call(0x40);
  r.setBx(h);
  r.setCx(12);
  r.setDx(0x200);
  run(r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax(), 12);

  r = call(0x42);  // seek to 7 from the start
  r.setAl(0);
  r.setBx(h);
  r.setCx(0);
  r.setDx(7);
  run(r);
  EXPECT_EQ(r.ax(), 7);
  EXPECT_EQ(r.dx(), 0);

  r = call(0x3F);
  r.setBx(h);
  r.setCx(100);
  r.setDx(0x300);
  run(r);
  EXPECT_FALSE(r.carry());
  ASSERT_EQ(r.ax(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(at(0x300)), 5), "world");

  r = call(0x42);  // a write of nothing at 5 cuts the file there
  r.setAl(0);
  r.setBx(h);
  r.setDx(5);
  run(r);
  r = call(0x40);
  r.setBx(h);
  r.setCx(0);
  run(r);
  EXPECT_FALSE(r.carry());

  r = call(0x68);
  r.setBx(h);
  run(r);
  EXPECT_FALSE(r.carry());
  r = call(0x3E);
  r.setBx(h);
  run(r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(readFile("C:\\NEW.TXT"), "hello");
  r = call(0x3E);
  r.setBx(h);
  run(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), kErrInvalidHandle);

  struct Case {
    uint8_t ah;
    const char* name;
    uint8_t al;
    uint16_t err;
  } cases[] = {
      {0x3D, "C:\\NOFILE.TXT", 0, kErrFileNotFound},
      {0x3D, "C:\\NODIR\\X.TXT", 0, kErrPathNotFound},
      {0x3D, "C:\\NEW.TXT", 3, kErrInvalidAccess},
      {0x3D, "C:\\WINDOWS", 0, kErrAccessDenied},
      {0x5B, "C:\\NEW.TXT", 0, kErrFileExists},
      {0x41, "C:\\NOFILE.TXT", 0, kErrFileNotFound},
      {0x3B, "C:\\NODIR", 0, kErrPathNotFound},
      {0x3A, "C:\\WINDOWS", 0, kErrAccessDenied},  // not empty
      {0x39, "C:\\WINDOWS", 0, kErrAccessDenied},  // already there
      {0x3D, "Q:\\X", 0, kErrPathNotFound},
  };
  for (auto& c : cases) {
    r = call(c.ah, c.name);
    r.setAl(c.al);
    run(r);
    EXPECT_TRUE(r.carry()) << c.name;
    EXPECT_EQ(r.ax(), c.err) << std::hex << int(c.ah) << " " << c.name;
  }
}

// What a program wrote and committed is on the host even when the PC
// process is killed before the file is closed.
TEST_F(Int21Test, CommittedFile_OutlivesTheKilledProcess) {
  EXPECT_EXIT(
      {
        uint16_t err = 0;
        const int h = Create("C:\\KEPT.DAT", 0, false, &err);
        for (int i = 0; i < 3; ++i) {
          Write(h, "record\n", 7, &err);
          Commit(h, &err);
        }
        raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(readFile("C:\\KEPT.DAT"), "record\nrecord\nrecord\n");
}

TEST_F(Int21Test, FindFirstNext_WalksADirectoryThroughTheDta) {
  writeFile("C:\\SCRIPTS\\demo.xsc", "12345");
  writeFile("C:\\SCRIPTS\\B.XSC", "");
  writeFile("C:\\SCRIPTS\\C.TXT", "");
  writeFile("C:\\SCRIPTS\\toolongname.xsc", "");  // no DOS name: unseen
  std::filesystem::create_directories(hostPath("C:\\SCRIPTS\\SUB.XSC"));
  std::filesystem::create_directory_symlink(hostPath("C:\\SCRIPTS"), hostPath("C:\\SCRIPTS\\LOOP"));
  SetDta(seg_, 0x800);

  auto names = [&](const char* pattern, uint16_t attr) {
    std::vector<std::string> out;
    auto r = call(0x4E, pattern);
    r.setCx(attr);
    for (run(r); !r.carry(); run(r)) {
      out.push_back(reinterpret_cast<char*>(at(0x800 + findrec::kName)));
      r = call(0x4F);
    }
    EXPECT_EQ(r.ax(), out.empty() ? kErrFileNotFound : kErrNoMoreFiles) << pattern;
    std::string all;
    for (auto& n : out) all += n + " ";
    return all;
  };
  EXPECT_EQ(names("C:\\SCRIPTS\\*.XSC", 0), "B.XSC DEMO.XSC ");
  EXPECT_EQ(names("c:\\scripts\\*.xsc", kAttrDirectory), "B.XSC DEMO.XSC SUB.XSC ");
  EXPECT_EQ(names("C:\\SCRIPTS\\*.*", kAttrDirectory), ". .. B.XSC C.TXT DEMO.XSC SUB.XSC ");
  EXPECT_EQ(names("C:\\SCRIPTS\\*.DOC", 0), "");

  auto r = call(0x4E, "C:\\SCRIPTS\\DEMO.XSC");
  run(r);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(pc().memory().read32(lin(0x800 + findrec::kSize)), 5u);
  EXPECT_EQ(*at(0x800 + findrec::kAttr), kAttrArchive);
  EXPECT_NE(pc().memory().read16(lin(0x800 + findrec::kDate)), 0);

  r = call(0x4E, "C:\\NODIR\\*.*");
  run(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), kErrPathNotFound);
}

TEST_F(Int21Test, DriveCalls_SelectGetCurrentDirectoryAndFreeSpace) {
  std::filesystem::create_directories(hostPath("C:\\WORK\\SUB"));
  auto r = call(0x0E);
  r.setDx(16);  // Q: is not there
  run(r);
  EXPECT_EQ(r.al(), kLastDrive);
  r = call(0x19);
  run(r);
  EXPECT_EQ(r.al(), 2);  // still C:

  r = call(0x3B, "work\\sub");
  run(r);
  ASSERT_FALSE(r.carry());
  r = call(0x47);
  r.setDx(0);
  r.setSi(0x400);
  run(r);
  EXPECT_FALSE(r.carry());
  EXPECT_STREQ(reinterpret_cast<char*>(at(0x400)), "WORK\\SUB");
  r = call(0x47);
  r.setDx(17);
  r.setSi(0x400);
  run(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), kErrInvalidDrive);

  pc().config().settings["drive.C.free"] = "4G";
  r = call(0x36);
  r.setDx(3);
  run(r);
  EXPECT_EQ(r.ax(), 64);
  EXPECT_EQ(r.bx(), 0xFFFF);
  EXPECT_EQ(r.cx(), 512);
  r = call(0x36);
  r.setDx(17);
  run(r);
  EXPECT_EQ(r.ax(), 0xFFFF);
}

// A stand-in's device with a control channel, like a vendor stack's.
class EchoDevice : public DosFile {
 public:
  int32_t read(uint8_t* buf, uint32_t count, uint16_t*) override {
    uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(data.size()));
    std::memcpy(buf, data.data(), n);
    data.erase(0, n);
    return static_cast<int32_t>(n);
  }
  int32_t write(const uint8_t* buf, uint32_t count, uint16_t*) override {
    data.append(reinterpret_cast<const char*>(buf), count);
    return static_cast<int32_t>(count);
  }
  uint16_t deviceInfo() const override { return DosFile::deviceInfo() | kDevIoctl; }
  int32_t ioctlRead(uint8_t* buf, size_t room, uint16_t count, uint16_t*) override {
    const uint8_t info[7] = {0, 0, 0, 127, 0, 0, 1};
    std::memcpy(buf, info, std::min<size_t>(count, 7));
    return std::min<uint16_t>(count, 7);
  }
  int32_t ioctlWrite(uint8_t* buf, size_t room, uint16_t count, uint16_t*) override {
    // A bind record comes with CX = 0 and 3 bytes; the status goes back.
    lastPort = static_cast<uint16_t>(buf[1] | (buf[2] << 8));
    buf[0] = 0x5A;
    return count;
  }
  uint8_t inputStatus() override { return data.empty() ? 0x00 : 0xFF; }
  std::string data;
  uint16_t lastPort = 0;
};

TEST_F(Int21Test, InstalledDevice_OpensByNameAndAnswersIoctl) {
  std::shared_ptr<EchoDevice> dev;
  InstallDevice("udp-ip10", [&](uint8_t mode, uint16_t*) {
    dev = std::make_shared<EchoDevice>();
    return dev;
  });
  auto r = call(0x3D, "UDP-IP10");
  r.setAl(2);
  run(r);
  ASSERT_FALSE(r.carry());
  uint16_t h = r.ax();
  ASSERT_TRUE(dev);

  r = call(0x44);
  r.setAl(0x00);
  r.setBx(h);
  run(r);
  EXPECT_EQ(r.dx() & (kDevIsDevice | kDevIoctl), kDevIsDevice | kDevIoctl);

  r = call(0x44);  // raw mode
  r.setAl(0x01);
  r.setBx(h);
  r.setDx(0x0060);
  run(r);
  EXPECT_FALSE(r.carry());
  r = call(0x44);
  r.setAl(0x00);
  r.setBx(h);
  run(r);
  EXPECT_TRUE(r.dx() & kDevRaw);

  std::memcpy(at(0x500), "\x00\x35\x04", 3);
  r = call(0x44);
  r.setAl(0x03);
  r.setBx(h);
  r.setCx(0);
  r.setDx(0x500);
  run(r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(dev->lastPort, 0x0435);
  EXPECT_EQ(*at(0x500), 0x5A);

  r = call(0x44);
  r.setAl(0x02);
  r.setBx(h);
  r.setCx(7);
  r.setDx(0x600);
  run(r);
  EXPECT_EQ(r.ax(), 7);
  EXPECT_EQ(*at(0x603), 127);

  r = call(0x44);
  r.setAl(0x06);
  r.setBx(h);
  run(r);
  EXPECT_EQ(r.al(), 0x00);
  dev->data = "x";
  r.setAl(0x06);
  run(r);
  EXPECT_EQ(r.al(), 0xFF);

  // A file has no control channel; a drive answers 4408h.
  r = call(0x3C, "C:\\F.DAT");
  run(r);
  uint16_t fh = r.ax();
  r = call(0x44);
  r.setAl(0x00);
  r.setBx(fh);
  run(r);
  EXPECT_EQ(r.dx() & kDevIsDevice, 0);
  EXPECT_EQ(r.dx() & 0x3F, 2);
  r = call(0x44);
  r.setAl(0x03);
  r.setBx(fh);
  run(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), kErrInvalidFunction);
  r = call(0x44);
  r.setAl(0x08);
  r.ebx = 1;  // A:
  run(r);
  EXPECT_TRUE(r.carry());  // no A: on this PC

  RemoveDevice("UDP-IP10");
  r = call(0x3D, "UDP-IP10");
  run(r);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), kErrFileNotFound);
}

TEST_F(Int21Test, Handles_RunOutAtTwentyUnlessEnlarged) {
  writeFile("C:\\F.TXT", "f");
  std::vector<uint16_t> open;
  for (;;) {
    auto r = call(0x3D, "C:\\F.TXT");
    run(r);
    if (r.carry()) {
      EXPECT_EQ(r.ax(), kErrTooManyOpenFiles);
      break;
    }
    open.push_back(r.ax());
  }
  EXPECT_EQ(open.size(), 15u);
  auto r = call(0x67);
  r.setBx(30);
  run(r);
  EXPECT_FALSE(r.carry());
  r = call(0x3D, "C:\\F.TXT");
  run(r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax(), 20);
}

TEST_F(Int21Test, ExtendedOpen_ActsAsAsked) {
  writeFile("C:\\HAVE.DAT", "have");
  struct Case {
    const char* name;
    uint16_t action;  // DL
    uint16_t err;     // 0: success with `done` in CX
    uint16_t done;
  } cases[] = {
      {"C:\\HAVE.DAT", 0x01, 0, 1},                   // open
      {"C:\\HAVE.DAT", 0x10, kErrFileExists, 0},      // exclusive create
      {"C:\\NEW.DAT", 0x10, 0, 2},                    // create
      {"C:\\NEW2.DAT", 0x01, kErrFileNotFound, 0},
      {"C:\\HAVE.DAT", 0x12, 0, 3},                   // replace
      {"C:\\NODIR\\X.DAT", 0x11, kErrPathNotFound, 0},
      {"C:\\HAVE.DAT", 0x03, kErrInvalidFunction, 0},
  };
  for (auto& c : cases) {
    auto r = call(0x6C, c.name);
    r.setAl(0);
    r.setSi(0x100);
    r.setBx(kOpenReadWrite);
    r.setCx(0);
    r.setDx(c.action);
    run(r);
    if (c.err) {
      EXPECT_TRUE(r.carry()) << c.name << " " << c.action;
      EXPECT_EQ(r.ax(), c.err) << c.name << " " << c.action;
    } else {
      ASSERT_FALSE(r.carry()) << c.name << " " << c.action;
      EXPECT_EQ(r.cx(), c.done) << c.name;
      uint16_t err = 0;
      Close(r.ax(), &err);
    }
  }
  EXPECT_EQ(readFile("C:\\HAVE.DAT"), "");  // replaced
}

TEST_F(Int21Test, RenameAndAttributes) {
  writeFile("C:\\A.TXT", "a");
  writeFile("C:\\B.TXT", "b");
  std::filesystem::create_directories(root_ / "D");
  auto ren = [&](const char* from, const char* to) {
    auto r = call(0x56, from);
    std::memcpy(at(0x200), to, std::strlen(to) + 1);
    r.setDi(0x200);
    run(r);
    return r.carry() ? r.ax() : 0;
  };
  EXPECT_EQ(ren("C:\\A.TXT", "C:\\B.TXT"), kErrAccessDenied);
  EXPECT_EQ(ren("C:\\A.TXT", "D:\\A.TXT"), kErrNotSameDevice);
  EXPECT_EQ(ren("C:\\NONE.TXT", "C:\\X.TXT"), kErrFileNotFound);
  EXPECT_EQ(ren("C:\\A.TXT", "C:\\NODIR\\A.TXT"), kErrPathNotFound);
  EXPECT_EQ(ren("C:\\a.txt", "C:\\windows\\moved.txt"), 0);
  EXPECT_EQ(readFile("C:\\WINDOWS\\MOVED.TXT"), "a");

  auto r = call(0x43, "C:\\B.TXT");
  r.setAl(1);
  r.setCx(kAttrReadOnly | kAttrHidden);
  run(r);
  ASSERT_FALSE(r.carry());
  r = call(0x43, "C:\\B.TXT");
  r.setAl(0);
  run(r);
  EXPECT_EQ(r.cx(), kAttrReadOnly | kAttrHidden);
  // A hidden file is found only when asked for; a read-only one resists.
  uint8_t rec[findrec::kRecordSize];
  uint16_t err = 0;
  EXPECT_FALSE(FindFirst("C:\\B.TXT", 0, rec, &err));
  EXPECT_TRUE(FindFirst("C:\\B.TXT", kAttrHidden, rec, &err));
  EXPECT_FALSE(Delete("C:\\B.TXT", &err));
  EXPECT_EQ(err, kErrAccessDenied);
  EXPECT_LT(Open("C:\\B.TXT", kOpenWrite, &err), 0);
  EXPECT_EQ(err, kErrAccessDenied);
  EXPECT_LT(Create("C:\\B.TXT", 0, false, &err), 0);
  EXPECT_EQ(err, kErrAccessDenied);
  EXPECT_TRUE(SetAttributes("C:\\B.TXT", 0, &err));
  EXPECT_TRUE(Delete("C:\\B.TXT", &err));
}

}  // namespace
