// The DOS network module core: command line, exit codes, XBUFFER, chunked
// writing and the pop-up hot key, through the loopback module and a module
// whose write is scripted.
#include <cstring>
#include <string>
#include <vector>

#include "netback/testing/loopback_backend.h"
#include "platform/dos/bios.h"
#include "platform/dos/environment.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/mcb.h"
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"
#include "testsupport/pc_fixture.h"

namespace pcv::net {
namespace {

// A back end whose write sends what a script says, chunk by chunk.
struct ChunkScript {
  std::vector<int> answers;  // per call: bytes sent, or -1 for would block
  std::vector<WORD> asked;
};
ChunkScript chunks;

void ScriptedWrite(NetCall& c) {
  size_t i = chunks.asked.size();
  chunks.asked.push_back(c.rec().writeLength);
  int a = i < chunks.answers.size() ? chunks.answers[i] : c.rec().writeLength;
  if (a < 0) return c.failQuietly(35);
  c.succeed(static_cast<INT>(a));
}

const BackEnd kChunk{
    .info = {"CHUNK", 98, "Chunk test stack"},
    .handlers = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ScriptedWrite},
};
const ModuleDef kChunkExe{.name = "NBCHUNKM", .fileName = "NBCHUNK.EXE", .kind = ModuleKind::DosProgram,
                          .dosMain = DosModule<kChunk>::Main};
ModuleRegistration regChunk(kChunkExe);

class DosModuleTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(loopback::kExe, "C:\\NB");
    installModule(kChunkExe, "C:\\NB");
  }
  LinearMemory& mem() { return pc().memory(); }
  NetConfigTable* Record(uint16_t seg) {
    return reinterpret_cast<NetConfigTable*>(mem().host(win16::RealToLinear(seg, 0), sizeof(NetConfigTable)));
  }
  // A request through the dispatcher of byte 30, as a far call.
  void Dispatch(uint16_t seg, WORD code) {
    NetConfigTable* r = Record(seg);
    r->request = code;
    FARPTR d = r->dispatcher;
    dos::RealModeRegs regs{};
    ASSERT_TRUE(dos::CallRealMode(win16::SELECTOROF(d), win16::OFFSETOF(d), regs));
  }
  // A 12-byte lookback block in conventional memory.
  uint16_t LookbackBlock(WORD signature, WORD flags) {
    uint16_t seg = pc().state<dos::McbChain>().allocate(1, dos::McbChain::kOwnerDos);
    uint8_t* b = mem().host(win16::RealToLinear(seg, 0), 16);
    std::memset(b, 0, 16);
    std::memcpy(b, &signature, 2);
    std::memcpy(b + 2, &flags, 2);
    return seg;
  }
};

struct StartCase {
  const char* args;
  int exitCode;
  bool resident;
  int vector;           // the vector it hooked, -1 none
  const char* output;   // a text the output holds
};

TEST_F(DosModuleTest, Start_CommandLineAndExitCodes) {
  const StartCase cases[] = {
      {"", 0, true, 0x64, ")\r\n"},
      {" 96", 0, true, 0x60, ") using int 96\r\n"},
      {" 126", 0, true, 0x7E, ") using int 126\r\n"},
      // Never a system vector, and N + 1 must lie in the scanned range too.
      {" 33", 3, false, -1, "LOOP: usage: interrupt number 96-126"},
      {" 127", 3, false, -1, "LOOP: usage"},
      {" 200", 3, false, -1, "LOOP: usage"},
      {" 1 2 3", 0, true, -1, ")LOOP: too many arguments\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto before21 = dos::GetVector(0x21);
    auto r = dos::RunDosProgram(std::string("C:\\NB\\NBLOOP.EXE") + c.args);
    ASSERT_TRUE(r.ran) << r.error;
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.resident, c.resident);
    EXPECT_EQ(r.output.rfind("LOOP net module 2.0 (", 0), 0u) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    EXPECT_EQ(dos::GetVector(0x21), before21);
    if (!c.resident) continue;
    uint16_t seg = static_cast<uint16_t>(r.psp + 0x10);
    NetConfigTable* rec = Record(seg);
    EXPECT_EQ(rec->signature, kNetSignature);
    EXPECT_EQ(rec->moduleSegment, r.psp);
    EXPECT_EQ(rec->status, 0x18);
    EXPECT_EQ(rec->typeCode, 99);
    EXPECT_EQ(rec->hooked, c.vector >= 0 ? 1 : 0);
    if (c.vector >= 0) {
      EXPECT_EQ(dos::GetVector(static_cast<uint8_t>(c.vector)), dos::MakeSegPtr(seg, modlayout::kIsr));
      // The signature three bytes into the handler.
      EXPECT_EQ(std::memcmp(mem().host(win16::RealToLinear(seg, modlayout::kIsr + 3), 9), "peltonet", 9), 0);
      dos::RealModeRegs regs{};
      ASSERT_TRUE(dos::CallInterrupt(static_cast<uint8_t>(c.vector), regs));
      EXPECT_EQ(regs.ax(), seg);
    }
    ASSERT_TRUE(dos::UnloadResident(r.psp));
  }
}

