#include "platform/dos/drives.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/dos/devices.h"
#include "platform/dos/errors.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

namespace {

// A full path holds at most 127 characters: OFSTRUCT's 128-byte name field
// and the 128-byte buffers of the Windows calls take it with its NUL.
constexpr size_t kMaxFullPath = 127;

struct TaskDirs {
  int drive = 2;  // C:
  std::map<int, std::string> dirs;
};

// Current directories outside any task (the host side of the PC).
struct HostDirs {
  TaskDirs dirs;
};

// Free space by drive where a drive.<L>.free setting governs it: the setting
// as last read, and what writes and deletions have made of it since.
struct FreeSpaceState {
  std::map<int, std::string> setting;
  std::map<int, int64_t> bytes;
};

TaskDirs& Dirs() {
  Pc& pc = Pc::current();
  if (Task* t = pc.currentTask()) return t->state_of<TaskDirs>();
  return pc.state<HostDirs>().dirs;
}

char Up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string Upper(std::string s) {
  for (auto& c : s) c = Up(c);
  return s;
}

std::string DriveSetting(int drive, const char* what) {
  auto& s = Pc::current().config().settings;
  std::string key = std::string("drive.") + static_cast<char>('A' + drive) + "." + what;
  auto it = s.find(key);
  if (it == s.end()) {
    key[6] = static_cast<char>('a' + drive);
    it = s.find(key);
  }
  return it == s.end() ? std::string() : it->second;
}

bool SettingOn(const std::string& v) {
  std::string u = Upper(v);
  return u == "1" || u == "YES" || u == "TRUE" || u == "ON";
}

// "1048576", "512K", "20M" or "2G".
std::optional<int64_t> ParseBytes(const std::string& v) {
  if (v.empty()) return std::nullopt;
  char* end = nullptr;
  long long n = std::strtoll(v.c_str(), &end, 10);
  if (end == v.c_str() || n < 0) return std::nullopt;
  std::string unit = Upper(end);
  if (unit == "K" || unit == "KB") n <<= 10;
  else if (unit == "M" || unit == "MB") n <<= 20;
  else if (unit == "G" || unit == "GB") n <<= 30;
  else if (!unit.empty()) return std::nullopt;
  return n;
}

bool InvalidChar(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u < 0x20) return true;
  return std::string_view("\"+,/:;<=>[\\]| ").find(c) != std::string_view::npos;
}

std::vector<std::string> Components(const std::string& full) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 3; i <= full.size(); ++i) {
    if (i == full.size() || full[i] == '\\') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(full[i]);
    }
  }
  return out;
}

