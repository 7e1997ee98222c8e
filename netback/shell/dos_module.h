// The DOS network module core: start-up and installation of nb<type>.exe,
// the "peltonet" interrupt, the far dispatcher, chunked writing, shutdown,
// and the requests only the DOS build serves (mouse and keyboard hooks and
// the pop-up set-up).  A back end's module is
//
//   const ModuleDef kExe{.name = "NBHPARPA", .fileName = "NBHPARPA.EXE",
//                        .kind = ModuleKind::DosProgram,
//                        .dosMain = DosModule<kBackEnd>::Main};
//
// No x86 code runs: the interrupt handler, the dispatcher and the hook
// routines are native entries at the module's addresses, with the bytes a
// caller reads there (the signature three bytes into the handler).
#pragma once

#include <cstdint>
#include <memory>

#include "netback/shell/backend.h"

namespace pcv::dos {
struct DosProgramContext;
}

namespace pcv::net {

// Where the core's pieces lie in the module's image (offsets in the
// record's segment, which is the first paragraph of the image).
namespace modlayout {
constexpr uint16_t kRecord = 0x0000;
constexpr uint16_t kOwnText = 0x0290;
constexpr uint16_t kIsr = 0x02D0;        // NetEntryIsr
constexpr uint16_t kDispatch = 0x02E0;   // NetDispatch
constexpr uint16_t kMouseStub = 0x02F0;  // INT N; RETF
constexpr uint16_t kKeyboard = 0x0300;   // the keyboard routine of request 14
constexpr uint16_t kHookTable = 0x0310;  // PopupHookTable: 7 rows of 10 bytes, then FFFFh
constexpr uint16_t kHookRoutines = 0x0360;  // + 16 * row
constexpr int kHookRows = 7;
}  // namespace modlayout

constexpr uint8_t kDefaultInterrupt = 0x64;
// The interrupts a module may take: the library's and the unloader's scans
// both cover 60h-7Fh, and the pop-up uses N + 1 as well.
constexpr int kLowestInterrupt = 0x60;
constexpr int kHighestInterrupt = 0x7E;

// Exit codes of the start-up.
enum ModuleExit {
  MODEXIT_RESIDENT = 0,
  MODEXIT_NOLOOKBACK = 1,
  MODEXIT_NOTREADY = 2,
  MODEXIT_USAGE = 3,
  MODEXIT_LOADED = 5,
  MODEXIT_NOBUFFER = 6,
};

// NetInstall: the module's whole start-up; returns only on failure.
int NetInstall(const BackEnd& b, dos::DosProgramContext& ctx);

template <const BackEnd& B>
struct DosModule {
  static int Main(dos::DosProgramContext& ctx) { return NetInstall(B, ctx); }
};

// The back end's own state of the resident module whose record lies at
// `recordSegment` (for tests and diagnostics); null when none is loaded.
void* ResidentBackEndState(uint16_t recordSegment);

}  // namespace pcv::net
