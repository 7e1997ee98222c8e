// DOS programs: PSP, environment, memory, DTA and the boot-file phase.
#include "platform/dos/program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/dos/dta.h"
#include "platform/dos/environment.h"
#include "platform/dos/int2f.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/mcb.h"
#include "platform/dos/realmode.h"
#include "platform/pc/pc.h"
#include "testsupport/pc_fixture.h"

namespace {

using pcv::dos::DosProgramContext;
using pcv::dos::RealModeRegs;

// The probe runs whatever the test hands it as a DOS program.
std::function<int(DosProgramContext&)> g_probe;
int ProbeMain(DosProgramContext& ctx) { return g_probe ? g_probe(ctx) : 0; }

// A resident stand-in that prints its arguments and stays.
int StayMain(DosProgramContext& ctx) {
  ctx.print("stay" + ctx.commandTail + "\r\n");
  ctx.keep(0, 0x20);
}

const pcv::ModuleDef kProbe{.name = "PROBE", .fileName = "PROBE.EXE",
                            .kind = pcv::ModuleKind::DosProgram, .dosMain = ProbeMain};
const pcv::ModuleDef kStay{.name = "STAY", .fileName = "STAY.COM",
                           .kind = pcv::ModuleKind::DosProgram, .dosMain = StayMain};
pcv::ModuleRegistration regProbe(kProbe);
pcv::ModuleRegistration regStay(kStay);

using pcv::dos::CallRegs;

class ProgramTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(kProbe, "C:\\NB");
    installModule(kStay, "C:\\NB");
    pcv::dos::MasterEnvironment().vars["PATH"] = "C:\\NB";
    g_probe = nullptr;
  }
  void TearDown() override {
    g_probe = nullptr;
    PcFixture::TearDown();
  }
  pcv::dos::McbChain& mcb() { return pc().state<pcv::dos::McbChain>(); }
};

TEST_F(ProgramTest, RunDosProgram_PspEnvironmentAndExitCode) {
  pcv::dos::MasterEnvironment().vars["NBDIR"] = "C:\\NB";
  std::string tail, env, progPath, mcbName;
  uint16_t envOwner = 0, pspOwner = 0, jftFirst = 0;
  g_probe = [&](DosProgramContext& ctx) -> int {
    uint8_t* psp = ctx.at(ctx.psp, 0, 0x100);
    EXPECT_EQ(psp[0], 0xCD);
    EXPECT_EQ(psp[1], 0x20);
    jftFirst = psp[0x18];
    tail.assign(reinterpret_cast<char*>(psp + 0x81), psp[0x80]);
    EXPECT_EQ(psp[0x81 + psp[0x80]], 0x0D);
    uint16_t envSeg = static_cast<uint16_t>(psp[0x2C] | (psp[0x2D] << 8));
    EXPECT_EQ(envSeg, ctx.envSegment);
    const char* e = reinterpret_cast<const char*>(ctx.at(envSeg, 0, 256));
    while (*e) {
      env += std::string(e) + ";";
      e += std::strlen(e) + 1;
    }
    EXPECT_EQ(e[1], 1);  // the word 1, then the program's path
    progPath = e + 3;
    auto& mem = pcv::Pc::current().memory();
    envOwner = mem.read16(win16::RealToLinear(static_cast<uint16_t>(envSeg - 1), 1));
    pspOwner = mem.read16(win16::RealToLinear(static_cast<uint16_t>(ctx.psp - 1), 1));
    mcbName.assign(reinterpret_cast<const char*>(ctx.at(static_cast<uint16_t>(ctx.psp - 1), 8, 8)), 5);
    // Console: 09h up to '$', 02h one character, 40h on handle 1.
    std::memcpy(ctx.at(ctx.imageSegment(), 0, 6), "dos $x", 6);
    ctx.int21(CallRegs(0x0900, 0, 0, 0, ctx.imageSegment()));
    ctx.int21(CallRegs(0x0200, 0, '!'));
    ctx.print("\r\nline two\r\n");
    ctx.exit(7);
  };
  auto r = pcv::dos::RunDosProgram("probe  A B");
  ASSERT_TRUE(r.ran) << r.error;
  EXPECT_EQ(r.exitCode, 7);
  EXPECT_FALSE(r.resident);
  EXPECT_EQ(tail, "  A B");
  EXPECT_NE(env.find("NBDIR=C:\\NB;"), std::string::npos) << env;
  EXPECT_EQ(progPath, "C:\\NB\\PROBE.EXE");
  EXPECT_EQ(envOwner, r.psp);
  EXPECT_EQ(pspOwner, r.psp);
  EXPECT_EQ(mcbName, "PROBE");
  EXPECT_EQ(jftFirst, 1);
  EXPECT_EQ(r.output, "dos !\r\nline two\r\n");
  // Reported by line, as `pcvosta` prints them.
  auto& lines = pc().reports();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "dos !");
  EXPECT_EQ(lines.back(), "line two");
  // Its blocks went back with it.
  for (auto& b : mcb().walk()) EXPECT_NE(b.owner, r.psp);
  EXPECT_TRUE(mcb().valid());
}