std::optional<std::filesystem::path> MatchEntry(const std::filesystem::path& dir,
                                                const std::string& name) {
  std::error_code ec;
  auto exact = dir / name;
  if (std::filesystem::symlink_status(exact, ec).type() != std::filesystem::file_type::not_found &&
      !ec) {
    return exact;
  }
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    auto dn = DosNameOfHost(it->path().filename().string());
    if (dn && *dn == name) return it->path();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> DosName(std::string_view in, bool wildcards) {
  if (in == "." || in == "..") return std::string(in);
  auto dot = in.find('.');
  std::string_view base = in.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : in.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return std::nullopt;
  // Blanks at the end of a part are the FCB's padding; others are refused.
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
  if (base.empty()) return std::nullopt;
  for (std::string_view part : {base, ext}) {
    for (char c : part) {
      if (InvalidChar(c)) return std::nullopt;
      if ((c == '*' || c == '?') && !wildcards) return std::nullopt;
    }
  }
  std::string out = Upper(std::string(base.substr(0, 8)));
  if (!ext.empty()) {
    out.push_back('.');
    out += Upper(std::string(ext.substr(0, 3)));
  }
  return out;
}

std::string FcbName(const std::string& name) {
  std::string fcb(11, ' ');
  if (name == "." || name == "..") {
    fcb.replace(0, name.size(), name);
    return fcb;
  }
  auto dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  auto fill = [&](const std::string& part, size_t at, size_t width) {
    for (size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (size_t k = i; k < width; ++k) fcb[at + k] = '?';
        return;
      }
      fcb[at + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return fcb;
}

bool FcbMatch(const std::string& pattern, const std::string& name) {
  if (pattern.size() != 11 || name.size() != 11) return false;
  for (size_t i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && Up(pattern[i]) != Up(name[i])) return false;
  }
  return true;
}

std::optional<std::string> DosNameOfHost(const std::string& hostName) {
  if (hostName == "." || hostName == "..") return std::nullopt;
  auto dn = DosName(hostName);
  // A host name that DOS would have to cut or change is invisible.
  if (!dn || *dn != Upper(hostName)) return std::nullopt;
  return dn;
}

std::string FullPath(const std::string& in, uint16_t* err, bool wildcards) {
  uint16_t dummy;
  if (!err) err = &dummy;
  *err = kErrNone;
  std::string p = in;
  std::replace(p.begin(), p.end(), '/', '\\');
  int drive;
  std::string rest;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    drive = Up(p[0]) - 'A';
    rest = p.substr(2);
  } else {
    drive = CurrentDrive();
    rest = p;
  }
  if (!DriveExists(drive)) {
    *err = kErrPathNotFound;
    return {};
  }
  // "COM1:" and "NUL:" name devices; the colon goes.
  if (rest.size() > 1 && rest.back() == ':') {
    auto cut = rest.substr(0, rest.size() - 1);
    auto slash = cut.rfind('\\');
    std::string last = slash == std::string::npos ? cut : cut.substr(slash + 1);
    auto dn = DosName(last);
    if (!dn || !IsReservedName(*dn)) {
      *err = kErrFileNotFound;
      return {};
    }
    rest = cut;
  }
  if (rest.empty() || rest[0] != '\\') {
    std::string cwd = CurrentDirectory(drive);
    rest = cwd + (cwd.size() > 1 ? "\\" : "") + rest;
  }
  std::vector<std::string> raw;
  std::string cur;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '\\') {
      if (!cur.empty()) raw.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(rest[i]);
    }
  }
  std::vector<std::string> parts;
  for (size_t i = 0; i < raw.size(); ++i) {
    bool last = i + 1 == raw.size();
    auto dn = DosName(raw[i], wildcards && last);
    if (!dn) {
      *err = last ? kErrFileNotFound : kErrPathNotFound;
      return {};
    }
    if (*dn == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (*dn != ".") {
      parts.push_back(*dn);
    }
  }
  std::string out(1, static_cast<char>('A' + drive));
  out += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  if (out.size() > kMaxFullPath) {
    *err = kErrPathNotFound;
    return {};
  }
  return out;
}

std::pair<std::string, std::string> SplitPath(const std::string& full) {
  auto pos = full.rfind('\\');
  if (pos == std::string::npos) return {"", full};
  std::string dir = full.substr(0, pos);
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  return {dir, full.substr(pos + 1)};
}

std::optional<std::filesystem::path> HostPathOf(const std::string& full) {
  if (full.size() < 3 || full[1] != ':') return std::nullopt;
  std::filesystem::path p = Pc::current().driveFolder(full[0]);
  if (p.empty()) return std::nullopt;
  for (auto& c : Components(full)) {
    auto m = MatchEntry(p, c);
    if (!m) return std::nullopt;
    p = *m;
  }
  return p;
}

std::optional<std::filesystem::path> HostPathForCreate(const std::string& full) {
  auto [dir, name] = SplitPath(full);
  if (name.empty()) return std::nullopt;
  auto hostDir = HostPathOf(dir);
  std::error_code ec;
  if (!hostDir || !std::filesystem::is_directory(*hostDir, ec)) return std::nullopt;
  if (auto m = MatchEntry(*hostDir, name)) return m;
  return *hostDir / Upper(name);
}

bool IsReservedName(const std::string& name) {
  std::string base = Upper(name.substr(0, name.find('.')));
  return FindDevice(base) != nullptr;
}