TEST_F(DosModuleTest, Start_SecondOnSameVectorRefusedOtherLoads) {
  auto first = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE 100");
  ASSERT_TRUE(first.resident);
  auto vector = dos::GetVector(100);
  auto again = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE 100");
  EXPECT_EQ(again.exitCode, 5);
  EXPECT_FALSE(again.resident);
  EXPECT_NE(again.output.find("\r\nThe KTR X-Server network module is already loaded.\r\n"), std::string::npos);
  EXPECT_EQ(dos::GetVector(100), vector);
  auto other = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE 101");
  EXPECT_TRUE(other.resident);
}

TEST_F(DosModuleTest, Start_StackMissingEndsWithTwo) {
  pc().config().settings["LOOPNET.Absent"] = "1";
  auto before = dos::GetVector(0x64);
  uint16_t lb = LookbackBlock(kNetSignature, 0);
  auto r = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE " + std::to_string(lb) + " 0");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.output.find("Loopback test stack software not ready\r\n"), std::string::npos);
  EXPECT_EQ(mem().read16(win16::RealToLinear(lb, 6)), 2);
  auto plain = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE");
  EXPECT_EQ(plain.exitCode, 2);
  EXPECT_EQ(dos::GetVector(0x64), before);
}

TEST_F(DosModuleTest, Start_Lookback) {
  uint16_t bad = LookbackBlock(0x1234, 1);
  std::vector<uint8_t> was(mem().host(win16::RealToLinear(bad, 0), 12), mem().host(win16::RealToLinear(bad, 0), 12) + 12);
  auto r = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE " + std::to_string(bad) + " 0");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("lookback not found at " + std::to_string(bad) + ":0\r\n"), std::string::npos);
  EXPECT_EQ(std::vector<uint8_t>(mem().host(win16::RealToLinear(bad, 0), 12), mem().host(win16::RealToLinear(bad, 0), 12) + 12), was);

  auto before = dos::GetVector(0x64);
  uint16_t good = LookbackBlock(kNetSignature, 1);
  auto ok = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE " + std::to_string(good) + " 0");
  ASSERT_TRUE(ok.resident) << ok.output;
  uint16_t seg = static_cast<uint16_t>(ok.psp + 0x10);
  EXPECT_EQ(mem().read16(win16::RealToLinear(good, 4)), seg);
  EXPECT_EQ(mem().read16(win16::RealToLinear(good, 6)), 1);
  EXPECT_NE(ok.output.find("LOOP loaded at "), std::string::npos);
  EXPECT_EQ(Record(seg)->hooked, 0);
  EXPECT_EQ(dos::GetVector(0x64), before);
}

TEST_F(DosModuleTest, Start_XbufferSizesTheNetBuffer) {
  const std::pair<const char*, int> cases[] = {{nullptr, 4}, {"0", 4}, {"33", 4}, {"-1", 4},
                                               {"abc", 4},   {"32", 32}, {"8", 8}};
  for (auto [value, kb] : cases) {
    SCOPED_TRACE(value ? value : "(none)");
    if (value) dos::SetEnv("XBUFFER", value);
    else dos::UnsetEnv("XBUFFER");
    auto r = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE");
    ASSERT_TRUE(r.resident) << r.output;
    NetConfigTable* rec = Record(static_cast<uint16_t>(r.psp + 0x10));
    EXPECT_EQ(rec->bufferKb, kb);
    ASSERT_NE(rec->bufferSegment, 0);
    bool found = false;
    for (auto& b : pc().state<dos::McbChain>().walk()) {
      if (b.mcbSegment + 1 == rec->bufferSegment) {
        found = true;
        EXPECT_EQ(b.paragraphs, kb * 64);
        EXPECT_EQ(b.owner, r.psp);
      }
    }
    EXPECT_TRUE(found);
    ASSERT_TRUE(dos::UnloadResident(r.psp));
  }
}

// Request 6 goes to the back end's write in chunks of 512 bytes.
TEST_F(DosModuleTest, WriteAll_ChunksOf512) {
  auto r = dos::RunDosProgram("C:\\NB\\NBCHUNK.EXE");
  ASSERT_TRUE(r.resident) << r.output;
  uint16_t seg = static_cast<uint16_t>(r.psp + 0x10);
  NetConfigTable* rec = Record(seg);
  rec->buffer = dos::MakeSegPtr(rec->bufferSegment, 0);
  struct Case {
    WORD length;
    std::vector<int> answers;
    std::vector<WORD> asked;
    WORD result;
    WORD error;
  };
  const Case cases[] = {
      {1300, {}, {512, 512, 276}, 1300, 0},
      {1300, {512, -1}, {512, 512}, 512, 35},
      {1300, {-1}, {512}, 0xFFFF, 35},
      {1300, {512, 0}, {512, 512}, 512, 35},  // nothing sent counts as would block
      {0, {}, {}, 0xFFFF, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked.size());
    chunks = ChunkScript{c.answers, {}};
    rec->writeLength = c.length;
    Dispatch(seg, NET_WRITE);
    EXPECT_EQ(chunks.asked, c.asked);
    EXPECT_EQ(rec->result, c.result);
    EXPECT_EQ(rec->error, c.error);
    EXPECT_EQ(FARPTR{rec->buffer}, dos::MakeSegPtr(rec->bufferSegment, 0));
  }
  // A code the module does not serve.
  rec->errorText = 0;
  Dispatch(seg, NET_RUNCLIENT);
  EXPECT_EQ(rec->errorText, 1);
}

