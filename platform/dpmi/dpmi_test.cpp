// DPMI INT 31h: descriptors, DOS memory, memory information and the
// real-mode calls into native handlers.
#include "platform/dpmi/dpmi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dos/bios.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/mcb.h"
#include "platform/dos/realmode.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "testsupport/pc_fixture.h"

namespace {

using pcv::dos::RealModeRegs;
using pcv::dpmi::Int31;
using pcv::dpmi::Regs;

Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  Int31(r);
  return r;
}

class DpmiTest : public pcv::testing::PcFixture {};

TEST_F(DpmiTest, Int31_UnknownFunctionsGet8001) {
  for (uint16_t f : {0x0004, 0x000D, 0x0103, 0x0203, 0x0303, 0x0401, 0x0503, 0x0600, 0x0605,
                     0x0700, 0x0800, 0xFF00, 0xFFFF}) {
    Regs r = Call(f);
    EXPECT_TRUE(r.carry) << std::hex << f;
    EXPECT_EQ(r.ax, 0x8001) << std::hex << f;
  }
}

TEST_F(DpmiTest, Int31_RefusedFunctionsFailAsUnsupported) {
  EXPECT_FALSE(Call(0x0604).carry);
  pc().config().settings["DPMI.Unsupported"] = "0500, 604";
  Regs r = Call(0x0604);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 0x8001);
  EXPECT_FALSE(Call(0x0003).carry);
}

// One row per selector call: a selector in some state, the call, its result.
TEST_F(DpmiTest, Selectors_EdgeCases) {
  const uint32_t top = pc().memory().size();
  struct Case {
    const char* what;
    uint16_t ax;
    int selectorState;  // 0 fresh, 1 freed, 2 the system's 0040h
    uint32_t value;     // CX:DX
    uint16_t bx;        // for 0009h: CX
    uint16_t error;     // 0: succeeds
  };
  const Case cases[] = {
      {"base inside memory", 0x0007, 0, 0x00200000, 0, 0},
      {"base past memory", 0x0007, 0, top, 0, 0x8025},
      {"limit inside memory", 0x0008, 0, 0x0000FFFF, 0, 0},
      {"limit past memory", 0x0008, 0, top | 0xFFF, 0, 0x8025},
      {"limit over 1 MB not in pages", 0x0008, 0, 0x00100000, 0, 0x8021},
      {"limit over 1 MB in pages", 0x0008, 0, 0x001FFFFF, 0, 0},
      {"base of a freed selector", 0x0007, 1, 0x1000, 0, 0x8022},
      {"limit of a freed selector", 0x0008, 1, 0xFFFF, 0, 0x8022},
      {"rights of a freed selector", 0x0009, 1, 0, 0x00F2, 0x8022},
      {"base of 0040h", 0x0007, 2, 0x1000, 0, 0x8022},
      {"rights: data, DPL 3", 0x0009, 0, 0, 0x00F2, 0},
      {"rights: DPL 0", 0x0009, 0, 0, 0x0092, 0x8021},
      {"rights: system descriptor", 0x0009, 0, 0, 0x00E2, 0x8021},
      {"rights: reserved 386 bit", 0x0009, 0, 0, 0x20F2, 0x8021},
  };
  for (const Case& c : cases) {
    uint16_t sel = 0;
    if (c.selectorState == 2) {
      sel = win16::__0040H;
    } else {  // fresh, or freed again
      Regs a = Call(0x0000, 0, 1);
      ASSERT_FALSE(a.carry);
      sel = a.ax;
      if (c.selectorState == 1) {
        ASSERT_FALSE(Call(0x0001, sel).carry);
      }
    }
    Regs r;
    r.ax = c.ax;
    r.bx = sel;
    if (c.ax == 0x0009) {
      r.cx = c.bx;
    } else {
      r.cx = static_cast<uint16_t>(c.value >> 16);
      r.dx = static_cast<uint16_t>(c.value);
    }
    Int31(r);
    EXPECT_EQ(r.carry, c.error != 0) << c.what;
    if (c.error) {
      EXPECT_EQ(r.ax, c.error) << c.what;
    }
  }
}

