#include "platform/dos/drives.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "platform/pc/pc.h"

namespace pcv::dos {

namespace {

struct TaskDirs {
  int drive = 2;  // C:
  std::map<int, std::string> dirs;
};

// Current directories outside any task (the host side of the PC).
struct HostDirs {
  TaskDirs dirs;
};

TaskDirs& Dirs() {
  Pc& pc = Pc::current();
  if (Task* t = pc.currentTask()) return t->state_of<TaskDirs>();
  return pc.state<HostDirs>().dirs;
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::optional<std::filesystem::path> MatchEntry(const std::filesystem::path& dir,
                                                const std::string& name) {
  std::error_code ec;
  auto exact = dir / name;
  if (std::filesystem::exists(exact, ec)) return exact;
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (EqualNoCase(it->path().filename().string(), name)) return it->path();
  }
  return std::nullopt;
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

}  // namespace

std::string FullPath(const std::string& in) {
  std::string p = in;
  std::replace(p.begin(), p.end(), '/', '\\');
  int drive;
  std::string rest;
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    drive = std::toupper(static_cast<unsigned char>(p[0])) - 'A';
    rest = p.substr(2);
  } else {
    drive = CurrentDrive();
    rest = p;
  }
  if (Pc::current().driveFolder(static_cast<char>('A' + drive)).empty()) return {};
  if (rest.empty() || rest[0] != '\\') {
    std::string cwd = CurrentDirectory(drive);
    rest = cwd + (cwd.size() > 1 ? "\\" : "") + rest;
  }
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == '\\') {
      if (cur == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!cur.empty() && cur != ".") {
        parts.push_back(Upper(cur));
      }
      cur.clear();
    } else {
      cur.push_back(rest[i]);
    }
  }
  std::string out(1, static_cast<char>('A' + drive));
  out += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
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

std::pair<std::string, std::string> SplitPath(const std::string& full) {
  auto pos = full.rfind('\\');
  if (pos == std::string::npos) return {"", full};
  std::string dir = full.substr(0, pos);
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  return {dir, full.substr(pos + 1)};
}

int CurrentDrive() { return Dirs().drive; }

std::string CurrentDirectory(int drive) {
  auto& d = Dirs().dirs;
  auto it = d.find(drive);
  return it == d.end() ? "\\" : it->second;
}

bool SetCurrentDrive(int drive) {
  if (Pc::current().driveFolder(static_cast<char>('A' + drive)).empty()) return false;
  Dirs().drive = drive;
  return true;
}

bool SetCurrentDirectory(const std::string& path) {
  std::string full = FullPath(path);
  if (full.empty()) return false;
  auto host = HostPathOf(full);
  std::error_code ec;
  if (!host || !std::filesystem::is_directory(*host, ec)) return false;
  Dirs().dirs[full[0] - 'A'] = full.size() > 3 ? full.substr(2) : "\\";
  return true;
}

}  // namespace pcv::dos
