// The command strings of WM_DDE_EXECUTE: "[Name(arg,arg)][Other]".
//
// An argument is text up to the next ',' or ')', with blanks around it
// dropped, or a double-quoted text that may hold ',', ')' and ']'.  A
// command without arguments may leave out its parentheses.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pcv::shell {

struct DdeCommand {
  std::string name;
  std::vector<std::string> args;
};

// nullopt when the text is not a well-formed list of commands.
std::optional<std::vector<DdeCommand>> ParseDdeCommands(const std::string& text);

}  // namespace pcv::shell
