// The DOS environment of the PC and of each task.
//
// The PC's master environment is made when the PC starts: COMSPEC, then the
// configuration's settings named "env.<NAME>", then the SET and PATH lines
// of C:\AUTOEXEC.BAT in order (%NAME% expanded, "SET NAME=" removing NAME as
// COMMAND.COM does).  A task gets a copy of the master environment when it
// first looks at it.  A value may be empty, which is not the same as absent.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pcv::dos {

struct Environment {
  // Names are kept in upper case; `order` lists them in the order they were
  // set, which is the order of the DOS block.
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);
  std::vector<std::pair<std::string, std::string>> list() const;
};

// The master environment of the PC.
Environment& MasterEnvironment();
// The environment of the running task (the master one outside tasks).
Environment& TaskEnvironment();
std::optional<std::string> GetEnv(const std::string& name);
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// The bytes of a DOS environment block: "NAME=value" strings each ended by
// a NUL, one more NUL (two for an empty environment), then (when `program` is given) the word 0001h and
// the program's full path with its NUL, as DOS 3+ lays it out.
std::string BuildEnvironmentBlock(const Environment& env, const std::string& program = "");

// Applies one batch-file line when it is a SET or PATH command; false for
// any other line.  "SET NAME=value", "SET NAME=" (removes), "PATH dirs",
// "PATH=dirs", "PATH ;" (clears); a leading '@' is allowed.
bool ApplySetLine(Environment& env, const std::string& line);
// The environment before any batch file ran: COMSPEC and the configuration's
// "env.<NAME>" settings.  A boot phase that runs AUTOEXEC.BAT line by line
// starts from this, so that "SET PATH=X;%PATH%" is not applied twice.
Environment ConfiguredEnvironment();
// Remakes the master environment from the configuration and AUTOEXEC.BAT.
void LoadMasterEnvironment();

}  // namespace pcv::dos
