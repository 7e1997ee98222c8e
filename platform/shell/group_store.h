// Program Manager's groups: kept in .GRP files of the Windows directory,
// listed in PROGMAN.INI [Groups] (Group1=C:\WINDOWS\MAIN.GRP...), changed by
// the DDE commands and written back at once, so that a reader of the files
// (and the next boot) sees every change.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/shell/dde_command.h"
#include "platform/shell/group_file.h"

namespace pcv::shell {

class GroupStore {
 public:
  // Reads the groups PROGMAN.INI lists; a file that is missing or damaged is
  // left out (and stays listed, as Program Manager leaves it).
  void Load();
  // Carries out one command; false when it failed (an unknown command, a
  // group or item that does not exist, a file that cannot be written).
  bool Execute(const DdeCommand& cmd);
  // The answer to a request for `item`: a group's contents, or the group
  // names for "Groups" (or "PROGMAN"); nullopt for anything else.
  std::optional<std::string> Request(const std::string& item) const;

  const std::vector<Group>& groups() const { return groups_; }

 private:
  Group* Find(const std::string& name);
  const Group* Find(const std::string& name) const;
  Group* Current();
  bool CreateGroup(const std::string& name, const std::string& file);
  bool DeleteGroup(const std::string& name);
  bool AddItem(const std::vector<std::string>& args);
  bool RemoveItem(const std::string& name, bool replace);
  bool Save(const Group& g);
  std::string NewFileName(const std::string& name) const;

  std::vector<Group> groups_;
  std::string current_;                // the group commands apply to
  std::optional<size_t> replaceSlot_;  // where ReplaceItem left a gap
};

}  // namespace pcv::shell