TEST_F(DpmiTest, Selectors_AllocateSetAndRead) {
  EXPECT_EQ(Call(0x0000, 0, 0).ax, 0x8021);  // no descriptors asked for
  Regs a = Call(0x0000, 0, 3);
  ASSERT_FALSE(a.carry);
  EXPECT_EQ(Call(0x0003).ax, 8);
  uint16_t sel = a.ax;
  // The three are consecutive: the increment reaches each.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Call(0x0006, static_cast<uint16_t>(sel + 8 * i)).carry);
  ASSERT_FALSE(Call(0x0007, sel, 0x0012, 0x3456).carry);
  ASSERT_FALSE(Call(0x0008, sel, 0x0000, 0x7FFF).carry);
  Regs b = Call(0x0006, sel);
  EXPECT_EQ(b.cx, 0x0012);
  EXPECT_EQ(b.dx, 0x3456);
  // The far pointer honours the new base and limit.
  pc().memory().write8(0x123456 + 0x10, 0x5A);
  auto* p = static_cast<uint8_t*>(pc().ldt().host(win16::MAKELP(sel, 0x10)));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, 0x5A);
  EXPECT_EQ(pc().ldt().host(win16::MAKELP(sel, 0x8000)), nullptr);

  // 000Bh: the 8-byte descriptor as the processor holds it.
  Regs buf = Call(0x0000, 0, 1);
  ASSERT_FALSE(Call(0x0008, buf.ax, 0, 0xFFFF).carry);
  ASSERT_FALSE(Call(0x0007, buf.ax, 0x0000, 0x8000).carry);  // at 8000h
  Regs g;
  g.ax = 0x000B;
  g.bx = sel;
  g.es = buf.ax;
  g.di = 0x0010;
  Int31(g);
  ASSERT_FALSE(g.carry);
  const uint8_t want[8] = {0xFF, 0x7F, 0x56, 0x34, 0x12, 0xF2, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(pc().memory().host(0x8010, 8), want, 8), 0);

  // Freed, the selector is gone for every call, and a second free fails.
  ASSERT_FALSE(Call(0x0001, sel).carry);
  EXPECT_EQ(Call(0x0006, sel).ax, 0x8022);
  EXPECT_EQ(Call(0x0001, sel).ax, 0x8022);
  EXPECT_EQ(pc().ldt().host(win16::MAKELP(sel, 0x10)), nullptr);
}

TEST_F(DpmiTest, Selectors_SystemAndHeapSelectorsStay) {
  // 0040h is the BIOS data area, and cannot be freed.
  Regs b = Call(0x0006, win16::__0040H);
  EXPECT_EQ((uint32_t(b.cx) << 16) | b.dx, 0x400u);
  EXPECT_TRUE(Call(0x0001, win16::__0040H).carry);
  // 0002h: segment 0040h gives that selector; another segment one selector
  // of its own, the same every time.
  EXPECT_EQ(Call(0x0002, 0x0040).ax, win16::__0040H);
  Regs s1 = Call(0x0002, 0xB800), s2 = Call(0x0002, 0xB800);
  EXPECT_EQ(s1.ax, s2.ax);
  EXPECT_EQ(Call(0x0006, s1.ax).dx, 0x8000);
  EXPECT_TRUE(Call(0x0001, s1.ax).carry);
  // A global block's selector belongs to the heap.
  win16::HGLOBAL h = win16::GlobalAlloc(win16::GMEM_FIXED, 100);
  EXPECT_TRUE(Call(0x0001, h).carry);
  EXPECT_NE(win16::GlobalLock(h), nullptr);
}

