// Running a PC made by CreatePcFolder: its boot, one program, or one DOS
// program, as `pcvosta` offers them.
#pragma once

#include <string>
#include <vector>

#include "platform/pc/pc.h"

namespace pcv {

// Boots the PC: the DOS phase, then the programs of WIN.INI's load= and run=
// lines and `commands`; runs until every task has ended.  The result is 0,
// the first non-zero exit code of a program, or 2 when one could not start.
int BootPc(const PcConfig& config, const std::vector<std::string>& commands, bool boot);
// Runs one DOS program outside Windows; prints its output and exit code.
int RunDosInPc(const PcConfig& config, const std::string& commandLine);

}  // namespace pcv