std::string DeviceOf(const std::string& full) {
  auto [dir, name] = SplitPath(full);
  if (name.empty()) return {};
  std::string base = name.substr(0, name.find('.'));
  if (!FindDevice(base)) return {};
  if (dir.size() >= 3 && Upper(dir.substr(2)) == "\\DEV") return base;
  auto host = HostPathOf(dir);
  std::error_code ec;
  if (!host || !std::filesystem::is_directory(*host, ec)) return {};
  return base;
}

bool DriveExists(int drive) {
  if (drive < 0 || drive >= kLastDrive) return false;
  return !Pc::current().driveFolder(static_cast<char>('A' + drive)).empty();
}

bool DriveWriteProtected(int drive) { return SettingOn(DriveSetting(drive, "readonly")); }

bool DriveFixed(int drive) {
  std::string v = DriveSetting(drive, "removable");
  if (!v.empty()) return !SettingOn(v);
  return drive >= 2;
}

int64_t FreeBytes(int drive) {
  std::string v = DriveSetting(drive, "free");
  auto& st = Pc::current().state<FreeSpaceState>();
  if (v.empty()) {
    st.setting.erase(drive);
    st.bytes.erase(drive);
    return INT64_MAX;
  }
  auto it = st.setting.find(drive);
  if (it == st.setting.end() || it->second != v) {
    st.setting[drive] = v;
    st.bytes[drive] = ParseBytes(v).value_or(0);
  }
  return st.bytes[drive];
}

void AdjustFreeBytes(int drive, int64_t delta) {
  if (FreeBytes(drive) == INT64_MAX) return;
  auto& b = Pc::current().state<FreeSpaceState>().bytes[drive];
  b = std::max<int64_t>(0, b + delta);
}

std::optional<DiskSpace> DiskFreeSpace(int drive) {
  if (!DriveExists(drive)) return std::nullopt;
  auto folder = Pc::current().driveFolder(static_cast<char>('A' + drive));
  std::error_code ec;
  auto host = std::filesystem::space(folder, ec);
  int64_t hostFree = ec ? 0 : static_cast<int64_t>(std::min<uintmax_t>(host.available, INT64_MAX));
  int64_t hostSize = ec ? 0 : static_cast<int64_t>(std::min<uintmax_t>(host.capacity, INT64_MAX));
  int64_t freeB = FreeBytes(drive);
  if (freeB == INT64_MAX) freeB = hostFree;
  int64_t size = ParseBytes(DriveSetting(drive, "size")).value_or(hostSize);
  size = std::max(size, freeB);
  // The smallest cluster that keeps the drive within 16-bit cluster counts
  // (FAT16 stops at 65524), up to 64 sectors; beyond that the counts are
  // capped as DOS caps them.
  constexpr int64_t kSector = 512;
  uint16_t spc = 1;
  while (spc < 64 && size / (kSector * spc) > 65524) spc = static_cast<uint16_t>(spc * 2);
  int64_t cluster = kSector * spc;
  auto cap = [](int64_t clusters) {
    return static_cast<uint16_t>(std::min<int64_t>(clusters, 0xFFFF));
  };
  return DiskSpace{spc, cap(freeB / cluster), static_cast<uint16_t>(kSector), cap(size / cluster)};
}

int CurrentDrive() { return Dirs().drive; }

std::string CurrentDirectory(int drive) {
  auto& d = Dirs().dirs;
  auto it = d.find(drive);
  return it == d.end() ? "\\" : it->second;
}

bool SetCurrentDrive(int drive) {
  if (!DriveExists(drive)) return false;
  Dirs().drive = drive;
  return true;
}

bool SetCurrentDirectory(const std::string& path, uint16_t* err) {
  uint16_t dummy;
  if (!err) err = &dummy;
  std::string full = FullPath(path, err);
  if (full.empty()) {
    *err = kErrPathNotFound;
    return false;
  }
  auto host = HostPathOf(full);
  std::error_code ec;
  if (!host || !std::filesystem::is_directory(*host, ec)) {
    *err = kErrPathNotFound;
    return false;
  }
  Dirs().dirs[full[0] - 'A'] = full.size() > 3 ? full.substr(2) : "\\";
  *err = kErrNone;
  return true;
}

}  // namespace pcv::dos
