// DOS drives over host folders.
//
// Drive letters map to host folders set in the PC's configuration
// (PcConfig::drives, else the root's sub-folder named by the letter).  DOS
// names are upper-cased and cut to 8.3 as DOS cuts them ("dfA001hostname"
// is DFA001HO, "xdefault." is XDEFAULT), then matched case-blind against the
// host folder's entries; host entries whose names are no valid 8.3 name stay
// invisible.  New names are made in upper case.  Each task has its own
// current drive and per-drive current directory.
//
// Drive settings (PcConfig::settings, read at each use so that a test or a
// stand-in may change them while the PC runs):
//   drive.<L>.readonly  = 1     the drive is write-protected
//   drive.<L>.removable = 1     a floppy (A: and B: are removable by default)
//   drive.<L>.free      = bytes the free space INT 21h 36h reports; writes
//                               use it up and deletions give it back
//   drive.<L>.size      = bytes the drive's size (default: the host's)
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pcv::dos {

// --- Names ---

// One component of a DOS path upper-cased and cut to 8.3; nullopt when DOS
// refuses it (an empty name, a second '.', a control character or one of
// "*+,/:;<=>?[\]| and blanks inside).  "." and ".." pass unchanged.  With
// `wildcards`, '*' and '?' are allowed.
std::optional<std::string> DosName(std::string_view component, bool wildcards = false);
// The 11-character FCB form of a DOS name ("AB.C" is "AB      C  "); a '*'
// fills the rest of its part with '?'.
std::string FcbName(const std::string& dosName);
// DOS wildcard match of two FCB forms ('?' in the pattern matches anything).
bool FcbMatch(const std::string& fcbPattern, const std::string& fcbName);

// Normalises a DOS path: '/' to '\', made absolute with the task's current
// drive and directory, "." and ".." resolved, each component a DosName().
// Empty when the drive does not exist or a component is refused; `err` then
// tells which (kErrPathNotFound, or kErrFileNotFound for the last component).
// A device name may end in ':' ("COM1:").  `wildcards` allows them in the
// last component.
std::string FullPath(const std::string& path, uint16_t* err = nullptr, bool wildcards = false);

// Splits "C:\A\B.TXT" into directory "C:\A" and name "B.TXT" ("C:\" for a
// file in the root).
std::pair<std::string, std::string> SplitPath(const std::string& fullDosPath);

// The host path of a full DOS path when every component exists; nullopt
// otherwise.  Never resolves a device name.
std::optional<std::filesystem::path> HostPathOf(const std::string& fullDosPath);
// The host path a new file of that name would have: the folder must exist,
// the last component is matched case-blind or else made in upper case.
std::optional<std::filesystem::path> HostPathForCreate(const std::string& fullDosPath);
// The DOS name a host entry has, or nullopt when it is no valid 8.3 name.
std::optional<std::string> DosNameOfHost(const std::string& hostName);

// --- Character devices by name ---

// The device a full path names: its last component's name part (any
// extension is ignored, as DOS ignores it) is a built-in or installed device
// name, and its directory exists (or is the pseudo-directory \DEV).  ""
// otherwise.  "C:\NOSUCH\NUL" names no device: that is how DOS programs test
// that a directory exists.
std::string DeviceOf(const std::string& fullDosPath);
bool IsReservedName(const std::string& name);  // CON, NUL, COM1..., or installed

// --- Drives ---

constexpr int kLastDrive = 26;  // LASTDRIVE=Z
bool DriveExists(int drive);    // 0 = A
bool DriveWriteProtected(int drive);
bool DriveFixed(int drive);

// INT 21h 36h's figures.  DOS counts clusters in 16 bits: a large host disk
// is reported as at most 65535 clusters of 64 sectors of 512 bytes (just
// under 2 GB), so that a program's 32-bit product never goes negative.
struct DiskSpace {
  uint16_t sectorsPerCluster;
  uint16_t availableClusters;
  uint16_t bytesPerSector;
  uint16_t totalClusters;
};
std::optional<DiskSpace> DiskFreeSpace(int drive);
// Free bytes a write may still use (uncapped); INT64_MAX when the host
// decides (no drive.<L>.free setting).
int64_t FreeBytes(int drive);
// Writes use up free space (negative delta), deletions give it back.
void AdjustFreeBytes(int drive, int64_t delta);

// --- Current drive and directory of the running task ---

// The current drive (0 = A) and directory ("\" or "\DIR\SUB") of the task.
int CurrentDrive();
std::string CurrentDirectory(int drive);
bool SetCurrentDrive(int drive);
// Fails with kErrPathNotFound (or kErrInvalidDrive) in `err`.
bool SetCurrentDirectory(const std::string& path, uint16_t* err = nullptr);

}  // namespace pcv::dos
