// DOS3Call from protected mode: buffers behind selectors above 1 MB.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/dos3call.h"
#include "platform/kernel/fault.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::dos::RealModeRegs;
using pcv::testing::PcFixture;

class Dos3CallTest : public PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    names_ = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 0x200);
    data_ = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 10240);
    ASSERT_GE(GetSelectorBase(data_), 0x00100000u);  // no real-mode address
  }
  // Puts `name` at names_:off.
  FARPTR name(uint16_t off, const std::string& n) {
    std::memcpy(static_cast<char*>(GlobalLock(names_)) + off, n.c_str(), n.size() + 1);
    return MAKELP(names_, off);
  }
  RealModeRegs call(uint8_t ah, FARPTR dsdx = 0, uint16_t bx = 0, uint16_t cx = 0) {
    RealModeRegs r{};
    r.setAh(ah);
    r.ds = SELECTOROF(dsdx);
    r.setDx(OFFSETOF(dsdx));
    r.setBx(bx);
    r.setCx(cx);
    DOS3Call(r);
    return r;
  }
  uint8_t* data() { return static_cast<uint8_t*>(GlobalLock(data_)); }
  HGLOBAL names_ = 0, data_ = 0;
};

TEST_F(Dos3CallTest, FileCalls_TranslateBuffersBehindSelectors) {
  auto r = call(0x3C, name(0, "C:\\D3.TXT"));
  ASSERT_FALSE(r.carry());
  const uint16_t h = r.ax();
  for (int i = 0; i < 10000; ++i) data()[i] = static_cast<uint8_t>(i * 7);
  struct Row {
    const char* what;
    uint8_t ah;
    FARPTR buf;
    uint16_t count;
    bool carry;
    uint16_t ax;
  };
  const Row rows[] = {
      {"write more than one transfer piece", 0x40, MAKELP(data_, 0), 10000, false, 10000},
      {"rewind", 0x42, 0, 0, false, 0},
      {"read back, count clipped to the buffer's limit", 0x3F, MAKELP(data_, 240), 0xF000, false, 10000},
      {"rewind again", 0x42, 0, 0, false, 0},
      {"read into the buffer's last 40 bytes", 0x3F, MAKELP(data_, 10200), 100, false, 40},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.ah == 0x3F) std::memset(data() + 240, 0, 10240 - 240);
    RealModeRegs x{};
    x.setAh(row.ah);
    x.setBx(h);
    x.setCx(row.count);
    x.ds = SELECTOROF(row.buf);
    x.setDx(OFFSETOF(row.buf));
    DOS3Call(x);
    EXPECT_EQ(x.carry(), row.carry);
    EXPECT_EQ(x.ax(), row.ax);
    EXPECT_EQ(x.ds, SELECTOROF(row.buf));  // the caller's DS comes back
  }
  // The last read left the first 40 bytes of the file at the buffer's end.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(data()[10200 + i], static_cast<uint8_t>(i * 7)) << i;
  EXPECT_FALSE(call(0x3E, 0, h).carry());
  EXPECT_EQ(readFile("C:\\D3.TXT").size(), 10000u);

  // Find first into the protected-mode DTA.
  call(0x1A, MAKELP(data_, 0x100));
  r = call(0x4E, name(0, "C:\\D3.*"));
  ASSERT_FALSE(r.carry());
  EXPECT_STREQ(reinterpret_cast<char*>(data() + 0x100 + 0x1E), "D3.TXT");
  r = call(0x2F);
  EXPECT_EQ(MAKELP(r.es, r.bx()), MAKELP(data_, 0x100));
  EXPECT_TRUE(call(0x4F).carry());  // no second match

  // Rename (two names), current directory (DS:SI), delete.
  r = RealModeRegs{};
  r.setAh(0x56);
  r.ds = r.es = names_;
  name(0, "C:\\D3.TXT");
  name(0x40, "C:\\D4.TXT");
  r.setDx(0);
  r.setDi(0x40);
  DOS3Call(r);
  EXPECT_FALSE(r.carry());
  r = RealModeRegs{};
  r.setAh(0x47);
  r.ds = data_;
  r.setSi(0x200);
  data()[0x200] = 'x';
  DOS3Call(r);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(data()[0x200], 0);  // the root directory: an empty path
  EXPECT_FALSE(call(0x41, name(0, "C:\\D4.TXT")).carry());
  EXPECT_FALSE(std::filesystem::exists(hostPath("C:\\D4.TXT")));
}

TEST_F(Dos3CallTest, PointersItCannotTranslate) {
  // A function with pointers this layer does not know fails cleanly.
  auto r = call(0x29, MAKELP(names_, 0));
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax(), 1);
  // A name without its NUL before the block's end faults the caller.
  std::memset(GlobalLock(names_), 'A', 0x200);
  EXPECT_THROW(call(0x3D, MAKELP(names_, 0x1F0)), pcv::GeneralProtectionFault);
  // A pointer-free function goes through: the current drive, C:.
  r = call(0x19);
  EXPECT_EQ(r.al(), 2);
}

class DebugOutputTest : public PcFixture {
 protected:
  void configure(pcv::PcConfig& c) override { c.settings["debug-output"] = on_; }
  std::string on_ = "1";
};

TEST_F(DebugOutputTest, OutputDebugString_ToStandardErrorWhenOn) {
  ::testing::internal::CaptureStderr();
  OutputDebugString("first line\r\n");
  OutputDebugString(nullptr);
  pc().config().settings["debug-output"] = "0";
  OutputDebugString("not shown\r\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "first line\n");
}

}  // namespace