TEST_F(ProgramTest, RunDosProgram_NotFoundOrNotAProgram) {
  writeFile("C:\\NB\\JUNK.EXE", "MZ not a module");
  struct Case {
    const char* line;
    const char* error;
  };
  for (Case c : {Case{"NOSUCH", "Bad command or file name"}, Case{"C:\\NB\\JUNK.EXE", "Error in EXE file"},
                 Case{"   ", "Bad command or file name"}, Case{"D:\\PROBE", "Bad command or file name"}}) {
    auto r = pcv::dos::RunDosProgram(c.line);
    EXPECT_FALSE(r.ran) << c.line;
    EXPECT_EQ(r.error, c.error) << c.line;
  }
}

TEST_F(ProgramTest, Memory_AllocateResizeFree) {
  uint16_t largestBefore = mcb().largestFree();
  struct Step {
    const char* what;
    uint16_t ax;
    int block;       // which earlier block ES names (-1: none, -2: a bogus segment)
    uint16_t bx;
    uint16_t error;  // 0: succeeds
  };
  const Step steps[] = {
      {"allocate A", 0x4800, -1, 0x0100, 0},
      {"allocate B", 0x4800, -1, 0x0040, 0},
      {"allocate all memory", 0x4800, -1, 0xFFFF, 8},
      {"shrink A", 0x4A00, 0, 0x0080, 0},
      {"grow A into its freed tail", 0x4A00, 0, 0x0100, 0},
      {"grow A into B", 0x4A00, 0, 0x0200, 8},
      {"free B", 0x4900, 1, 0, 0},
      {"free B again", 0x4900, 1, 0, 9},
      {"resize the freed B", 0x4A00, 1, 0x10, 9},
      {"free a segment that is no block", 0x4900, -2, 0, 9},
      {"grow A over B's place", 0x4A00, 0, 0x0200, 0},
  };
  g_probe = [&](DosProgramContext& ctx) {
    std::vector<uint16_t> blocks;
    for (const Step& s : steps) {
      uint16_t es = s.block >= 0 ? blocks[s.block] : s.block == -2 ? static_cast<uint16_t>(ctx.psp + 3) : 0;
      RealModeRegs r = ctx.int21(CallRegs(s.ax, s.bx, 0, es));
      EXPECT_EQ(r.carry(), s.error != 0) << s.what;
      if (s.error) {
        EXPECT_EQ(r.ax(), s.error) << s.what;
        if (s.error == 8) {
          EXPECT_LT(r.bx(), s.bx) << s.what;  // the most there is
        }
      } else if (s.ax == 0x4800) {
        blocks.push_back(r.ax());
        // The new block belongs to the program.
        EXPECT_EQ(pcv::Pc::current().memory().read16(win16::RealToLinear(static_cast<uint16_t>(r.ax() - 1), 1)),
                  ctx.psp);
      }
      EXPECT_TRUE(pcv::Pc::current().state<pcv::dos::McbChain>().valid()) << s.what;
    }
    return 0;
  };
  auto r = pcv::dos::RunDosProgram("PROBE");
  ASSERT_TRUE(r.ran);
  // What it did not free went back when it ended.
  EXPECT_EQ(mcb().largestFree(), largestBefore);
}

