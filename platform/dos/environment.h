// The DOS environment of the PC and of each task.
//
// The PC's master environment comes from its configuration and AUTOEXEC.BAT
// SET lines; a task started from the PC gets a copy.  A value may be empty,
// which is not the same as absent.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace pcv::dos {

struct Environment {
  // Names are kept in upper case, in the order DOS would list them.
  std::map<std::string, std::string> vars;
};

// The master environment of the PC.
Environment& MasterEnvironment();
// The environment of the running task (the master one outside tasks).
Environment& TaskEnvironment();
std::optional<std::string> GetEnv(const std::string& name);
void SetEnv(const std::string& name, const std::string& value);

}  // namespace pcv::dos
