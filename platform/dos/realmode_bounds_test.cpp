// Real-mode buffers end with their segment and with real mode's reach; a
// trampled memory-control-block chain ends every memory call with error 7.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/dos/interrupts.h"
#include "platform/dos/mcb.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace pcv::dos;
using pcv::testing::PcFixture;

class RealModeBoundsTest : public PcFixture {
 protected:
  RealModeRegs int21(uint8_t ah, std::function<void(RealModeRegs&)> set = {}) {
    RealModeRegs r{};
    r.setAh(ah);
    if (set) set(r);
    EXPECT_TRUE(CallInterrupt(0x21, r));
    return r;
  }
  // Opens a file of `n` bytes 'A' for reading; its handle.
  uint16_t openFileOf(size_t n) {
    writeFile("C:\\DATA.BIN", std::string(n, 'A'));
    const DWORD block = win16::GlobalDosAlloc(64);
    const uint16_t seg = win16::HIWORD(block);
    std::memcpy(pc().memory().host(win16::RealToLinear(seg, 0), 12), "C:\\DATA.BIN", 12);
    auto r = int21(0x3D, [&](RealModeRegs& x) {
      x.ds = seg;
      x.setDx(0);
    });
    EXPECT_FALSE(r.carry());
    return r.ax();
  }
  using DWORD = win16::DWORD;
};

TEST_F(RealModeBoundsTest, Read_ClippedToTheSegmentAndToRealModeReach) {
  struct Row {
    const char* what;
    uint16_t seg, off, count;
    uint16_t read;  // what fits before the buffer's end
  };
  const Row rows[] = {
      {"into FFFF:FFF0, the last bytes real mode reaches", 0xFFFF, 0xFFF0, 0x100, 0x10},
      {"into the end of a conventional segment", 0x2000, 0xFFF8, 0x20, 0x08},
      {"wholly inside", 0x2000, 0x0100, 0x20, 0x20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const uint16_t h = openFileOf(0x200);
    const uint32_t at = win16::RealToLinear(row.seg, row.off);
    // Marker bytes from the buffer's start to 16 past its end (for the
    // first row, up to where the global heap begins).
    const int window = row.read + 0x10;
    std::memset(pc().memory().host(at, window), 0xCC, window);
    auto r = int21(0x3F, [&](RealModeRegs& x) {
      x.setBx(h);
      x.setCx(row.count);
      x.ds = row.seg;
      x.setDx(row.off);
    });
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(r.ax(), row.read);
    const uint8_t* p = pc().memory().host(at, window);
    for (int i = 0; i < window; ++i) {
      ASSERT_EQ(p[i], i < row.read ? 'A' : 0xCC) << "byte " << i;
    }
    int21(0x3E, [&](RealModeRegs& x) { x.setBx(h); });
  }
}

TEST_F(RealModeBoundsTest, FindFirst_ADtaPastRealModeReachIsRefused) {
  writeFile("C:\\DATA.BIN", "x");
  const uint16_t seg = win16::HIWORD(win16::GlobalDosAlloc(64));
  std::memcpy(pc().memory().host(win16::RealToLinear(seg, 0), 12), "C:\\DATA.BIN", 12);
  // 43 bytes of find record from FFFF:FFE0 would run past FFFF:FFFF.
  int21(0x1A, [](RealModeRegs& x) {
    x.ds = 0xFFFF;
    x.setDx(0xFFE0);
  });
  const uint32_t at = win16::RealToLinear(0xFFFF, 0xFFE0);
  std::memset(pc().memory().host(at, 0x20), 0xCC, 0x20);
  auto r = int21(0x4E, [&](RealModeRegs& x) {
    x.ds = seg;
    x.setDx(0);
  });
  EXPECT_TRUE(r.carry());
  for (int i = 0; i < 0x20; ++i) ASSERT_EQ(pc().memory().read8(at + i), 0xCC) << i;
}

TEST_F(RealModeBoundsTest, McbChain_TrampledEndsWithError7) {
  auto& mcb = pc().state<McbChain>();
  const uint16_t a = mcb.allocate(0x10, McbChain::kOwnerDos);
  const uint16_t b = mcb.allocate(0x10, McbChain::kOwnerDos);
  ASSERT_TRUE(a && b);
  const uint32_t header = win16::RealToLinear(static_cast<uint16_t>(a - 1), 0);
  auto& mem = pc().memory();
  const uint8_t sig = mem.read8(header);
  const uint16_t size = mem.read16(header + 3);
  struct Row {
    const char* what;
    std::function<void()> trample;
  };
  const Row rows[] = {
      {"bad signature", [&] { mem.write8(header, 'X'); }},
      {"size wraps round to the header itself", [&] { mem.write16(header + 3, 0xFFFF); }},
      {"size runs past conventional memory", [&] { mem.write16(header + 3, 0xA000); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.trample();
    EXPECT_TRUE(mcb.destroyed());
    for (uint8_t fn : {uint8_t(0x48), uint8_t(0x49), uint8_t(0x4A)}) {
      auto r = int21(fn, [&](RealModeRegs& x) {
        x.es = b;
        x.setBx(0x20);
      });
      EXPECT_TRUE(r.carry()) << std::hex << int(fn);
      EXPECT_EQ(r.ax(), 7) << std::hex << int(fn);
    }
    EXPECT_EQ(win16::GlobalDosAlloc(100), 0u);
    mem.write8(header, sig);
    mem.write16(header + 3, size);
    EXPECT_FALSE(mcb.destroyed());
    EXPECT_TRUE(mcb.valid());
  }
}

}  // namespace