TEST_F(ProgramTest, PspAndDta_FollowTheProgram) {
  g_probe = [&](DosProgramContext& ctx) {
    EXPECT_EQ(ctx.int21(CallRegs(0x5100)).bx(), ctx.psp);
    EXPECT_EQ(ctx.int21(CallRegs(0x6200)).bx(), ctx.psp);
    // The DTA starts at PSP:80h.
    RealModeRegs d = ctx.int21(CallRegs(0x2F00));
    EXPECT_EQ(d.es, ctx.psp);
    EXPECT_EQ(d.bx(), 0x80);
    EXPECT_EQ(pcv::dos::CurrentDtaLinear(), win16::RealToLinear(ctx.psp, 0x80));
    ctx.int21(CallRegs(0x1A00, 0, 0x0200, 0, ctx.imageSegment()));
    d = ctx.int21(CallRegs(0x2F00));
    EXPECT_EQ(d.es, ctx.imageSegment());
    EXPECT_EQ(d.bx(), 0x0200);
    EXPECT_EQ(pcv::dos::CurrentDtaLinear(), win16::RealToLinear(ctx.imageSegment(), 0x200));
    // 50h switches the PSP for this program's later calls.
    ctx.int21(CallRegs(0x5000, 0x1234));
    EXPECT_EQ(ctx.int21(CallRegs(0x5100)).bx(), 0x1234);
    ctx.int21(CallRegs(0x5000, ctx.psp));
    // InDOS: non-zero while a DOS call runs, zero between calls.
    RealModeRegs in = ctx.int21(CallRegs(0x3400));
    uint32_t flag = win16::RealToLinear(in.es, in.bx());
    EXPECT_EQ(pcv::Pc::current().memory().read8(flag), 0);
    uint8_t during = 0;
    pcv::dos::RegisterInt21(0xF0, [&](RealModeRegs&) { during = pcv::Pc::current().memory().read8(flag); });
    ctx.int21(CallRegs(0xF000));
    EXPECT_EQ(during, 1);
    return 0;
  };
  ASSERT_TRUE(pcv::dos::RunDosProgram("PROBE").ran);
}

TEST_F(ProgramTest, Exit_RestoresVectorsLeftInFreedMemory) {
  auto before = pcv::dos::GetVector(0x70);
  g_probe = [&](DosProgramContext& ctx) {
    pcv::dos::RegisterRealModeEntry(ctx.imageSegment(), 0, [](RealModeRegs&) {});
    ctx.int21(CallRegs(0x2570, 0, 0, 0, ctx.imageSegment()));
    return 0;  // ends without putting it back
  };
  auto r = pcv::dos::RunDosProgram("PROBE");
  ASSERT_TRUE(r.ran);
  EXPECT_EQ(pcv::dos::GetVector(0x70), before);
  EXPECT_FALSE(pcv::dos::HasRealModeEntry(static_cast<uint16_t>(r.psp + 0x10), 0));
}

TEST_F(ProgramTest, Keep_KeepsTheParagraphsAsked) {
  auto r = pcv::dos::RunDosProgram("STAY /Q");
  ASSERT_TRUE(r.ran);
  EXPECT_TRUE(r.resident);
  EXPECT_EQ(r.output, "stay /Q\r\n");
  auto res = pcv::dos::ResidentPrograms();
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(res[0].name, "STAY");
  EXPECT_EQ(res[0].paragraphs, 0x20);
  // 4Dh tells the parent it stayed resident.
  g_probe = [](DosProgramContext& ctx) {
    RealModeRegs rc = ctx.int21(CallRegs(0x4D00));
    return rc.ah() == 3 ? 0 : 1;
  };
  EXPECT_EQ(pcv::dos::RunDosProgram("PROBE").exitCode, 0);
}

TEST_F(ProgramTest, Exec_RunsAChildWithItsTail) {
  struct Case {
    const char* path;
    uint16_t error;  // 0: runs
  };
  std::vector<std::pair<uint16_t, uint16_t>> results;  // (carry ? AX : 0, 4Dh)
  g_probe = [&](DosProgramContext& ctx) {
    for (Case c : {Case{"C:\\NB\\STAY.COM", 0}, Case{"C:\\NB\\NONE.EXE", 2}, Case{"STAY", 2}}) {
      uint16_t seg = ctx.imageSegment();
      uint8_t* img = ctx.at(seg, 0, 0x100);
      std::memset(img, 0, 0x100);
      std::strcpy(reinterpret_cast<char*>(img), c.path);
      const char tail[] = "\x06 /L 12\r";
      std::memcpy(img + 0x80, tail, sizeof tail);
      // Parameter block at 40h: environment 0 (the parent's), tail at seg:80h.
      img[0x42] = 0x80;
      img[0x44] = static_cast<uint8_t>(seg);
      img[0x45] = static_cast<uint8_t>(seg >> 8);
      RealModeRegs r = ctx.int21(CallRegs(0x4B00, 0x40, 0, seg, seg));
      EXPECT_EQ(r.carry(), c.error != 0) << c.path;
      RealModeRegs rc = ctx.int21(CallRegs(0x4D00));
      results.emplace_back(r.carry() ? r.ax() : 0, rc.ax());
    }
    return 0;
  };
  auto r = pcv::dos::RunDosProgram("PROBE");
  ASSERT_TRUE(r.ran);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0], std::make_pair(uint16_t(0), uint16_t(0x0300)));  // stayed resident
  EXPECT_EQ(results[1].first, 2);
  EXPECT_EQ(results[2].first, 2);  // EXEC looks only where the name says, not along PATH
  EXPECT_EQ(r.output.find("stay /L 12\r\n"), 0u) << r.output;
}

