// DOS drives over host folders.
//
// Drive letters map to host folders set in the PC's configuration.  DOS names
// are matched case-blind against the host folder's entries; new names are
// made in upper case.  Each task has its own current drive and directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pcv::dos {

// Upper-cases and normalises a DOS path ('/' to '\', "." and ".." resolved,
// made absolute with the task's current drive and directory).  Empty when
// the path names no drive that exists.
std::string FullPath(const std::string& path);

// The host path of a full DOS path when every component exists (matched
// case-blind); nullopt otherwise.
std::optional<std::filesystem::path> HostPathOf(const std::string& fullDosPath);

// The host path a new file of that name would have: the folder must exist,
// the last component is matched case-blind or else made in upper case.
std::optional<std::filesystem::path> HostPathForCreate(const std::string& fullDosPath);

// Splits "C:\A\B.TXT" into directory "C:\A" and name "B.TXT".
std::pair<std::string, std::string> SplitPath(const std::string& fullDosPath);

// The current drive (0 = A) and directory ("\" or "\DIR\SUB") of the task.
int CurrentDrive();
std::string CurrentDirectory(int drive);
bool SetCurrentDrive(int drive);
bool SetCurrentDirectory(const std::string& path);

}  // namespace pcv::dos
