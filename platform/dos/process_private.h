// State of DOS programs, shared by the DOS process sources only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/program.h"
#include "platform/kernel/types.h"

namespace pcv::dos::detail {

// Thrown by INT 21h 4Ch and 31h to end the running program's native code.
struct DosTerminate {
  int code;
  bool keep;
  uint16_t paragraphs;
};

struct HookedVectors {
  // Vector -> what it held before the program first set it.
  std::map<uint8_t, win16::SEGPTR> original;
};

struct RunningProgram {
  uint16_t psp = 0;
  const void* task = nullptr;  // the Task it runs in
  std::string name;
  HookedVectors hooks;
};

struct Resident {
  std::string name;
  HookedVectors hooks;
};

struct DosState {
  std::vector<RunningProgram*> running;  // innermost last
  std::map<uint16_t, Resident> residents;
  std::string console;
  std::string pendingLine;
  uint8_t lastExitCode = 0;
  uint8_t lastExitType = 0;  // 0 normal, 3 stayed resident
};
DosState& Dos();
// The DOS program running in the current task, or nullptr.
RunningProgram* CurrentProgram();

// Per task (and one for the host, outside tasks).
struct DosTaskState {
  uint16_t psp = 0;  // set by a program run or INT 21h 50h; 0: the task's own
  bool dtaSet = false;
  uint16_t dtaSeg = 0;
  uint16_t dtaOff = 0;
};
DosTaskState& TaskDos();

// INT 21h 4Bh 00h: runs the program file `path` with a command tail (as at
// PSP:81h) and the environment block at `envSeg` (0: the caller's).
DosRunResult RunExec(const std::string& path, const std::string& tail, uint16_t envSeg);

// Runs `body` in a task of its own, as at a DOS prompt outside Windows, and
// the PC until it ends.
void RunOutsideWindows(const std::function<void()>& body);

// Frees a block of the MCB chain and forgets the native entries in it.
bool FreeDosBlock(uint16_t segment);
// Frees every block of an owner, forgetting the native entries in them.
void FreeBlocksOf(uint16_t owner);
// The running program notes a vector it sets.
void NoteVectorSet(uint8_t vector, win16::SEGPTR previous);

}  // namespace pcv::dos::detail
