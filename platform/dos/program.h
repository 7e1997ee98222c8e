// DOS programs: the DOS phase before Windows starts, and single programs run
// at a DOS prompt.
//
// A DOS program is a registered native module of kind DosProgram (see
// module.h), loaded from its stub file like every other module.  It gets a
// PSP with its command tail at 80h, an environment block (its segment at
// PSP:2Ch, the program's full path after the variables) and a program block
// in the MCB chain named after it.  It talks to DOS through INT 21h; a
// program that stays resident (31h) keeps its paragraphs, its vectors and its
// native real-mode entries until a DOS program unloads it again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/regs.h"

namespace pcv::dos {

// The registers most DOS calls set, the others 0.
inline RealModeRegs CallRegs(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0, uint16_t es = 0, uint16_t ds = 0) {
  RealModeRegs r{};
  r.setAx(ax);
  r.setBx(bx);
  r.setDx(dx);
  r.es = es;
  r.ds = ds;
  return r;
}

struct DosProgramContext {
  uint16_t psp = 0;            // segment of the PSP, which begins the program block
  uint16_t envSegment = 0;
  uint16_t paragraphs = 0;     // size of the program block
  std::string path;            // full DOS path of the program file
  std::string commandTail;     // as at PSP:81h, without the CR

  // The first paragraph after the PSP: where the program's image lies.
  uint16_t imageSegment() const { return static_cast<uint16_t>(psp + 0x10); }
  // The command tail split at blanks and tabs.
  std::vector<std::string> args() const;
  // INT `vector` from the program, following the vector table.
  bool intr(uint8_t vector, RealModeRegs& regs) const;
  RealModeRegs int21(RealModeRegs regs) const;
  // The same with the registers most calls set (CallRegs).
  RealModeRegs int21(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0, uint16_t es = 0, uint16_t ds = 0) const;
  // Writes text to standard output (INT 21h 40h, handle 1).
  void print(std::string_view text) const;
  // Host address of seg:off in the arena, bounds-checked (nullptr when any
  // byte lies outside).
  uint8_t* at(uint16_t seg, uint16_t off, uint32_t len = 1) const;
  // INT 21h 4Ch and 31h; neither returns.
  [[noreturn]] void exit(int code) const;
  [[noreturn]] void keep(int code, uint16_t paragraphs) const;
};

struct DosRunResult {
  bool ran = false;        // false: the program could not be started (see error)
  std::string error;       // DOS's own message when it was not started
  int exitCode = 0;
  bool resident = false;   // ended with INT 21h 31h
  uint16_t psp = 0;
  std::string output;      // console output written while it ran
};

// Runs one program with its arguments ("NBUNLOAD 4096"), found as DOS would:
// a given path, else the current directory, then each PATH directory, as
// .COM, .EXE (or the extension given).  From outside any task it runs as
// at a DOS prompt, outside Windows, and the PC runs until it ends.
DosRunResult RunDosProgram(const std::string& commandLine);

// The DOS phase: CONFIG.SYS DEVICE=, DEVICEHIGH= and INSTALL= lines, then
// AUTOEXEC.BAT (C:\) and WINSTART.BAT (the Windows directory).  Batch files
// know SET, PATH, ECHO, REM, CD, drive changes, CALL, LH/LOADHIGH and %VAR%;
// WIN ends the batch.
struct BootPhaseResult {
  std::vector<DosRunResult> programs;
  int batchRuns = 0;  // batch files started, at most 100 (CALL nested at most 8 deep)
};
BootPhaseResult RunBootPhase();

// Console output of every DOS program since the PC started.
const std::string& ConsoleOutput();
// Standard output of DOS (handles 1 and 2): captured and reported by line.
void ConsoleWrite(std::string_view text);

struct ResidentProgram {
  uint16_t psp;
  std::string name;
  uint16_t paragraphs;
};
std::vector<ResidentProgram> ResidentPrograms();
// Unloads a resident program from outside DOS (a host-side tool): its hooked
// vectors are put back where they still point into its memory, and all its
// blocks are freed.  false when it is not resident, or when a vector it
// hooked was hooked again by someone else since (that program's chain would
// break), in which case nothing is changed.
bool UnloadResident(uint16_t psp);

// The current PSP: the one set with INT 21h 50h, else the running DOS
// program's, else the Windows task's PDB segment; 0 when none.
uint16_t CurrentPsp();

}  // namespace pcv::dos