TEST_F(ProgramTest, BootPhase_RunsConfigSysAutoexecAndWinstart) {
  writeFile("C:\\CONFIG.SYS",
            "FILES=30\r\nDEVICE=C:\\NB\\STAY.COM /D\r\nDEVICEHIGH SIZE=100 C:\\NB\\STAY.COM /H\r\n"
            "DEVICE=C:\\DOS\\MISSING.SYS\r\n");
  writeFile("C:\\AUTOEXEC.BAT",
            "@ECHO OFF\r\nREM comment\r\nSET PATH=\r\nSET NBDIR=C:\\NB\r\nPATH C:\\DOS;%NBDIR%\r\n"
            "ECHO path is %PATH%\r\nLH STAY /A\r\nNOSUCH\r\nPROBE\r\nWIN\r\nECHO after windows\r\n");
  writeFile("C:\\WINDOWS\\WINSTART.BAT", "C:\\NB\\STAY /W\r\n");
  bool windowsDuringPhase = true;
  g_probe = [&](DosProgramContext&) {
    RealModeRegs r{};
    r.setAx(0x1600);
    pcv::dos::CallInterrupt(0x2F, r);
    windowsDuringPhase = (r.al() & 0x7F) != 0;
    return 3;
  };
  auto boot = pcv::dos::RunBootPhase();
  const std::string& out = pcv::dos::ConsoleOutput();
  EXPECT_NE(out.find("stay /D\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("stay /H\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Bad or missing C:\\DOS\\MISSING.SYS\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("path is C:\\DOS;C:\\NB\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("stay /A\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Bad command or file name\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("stay /W\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("after windows"), std::string::npos) << out;
  EXPECT_EQ(out.find("comment"), std::string::npos) << out;
  EXPECT_FALSE(windowsDuringPhase);
  EXPECT_TRUE(pcv::dos::WindowsRunning());
  EXPECT_EQ(pcv::dos::GetEnv("NBDIR").value_or(""), "C:\\NB");
  // Four residents (two device lines, AUTOEXEC, WINSTART) stay in memory.
  EXPECT_EQ(pcv::dos::ResidentPrograms().size(), 4u);
  int probes = 0;
  for (auto& p : boot.programs) probes += p.ran && p.exitCode == 3 ? 1 : 0;
  EXPECT_EQ(probes, 1);
  EXPECT_TRUE(mcb().valid());
}

// Batch files that call one another several times each stop at the limit
// of batch runs instead of multiplying at every level of calls.
TEST_F(ProgramTest, BootPhase_BatchRunsAreBounded) {
  writeFile("C:\\AUTOEXEC.BAT", "CALL C:\\LOOP.BAT\r\n");
  writeFile("C:\\LOOP.BAT", "ECHO x\r\nCALL C:\\LOOP.BAT\r\nCALL C:\\LOOP.BAT\r\nCALL C:\\LOOP.BAT\r\n"
                             "CALL C:\\LOOP.BAT\r\n");
  auto boot = pcv::dos::RunBootPhase();
  EXPECT_EQ(boot.batchRuns, 100);
  const std::string& out = pcv::dos::ConsoleOutput();
  size_t lines = 0;
  for (size_t at = out.find("x\r\n"); at != std::string::npos; at = out.find("x\r\n", at + 1)) ++lines;
  EXPECT_EQ(lines, 99u) << "AUTOEXEC.BAT and 99 runs of LOOP.BAT";
}

}  // namespace
