// nbunload: removes a resident DOS network module from memory, from the DOS
// prompt.  The module is found by its signature over interrupts 60h-7Fh, or
// by the segment of its record given on the command line; it is told to
// shut down and free its network buffer, its vector goes back to what it
// replaced and every memory block its PSP owns is freed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netback/unload/nbunload.h"
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"
#include "platform/dos/regs.h"
#include "platform/kernel/module.h"
#include "socket/netconfig.h"

namespace pcv::net {

namespace {

using dos::DosProgramContext;
using dos::RealModeRegs;

constexpr char kSignature[] = "peltonet";
constexpr int kExitNotFound = 2;
constexpr int kExitScrambled = 8;
// The module's vector was hooked again by another program since: putting
// the old vector back would cut that program out of the chain.
constexpr int kExitVectorTaken = 9;
constexpr int kExitNoTable = 123;

NetConfigTable* RecordAt(const DosProgramContext& ctx, uint16_t seg) {
  return reinterpret_cast<NetConfigTable*>(ctx.at(seg, 0, sizeof(NetConfigTable)));
}

// FindNetModule: the record's segment, or 0.
uint16_t FindNetModule(DosProgramContext& ctx) {
  for (int v = 0x60; v <= 0x7F; ++v) {
    RealModeRegs h = ctx.int21(static_cast<uint16_t>(0x3500 | v));
    const uint8_t* p = ctx.at(h.es, static_cast<uint16_t>(h.bx() + 3), sizeof kSignature);
    if (!p || std::memcmp(p, kSignature, sizeof kSignature) != 0) continue;
    RealModeRegs call{};
    ctx.intr(static_cast<uint8_t>(v), call);
    NetConfigTable* rec = RecordAt(ctx, call.ax());
    if (!rec || rec->signature != kNetSignature) {
      ctx.print("net module scrambled\n");
      ctx.print("reboot before running PC-Pelto\n");
      ctx.exit(kExitScrambled);
    }
    return call.ax();
  }
  return 0;
}

// UnloadNetModule.
int UnloadNetModule(DosProgramContext& ctx, uint16_t seg) {
  NetConfigTable* rec = RecordAt(ctx, seg);
  if (!rec || rec->signature != kNetSignature) {
    char t[64];
    std::snprintf(t, sizeof t, "couldn't find config table at %u\n", seg);
    ctx.print(t);
    return kExitNoTable;
  }
  uint8_t vector = static_cast<uint8_t>(rec->interrupt);
  if (rec->hooked) {
    // Only while the vector still leads to this module (its handler lies in
    // the module's memory, which is the record's segment onwards).
    RealModeRegs h = ctx.int21(static_cast<uint16_t>(0x3500 | vector));
    uint32_t at = win16::RealToLinear(h.es, h.bx());
    const uint8_t* block = ctx.at(static_cast<uint16_t>(rec->moduleSegment - 1), 0, 16);
    uint32_t from = win16::RealToLinear(rec->moduleSegment, 0);
    uint32_t size = block ? uint32_t(block[3] | (block[4] << 8)) * 16 : 0;
    if (at < from || at >= from + size) {
      char t[96];
      std::snprintf(t, sizeof t, "interrupt %u was hooked again since: net module left loaded\n", vector);
      ctx.print(t);
      return kExitVectorTaken;
    }
  }
  rec->request = NET_CLOSEALL;
  rec->freeBuffer = 1;
  rec->zero42 = 0;
  RealModeRegs call{};
  call.ip = win16::OFFSETOF(rec->dispatcher);
  call.cs = win16::SELECTOROF(rec->dispatcher);
  // The dispatcher returns with RETF; a call from DOS code reaches it as a
  // far call would.
  dos::CallRealMode(call.cs, call.ip, call);
  rec = RecordAt(ctx, seg);
  if (rec->hooked) {
    FARPTR prev = rec->previousVector;
    ctx.int21(static_cast<uint16_t>(0x2500 | vector), 0, win16::OFFSETOF(prev), 0, win16::SELECTOROF(prev));
  }
  // Walk the arena from the PSP's own header: free every block it owns,
  // the last ('Z') one included.
  uint16_t psp = rec->moduleSegment;
  uint16_t mcb = static_cast<uint16_t>(psp - 1);
  for (;;) {
    const uint8_t* m = ctx.at(mcb, 0, 16);
    if (!m || (m[0] != 'M' && m[0] != 'Z')) break;
    uint16_t owner = static_cast<uint16_t>(m[1] | (m[2] << 8));
    uint16_t size = static_cast<uint16_t>(m[3] | (m[4] << 8));
    bool last = m[0] == 'Z';
    if (owner == psp) ctx.int21(0x4900, 0, 0, static_cast<uint16_t>(mcb + 1));
    if (last) break;
    mcb = static_cast<uint16_t>(mcb + size + 1);
  }
  return 0;
}

int NbunloadMain(DosProgramContext& ctx) {
  uint16_t seg = FindNetModule(ctx);
  auto args = ctx.args();
  if (!seg) {
    if (args.empty()) return kExitNotFound;
    seg = static_cast<uint16_t>(std::strtoul(args[0].c_str(), nullptr, 10));
  }
  return UnloadNetModule(ctx, seg);
}

const ModuleDef kNbunload{
    .name = "NBUNLOAD",
    .fileName = "NBUNLOAD.EXE",
    .kind = ModuleKind::DosProgram,
    .dosMain = NbunloadMain,
};
ModuleRegistration regNbunload(kNbunload);

}  // namespace

const ModuleDef& NbunloadModule() { return kNbunload; }

}  // namespace pcv::net