TEST_F(DpmiTest, DosMemory_AllocateResizeFree) {
  auto& mcb = pc().state<pcv::dos::McbChain>();
  uint16_t largest = mcb.largestFree();
  Regs a = Call(0x0100, 0x0100);  // 4 KB
  ASSERT_FALSE(a.carry);
  uint16_t seg = a.ax, sel = a.dx;
  // The selector's base is the segment's, and the MCB before it is real.
  Regs base = Call(0x0006, sel);
  EXPECT_EQ((uint32_t(base.cx) << 16 | base.dx), uint32_t(seg) << 4);
  uint8_t sig = pc().memory().read8((uint32_t(seg) - 1) << 4);
  EXPECT_TRUE(sig == 'M' || sig == 'Z');
  EXPECT_EQ(pc().memory().read16(((uint32_t(seg) - 1) << 4) + 3), 0x100);

  // Too big: DOS's error 8 with the largest block in BX.
  Regs big = Call(0x0100, 0xFFFF);
  EXPECT_TRUE(big.carry);
  EXPECT_EQ(big.ax, 8);
  EXPECT_EQ(big.bx, mcb.largestFree());

  // Shrink, then grow within the selector it has.
  ASSERT_FALSE(Call(0x0102, 0x0080, 0, sel).carry);
  EXPECT_EQ(win16::GetSelectorLimit(sel), 0x7FFu);
  ASSERT_FALSE(Call(0x0102, 0x0F00, 0, sel).carry);
  EXPECT_EQ(win16::GetSelectorLimit(sel), 0xEFFFu);
  // Past 64 KB the block would need a second selector it does not have.
  Regs grow = Call(0x0102, 0x1100, 0, sel);
  EXPECT_TRUE(grow.carry);
  EXPECT_EQ(grow.ax, 0x8011);
  // Growing into memory someone else holds gives 8 and the most it can have.
  ASSERT_FALSE(Call(0x0102, 0x0080, 0, sel).carry);
  Regs other = Call(0x0100, 0x0010);  // first fit: right after the block
  ASSERT_FALSE(other.carry);
  ASSERT_EQ(other.ax, seg + 0x81);
  Regs blocked = Call(0x0102, 0x0100, 0, sel);
  EXPECT_TRUE(blocked.carry);
  EXPECT_EQ(blocked.ax, 8);
  EXPECT_EQ(blocked.bx, 0x0080);

  ASSERT_FALSE(Call(0x0101, 0, 0, sel).carry);
  ASSERT_FALSE(Call(0x0101, 0, 0, other.dx).carry);
  EXPECT_EQ(Call(0x0101, 0, 0, sel).ax, 9);  // freed twice
  EXPECT_EQ(Call(0x0102, 0x10, 0, sel).ax, 9);
  EXPECT_TRUE(mcb.valid());
  EXPECT_EQ(mcb.largestFree(), largest);
  // A selector that is not a DOS block.
  Regs plain = Call(0x0000, 0, 1);
  EXPECT_EQ(Call(0x0101, 0, 0, plain.ax).ax, 9);
}

TEST_F(DpmiTest, Memory_InformationAndBlocks) {
  Regs buf = Call(0x0100, 0x0004);  // 64 bytes of DOS memory for the record
  ASSERT_FALSE(buf.carry);
  uint32_t at = uint32_t(buf.ax) << 4;
  auto info = [&] {
    Regs r;
    r.ax = 0x0500;
    r.es = buf.dx;
    r.di = 0;
    Int31(r);
    EXPECT_FALSE(r.carry);
    std::vector<uint32_t> f;
    for (int i = 0; i < 12; ++i) f.push_back(pc().memory().read32(at + 4 * i));
    return f;
  };
  auto before = info();
  EXPECT_EQ(before[6], pc().config().physicalPages);  // 18h
  EXPECT_EQ(before[3], pc().memory().size() / 4096);  // 0Ch
  for (int i = 0; i < 9; ++i) EXPECT_NE(before[i], 0xFFFFFFFFu) << i;
  EXPECT_LE(before[5], before[6]);

  // 0501h: a 1 MB block at a linear address the host can reach.
  Regs a = Call(0x0501, 0x0010, 0x0000);
  ASSERT_FALSE(a.carry);
  uint32_t lin = (uint32_t(a.bx) << 16) | a.cx;
  ASSERT_NE(pc().memory().host(lin, 0x100000), nullptr);
  auto during = info();
  EXPECT_LE(during[7] + 256, before[7]);  // 1Ch free linear pages
  Regs f;
  f.ax = 0x0502;
  f.si = a.si;
  f.di = a.di;
  Int31(f);
  EXPECT_FALSE(f.carry);
  Int31(f = Regs{.ax = 0x0502, .si = a.si, .di = a.di});
  EXPECT_EQ(f.ax, 0x8023);  // freed twice
  EXPECT_EQ(info()[7], before[7]);
  EXPECT_EQ(Call(0x0501, 0, 0).ax, 0x8021);
  EXPECT_EQ(Call(0x0501, 0x7FFF, 0).ax, 0x8012);

  Regs page = Call(0x0604);
  EXPECT_EQ((uint32_t(page.bx) << 16) | page.cx, 4096u);
}