// Request 17 hands out the hook table; the keyboard hook takes the hot key
// out of the BIOS buffer only when its shift state matches exactly, and the
// pop-up interrupt N + 1 is raised at the next safe moment.
TEST_F(DosModuleTest, Popup_HotKeyExactShiftState) {
  auto r = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE 100");
  ASSERT_TRUE(r.resident) << r.output;
  uint16_t seg = static_cast<uint16_t>(r.psp + 0x10);
  NetConfigTable* rec = Record(seg);
  int popups = 0;
  dos::RegisterInterrupt(101, [&](dos::RealModeRegs&) { ++popups; });
  rec->hotKeyShift = 2;   // Ctrl
  rec->hotKeyScan = 0x3B; // F1
  rec->buffer = dos::MakeSegPtr(rec->bufferSegment, 0);
  Dispatch(seg, NET_INITPOPUP);
  EXPECT_EQ(rec->result, 1);
  FARPTR table = mem().read32(win16::RealToLinear(rec->bufferSegment, 0));
  EXPECT_EQ(table, dos::MakeSegPtr(seg, modlayout::kHookTable));
  uint32_t t = win16::RealToLinear(seg, modlayout::kHookTable);
  const WORD vectors[] = {0x08, 0x09, 0x10, 0x16, 0x21, 0x28, 0x33};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(mem().read16(t + i * 10), vectors[i]);
  EXPECT_EQ(mem().read16(t + 70), 0xFFFF);
  auto hook = [&](int row) {
    FARPTR h = mem().read32(t + row * 10 + 2);
    dos::RealModeRegs regs{};
    dos::CallRealMode(win16::SELECTOROF(h), win16::OFFSETOF(h), regs);
  };
  uint32_t bda = win16::RealToLinear(0x40, 0);
  bios::SetShiftFlags(bios::kCtrl | bios::kAlt);
  ASSERT_TRUE(bios::PushKey(0x3B, 0));
  hook(1);
  EXPECT_NE(mem().read16(bda + bios::kKeyHead), mem().read16(bda + bios::kKeyTail));
  hook(0);
  EXPECT_EQ(popups, 0);
  bios::SetShiftFlags(bios::kCtrl);
  hook(1);
  EXPECT_EQ(mem().read16(bda + bios::kKeyHead), mem().read16(bda + bios::kKeyTail));
  hook(0);
  EXPECT_EQ(popups, 1);
  hook(0);
  EXPECT_EQ(popups, 1);
}

// Requests 13 and 14: the mouse driver gets a handler that raises N; the
// keyboard interrupt raises N with the scan code in AH.  And the PLDEBUG
// report at the close-all.
TEST_F(DosModuleTest, MouseKeyboardHooksAndDebugReport) {
  dos::SetEnv("PLDEBUG", "");
  auto r = dos::RunDosProgram("C:\\NB\\NBLOOP.EXE 100");
  ASSERT_TRUE(r.resident) << r.output;
  uint16_t seg = static_cast<uint16_t>(r.psp + 0x10);
  dos::RealModeRegs mouse{};
  dos::RegisterInterrupt(0x33, [&](dos::RealModeRegs& regs) { mouse = regs; });
  Dispatch(seg, NET_HOOKMOUSE);
  EXPECT_EQ(mouse.ax(), 0x000C);
  EXPECT_EQ(mouse.cx(), 0x7F);
  EXPECT_EQ(mouse.es, seg);
  EXPECT_EQ(std::memcmp(mem().host(win16::RealToLinear(seg, mouse.dx()), 3), "\xCD\x64\xCB", 3), 0);
  int raised = 0;
  uint8_t scan = 0;
  dos::RegisterRealModeEntry(0x9000, 0, [&](dos::RealModeRegs& regs) {
    ++raised;
    scan = regs.ah();
  });
  dos::SetVector(100, dos::MakeSegPtr(0x9000, 0));
  dos::RealModeRegs event{};
  dos::CallRealMode(mouse.es, mouse.dx(), event);
  EXPECT_EQ(raised, 1);
  Dispatch(seg, NET_HOOKKEYBOARD);
  EXPECT_EQ(dos::GetVector(0x09), dos::MakeSegPtr(seg, modlayout::kKeyboard));
  ASSERT_TRUE(bios::PushKey(0x1E, 'a'));
  dos::RealModeRegs key{};
  ASSERT_TRUE(dos::CallInterrupt(0x09, key));
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(scan, 0x1E);
  size_t before = dos::ConsoleOutput().size();
  Dispatch(seg, NET_CLOSEALL);
  EXPECT_EQ(dos::ConsoleOutput().substr(before),
            "available near heap memory: 16384 bytes\r\nnumber of malloc calls: 0\r\n");
}

}  // namespace
}  // namespace pcv::net
