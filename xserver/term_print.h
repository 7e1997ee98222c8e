// The terminal client's printing: what a terminal prints becomes a file
// "pr%04d.tmp" in the unit's files directory, and the line printer daemon,
// found by its window class, is told by window message where that
// directory is and which file to print.
#pragma once

#include <string>
#include <string_view>

namespace pcv::xktr {

// Prints `text` from a terminal into `dir` (a full DOS path); empty when
// the daemon has it, else why not (and no file is left behind).
std::string TerminalPrint(const std::string& dir, std::string_view text);

}  // namespace pcv::xktr