// Real-mode calls: each row puts registers in the 50-byte record, calls,
// and checks what the native code saw and what came back.
TEST_F(DpmiTest, RealModeCalls_ReachNativeHandlers) {
  RealModeRegs seen{};
  int calls = 0;
  auto handler = [&](RealModeRegs& r) {
    seen = r;
    ++calls;
    r.setAx(static_cast<uint16_t>(r.ax() + 1));
    r.setDx(static_cast<uint16_t>(r.bx() ^ r.cx()));
    r.es = static_cast<uint16_t>(r.ds + 1);
    r.setCarry(r.si() == 0xBAD);
  };
  pcv::dos::RegisterRealModeEntry(0x9000, 0x0010, handler, "\xEB\x01\x90");
  pcv::dos::SetVector(0x65, pcv::dos::MakeSegPtr(0x9000, 0x0010));
  pcv::dos::RegisterRealModeEntry(0x9000, 0x0020, handler);

  Regs rec = Call(0x0100, 0x0004);
  ASSERT_FALSE(rec.carry);
  uint32_t at = uint32_t(rec.ax) << 4;

  struct Case {
    const char* what;
    uint16_t function;
    uint8_t vector;
    uint16_t cs, ip;
    uint16_t si;
    bool ran;
    bool realCarry;    // carry in the record's flags afterwards
    bool dpmiCarry;    // carry of the INT 31h call
  };
  const Case cases[] = {
      {"0300h to a hooked vector", 0x0300, 0x65, 0, 0, 1, true, false, false},
      {"0300h, the handler sets carry", 0x0300, 0x65, 0, 0, 0xBAD, true, true, false},
      {"0300h to an unhooked vector", 0x0300, 0x66, 0, 0, 1, false, false, false},
      {"0301h to the entry", 0x0301, 0, 0x9000, 0x0020, 1, true, false, false},
      {"0302h to the entry", 0x0302, 0, 0x9000, 0x0020, 1, true, false, false},
      {"0301h to an IRET", 0x0301, 0, 0x0070, 0x0000, 1, false, false, false},
      {"0301h where no code is known", 0x0301, 0, 0x9000, 0x0030, 1, false, false, true},
  };
  for (const Case& c : cases) {
    RealModeRegs r{};
    r.setAx(0x1234);
    r.setBx(0x00F0);
    r.setCx(0x0F0F);
    r.setSi(c.si);
    r.ds = 0x4321;
    r.cs = c.cs;
    r.ip = c.ip;
    std::memcpy(pc().memory().host(at, sizeof r), &r, sizeof r);
    int before = calls;
    Regs d;
    d.ax = c.function;
    d.bx = c.vector;
    d.es = rec.dx;
    d.di = 0;
    Int31(d);
    EXPECT_EQ(d.carry, c.dpmiCarry) << c.what;
    EXPECT_EQ(calls - before, c.ran ? 1 : 0) << c.what;
    RealModeRegs out;
    std::memcpy(&out, pc().memory().host(at, sizeof out), sizeof out);
    if (c.ran) {
      EXPECT_EQ(seen.ds, 0x4321) << c.what;
      EXPECT_EQ(seen.ss, pcv::dos::sysarea::kHostStackSeg) << c.what;  // SS:SP 0: the host's stack
      EXPECT_EQ(out.ax(), 0x1235) << c.what;
      EXPECT_EQ(out.dx(), 0x0FFF) << c.what;
      EXPECT_EQ(out.es, 0x4322) << c.what;
      EXPECT_EQ(out.ss, 0) << c.what;
    } else {
      EXPECT_EQ(out.ax(), 0x1234) << c.what;
    }
    EXPECT_EQ(out.carry(), c.realCarry) << c.what;
  }
  // Stack words cannot come from native protected-mode code.
  Regs words;
  words.ax = 0x0300;
  words.bx = 0x65;
  words.cx = 2;
  words.es = rec.dx;
  Int31(words);
  EXPECT_TRUE(words.carry);
  EXPECT_EQ(words.ax, 0x8021);
}

TEST_F(DpmiTest, Vectors_RealAndProtectedMode) {
  Regs g = Call(0x0200, 0x0013);
  EXPECT_EQ((uint32_t(g.cx) << 16) | g.dx, pcv::dos::IretAddress());
  // A vector that DOS serves points at its system stub.
  Regs dos = Call(0x0200, 0x0021);
  EXPECT_EQ((uint32_t(dos.cx) << 16) | dos.dx, pcv::dos::SystemStubAddress(0x21));
  ASSERT_FALSE(Call(0x0201, 0x0013, 0x1234, 0x5678).carry);
  EXPECT_EQ(pcv::dos::GetVector(0x13), 0x12345678u);

  Regs p = Call(0x0204, 0x0050);
  ASSERT_FALSE(p.carry);
  Regs sel = Call(0x0000, 0, 1);
  ASSERT_FALSE(Call(0x0205, 0x0050, sel.ax, 0x0100).carry);
  Regs back = Call(0x0204, 0x0050);
  EXPECT_EQ(back.cx, sel.ax);
  EXPECT_EQ(back.dx, 0x0100);
  EXPECT_EQ(Call(0x0205, 0x0050, 0x1234, 0).ax, 0x8022);
}

}  // namespace
