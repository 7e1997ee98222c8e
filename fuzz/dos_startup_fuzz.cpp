// CONFIG.SYS, AUTOEXEC.BAT and batch files: the bytes, cut at NULs, are
// C:\CONFIG.SYS, C:\AUTOEXEC.BAT, WINSTART.BAT and C:\CALLED.BAT, run as the
// DOS phase of a boot runs them, with a resident program (C:\DOS\STAY.COM)
// they may load.
#include "fuzz/fuzz_pc.h"
#include "platform/dos/environment.h"
#include "platform/dos/program.h"

using namespace pcv;

namespace {

int StayMain(dos::DosProgramContext& ctx) {
  ctx.print("stay" + ctx.commandTail + "\r\n");
  ctx.keep(0, 0x20);
}

const ModuleDef kStay{.name = "STAY", .fileName = "STAY.COM", .kind = ModuleKind::DosProgram, .dosMain = StayMain};
ModuleRegistration reg(kStay);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzPc* pc = new fuzz::FuzzPc();
  // Residents and the environment stay with a PC: a fresh one each time.
  pc->renew();
  const auto files = fuzz::SplitAtNul(fuzz::Text(data, size), 4);
  pc->writeFile("C:\\DOS\\STAY.COM", ModuleStubText(kStay));
  pc->writeFile("C:\\CONFIG.SYS", files[0]);
  pc->writeFile("C:\\AUTOEXEC.BAT", files[1]);
  pc->writeFile("C:\\WINDOWS\\WINSTART.BAT", files[2]);
  pc->writeFile("C:\\CALLED.BAT", files[3]);
  dos::LoadMasterEnvironment();
  dos::RunBootPhase();
  return 0;
}
