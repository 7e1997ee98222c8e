// The PSP of a Windows task: its environment, command tail and a job file
// table that follows the task's own handles.
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/environment.h"
#include "platform/dos/files.h"
#include "platform/dos/psp.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace pcv::dos;
using pcv::testing::PcFixture;

using PspTest = PcFixture;

// The running task's PSP, read through its PDB selector.
const uint8_t* Psp() { return static_cast<const uint8_t*>(win16::HostPtrOf(win16::MAKELP(win16::GetCurrentPDB(), 0), 0x100)); }

uint8_t JftEntry(int handle) {
  const uint8_t* p = Psp();
  const uint16_t size = p[kPspJftSize] | (p[kPspJftSize + 1] << 8);
  EXPECT_EQ(size, 20);
  return p[0x18 + handle];
}

TEST_F(PspTest, TaskPsp_EnvironmentTailAndItsOwnHandles) {
  writeFile("C:\\F.TXT", "text");
  SetEnv("PSPTEST", "yes");
  int opened = -1;
  bool bChecked = false;
  spawn("A", [&] {
    const uint8_t* p = Psp();
    ASSERT_NE(p, nullptr);
    // The environment segment holds the task's variables.
    const uint16_t env = p[kPspEnvironment] | (p[kPspEnvironment + 1] << 8);
    ASSERT_NE(env, 0);
    const char* block = reinterpret_cast<const char*>(pc().memory().host(uint32_t(env) << 4, 16));
    bool found = false;
    for (const char* s = block; *s; s += std::string(s).size() + 1) found |= std::string(s) == "PSPTEST=yes";
    EXPECT_TRUE(found);
    // The table's far pointer names this PSP's own 18h.
    const auto pdbSeg = static_cast<uint16_t>(win16::GetSelectorBase(win16::GetCurrentPDB()) >> 4);
    EXPECT_EQ(p[kPspJftPointer] | (p[kPspJftPointer + 1] << 8), 0x18);
    EXPECT_EQ(p[kPspJftPointer + 2] | (p[kPspJftPointer + 3] << 8), pdbSeg);
    EXPECT_EQ(p[0x80], 0);     // an empty command tail
    EXPECT_EQ(p[0x81], 0x0D);  // ended by CR
    uint16_t err = 0;
    opened = Open("C:\\F.TXT", kOpenRead, &err);
    ASSERT_GE(opened, 5);
    EXPECT_NE(JftEntry(opened), 0xFF);
    while (!bChecked) win16::Yield();
    EXPECT_TRUE(Close(opened, &err));
    EXPECT_EQ(JftEntry(opened), 0xFF);
  });
  spawn("B", [&] {
    while (opened < 0) win16::Yield();
    // The handle is A's: B has no such handle, in its table or its PSP.
    EXPECT_EQ(FileOfHandle(opened), nullptr);
    EXPECT_EQ(JftEntry(opened), 0xFF);
    uint16_t err = 0;
    char c;
    EXPECT_LT(Read(opened, &c, 1, &err), 0);
    bChecked = true;
  });
  run();
  EXPECT_TRUE(bChecked);
}

TEST_F(PspTest, SetHandleCount_MovesTheTableOutOfThePspAndBack) {
  writeFile("C:\\F.TXT", "text");
  spawn("A", [&] {
    const uint8_t* p = Psp();
    auto word = [&](int at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); };
    const auto pdbSeg = static_cast<uint16_t>(win16::GetSelectorBase(win16::GetCurrentPDB()) >> 4);
    uint16_t err = 0;
    ASSERT_TRUE(SetHandleCount(30, &err));
    EXPECT_EQ(word(kPspJftSize), 30);
    const uint16_t seg = word(kPspJftPointer + 2);
    EXPECT_NE(seg, pdbSeg);
    const int h = Open("C:\\F.TXT", kOpenRead, &err);
    ASSERT_GE(h, 5);
    const uint8_t* table = pc().memory().host(win16::RealToLinear(seg, word(kPspJftPointer)), 30);
    EXPECT_NE(table[0], 0xFF);  // the standard handles came along
    EXPECT_NE(table[h], 0xFF);
    EXPECT_EQ(table[29], 0xFF);
    EXPECT_TRUE(Close(h, &err));
    ASSERT_TRUE(SetHandleCount(20, &err));
    EXPECT_EQ(word(kPspJftSize), 20);
    EXPECT_EQ(word(kPspJftPointer), 0x18);
    EXPECT_EQ(word(kPspJftPointer + 2), pdbSeg);
  });
  run();
}

}  // namespace
