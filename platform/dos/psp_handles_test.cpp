// Handle tables of DOS programs' PSPs against those of Windows tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/program.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace pcv::dos;

int g_handle = -1;
uint16_t g_psp = 0;

// A resident module that opens its file when it starts, as a vendor stack
// opens its devices, and stays.
int HolderMain(DosProgramContext& ctx) {
  uint16_t err = 0;
  g_handle = Open("C:\\F.TXT", kOpenRead, &err);
  g_psp = ctx.psp;
  ctx.keep(0, 0x20);
}
// A program that leaves a file open, locked, when it ends.
int LeakerMain(DosProgramContext&) {
  uint16_t err = 0;
  return Open("C:\\F.TXT", kOpenRead | 0x10, &err) >= 0 ? 0 : 1;
}

const pcv::ModuleDef kHolder{.name = "HOLDER", .fileName = "HOLDER.COM",
                             .kind = pcv::ModuleKind::DosProgram, .dosMain = HolderMain};
const pcv::ModuleDef kLeaker{.name = "LEAKER", .fileName = "LEAKER.COM",
                             .kind = pcv::ModuleKind::DosProgram, .dosMain = LeakerMain};
pcv::ModuleRegistration regHolder(kHolder);
pcv::ModuleRegistration regLeaker(kLeaker);

class PspHandlesTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(kHolder, "C:\\NB");
    installModule(kLeaker, "C:\\NB");
    writeFile("C:\\F.TXT", "resident data");
  }
};

TEST_F(PspHandlesTest, ResidentModule_FindsItsHandlesThroughItsPsp) {
  auto r = RunDosProgram("C:\\NB\\HOLDER.COM");
  ASSERT_TRUE(r.ran);
  ASSERT_TRUE(r.resident);
  ASSERT_GE(g_handle, 5);
  std::string read;
  bool ownTableHasIt = true;
  spawn("windows task", [&] {
    ownTableHasIt = FileOfHandle(g_handle) != nullptr;
    RealModeRegs regs{};
    regs.setAh(0x51);
    CallInterrupt(0x21, regs);
    uint16_t own = regs.bx();
    regs.setAh(0x50);
    regs.setBx(g_psp);
    CallInterrupt(0x21, regs);
    char buf[32] = {};
    uint16_t err = 0;
    int32_t n = Read(g_handle, buf, sizeof buf - 1, &err);
    if (n > 0) read.assign(buf, n);
    regs.setAh(0x50);
    regs.setBx(own);
    CallInterrupt(0x21, regs);
    EXPECT_EQ(FileOfHandle(g_handle), nullptr);
  });
  run();
  EXPECT_FALSE(ownTableHasIt);
  EXPECT_EQ(read, "resident data");
}

TEST_F(PspHandlesTest, ProgramEnd_ClosesItsFiles) {
  auto r = RunDosProgram("C:\\NB\\LEAKER.COM");
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(r.exitCode, 0);
  uint16_t err = 0;
  int h = Open("C:\\F.TXT", kOpenRead | 0x10, &err);
  EXPECT_GE(h, 0) << "the ended program still holds the file, error " << err;
  Close(h, &err);
}

}  // namespace
