// The program segment prefix, built one way for DOS programs and for the
// PDBs of Windows tasks.
//
// 00h INT 20h; 02h the first segment past the program's memory; 0Ah-15h the
// terminate, Ctrl-Break and critical-error vectors; 16h the parent PSP;
// 18h the job file table (20 entries); 2Ch the environment segment; 32h the
// table's size and 34h its far address; 50h INT 21h, RETF; 5Ch/6Ch the two
// FCBs; 80h the command tail (length byte, text, CR).
//
// The job file table mirrors the handle table of the PSP's owner: the
// system-file number of each open handle, FFh for a free one (see files.h).
// DOS's current PSP switches with the running task, and so does the table.
#pragma once

#include <cstdint>
#include <string>

namespace pcv::dos {

struct PspSpec {
  uint16_t psp = 0;
  uint16_t nextSegment = 0;  // first segment past the program's memory
  uint16_t parent = 0;
  uint16_t environment = 0;
  std::string commandTail;   // up to 126 characters are kept
};

void BuildPsp(const PspSpec& spec);

// The PSP's job file table: its size (32h) and address (34h).
constexpr uint16_t kPspJftSize = 0x32;
constexpr uint16_t kPspJftPointer = 0x34;
constexpr uint16_t kPspEnvironment = 0x2C;

}  // namespace pcv::dos
