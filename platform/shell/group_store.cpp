#include "platform/shell/group_store.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/kernel/file.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"
#include "platform/shell/program.h"

namespace pcv::shell {

using namespace win16;

namespace {

constexpr char kIni[] = "PROGMAN.INI";
constexpr size_t kMaxGroupFile = 0xFFF0;

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Same(const std::string& a, const std::string& b) {
  return Upper(a) == Upper(b);
}

std::string WindowsDir() {
  char buf[144] = "";
  GetWindowsDirectory(buf, sizeof buf);
  std::string d = buf;
  if (!d.empty() && d.back() != '\\') d += '\\';
  return d;
}

// A group file is one segment at most.
std::optional<std::vector<uint8_t>> ReadWhole(const std::string& path) {
  auto text = ReadDosFile(path, kMaxGroupFile + 0x10);
  if (!text) return std::nullopt;
  return std::vector<uint8_t>(text->begin(), text->end());
}

bool FileExists(const std::string& path) {
  OFSTRUCT of{};
  return OpenFile(path.c_str(), &of, OF_EXIST) != HFILE_ERROR;
}

// The [Groups] keys and their values, in file order.
std::vector<std::pair<std::string, std::string>> IniGroups() {
  std::vector<char> keys(4096, 0);
  int n = GetPrivateProfileString("Groups", nullptr, "", keys.data(), static_cast<int>(keys.size()),
                                  kIni);
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < n;) {
    std::string key = &keys[static_cast<size_t>(i)];
    i += static_cast<int>(key.size()) + 1;
    if (key.empty()) break;
    char value[260] = "";
    GetPrivateProfileString("Groups", key.c_str(), "", value, sizeof value, kIni);
    out.emplace_back(key, value);
  }
  return out;
}

// "1" and "TRUE"-like arguments of AddItem's minimise flag.
bool Flag(const std::string& s) {
  return !s.empty() && s != "0" && !Same(s, "false");
}

int Number(const std::string& s, int def) {
  if (s.empty()) return def;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  return end && *end == 0 ? static_cast<int>(v) : def;
}

// The file name of a command line: its first word without directory and
// extension, as Program Manager titles an item given none.
std::string TitleOf(const std::string& command) {
  std::string first = command.substr(0, command.find(' '));
  size_t slash = first.find_last_of("\\/:");
  if (slash != std::string::npos) first = first.substr(slash + 1);
  std::string base = first.substr(0, first.find('.'));
  if (base.empty()) return command;
  std::string t = Upper(base.substr(0, 1));
  for (size_t i = 1; i < base.size(); ++i)
    t += static_cast<char>(std::tolower(static_cast<unsigned char>(base[i])));
  return t;
}

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

}  // namespace

void GroupStore::Load() {
  groups_.clear();
  for (auto& [key, path] : IniGroups()) {
    auto bytes = ReadWhole(path);
    if (!bytes) continue;
    auto g = ParseGroupFile(*bytes);
    if (!g) continue;
    g->file = path;
    groups_.push_back(std::move(*g));
  }
  if (!Find(current_)) current_.clear();
  replaceSlot_.reset();
}

Group* GroupStore::Find(const std::string& name) {
  for (auto& g : groups_)
    if (Same(g.name, name)) return &g;
  return nullptr;
}

const Group* GroupStore::Find(const std::string& name) const {
  for (auto& g : groups_)
    if (Same(g.name, name)) return &g;
  return nullptr;
}

Group* GroupStore::Current() {
  return current_.empty() ? nullptr : Find(current_);
}

std::string GroupStore::NewFileName(const std::string& name) const {
  // Letters and digits of the name, as an 8.3 name: "PC-Vosta" is PCVOSTA.GRP.
  std::string base;
  for (char c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) && base.size() < 8) base += c;
  base = Upper(base.empty() ? std::string("GROUP") : base);
  const std::string dir = WindowsDir();
  for (int n = 0; n < 100; ++n) {
    std::string b = base;
    if (n) {
      std::string d = std::to_string(n);
      b = b.substr(0, std::min(b.size(), 8 - d.size())) + d;
    }
    std::string path = dir + b + ".GRP";
    bool taken = FileExists(path);
    for (auto& g : groups_) taken = taken || Same(g.file, path);
    if (!taken) return path;
  }
  return {};
}

bool GroupStore::Save(const Group& g) {
  const std::vector<uint8_t> bytes = BuildGroupFile(g);
  return WriteDosFile(g.file, std::string(bytes.begin(), bytes.end()));
}

bool GroupStore::CreateGroup(const std::string& name, const std::string& file) {
  if (name.empty()) return false;
  replaceSlot_.reset();
  // An existing group is only made current.
  if (Find(name)) {
    current_ = Find(name)->name;
    return true;
  }
  Group g;
  g.name = name;
  g.file = file.empty() ? NewFileName(name) : file;
  if (g.file.empty()) return false;
  // A file named by the caller that already holds a group is taken as it is.
  if (!file.empty()) {
    if (auto bytes = ReadWhole(file)) {
      if (auto old = ParseGroupFile(*bytes)) {
        g.items = old->items;
        g.showCmd = old->showCmd;
      }
    }
  }
  if (!Save(g)) return false;
  int slot = 1;
  auto listed = IniGroups();
  for (bool used = true; used; ++slot) {
    used = false;
    for (auto& [k, v] : listed) used = used || Same(k, "Group" + std::to_string(slot));
    if (!used) break;
  }
  WritePrivateProfileString("Groups", ("Group" + std::to_string(slot)).c_str(), g.file.c_str(),
                            kIni);
  current_ = g.name;
  groups_.push_back(std::move(g));
  return true;
}

bool GroupStore::DeleteGroup(const std::string& name) {
  Group* g = Find(name);
  if (!g) return false;
  const std::string file = g->file;
  for (auto& [k, v] : IniGroups())
    if (Same(v, file)) WritePrivateProfileString("Groups", k.c_str(), nullptr, kIni);
  OFSTRUCT of{};
  OpenFile(file.c_str(), &of, OF_DELETE);
  if (Same(current_, g->name)) current_.clear();
  groups_.erase(groups_.begin() + (g - groups_.data()));
  replaceSlot_.reset();
  return true;
}

// AddItem(command[,name[,iconPath[,iconIndex[,x,y[,workDir[,hotKey[,minimize]]]]]]])
bool GroupStore::AddItem(const std::vector<std::string>& a) {
  Group* g = Current();
  if (!g || a.empty() || a[0].empty()) return false;
  GroupItem it;
  it.command = a[0];
  it.name = a.size() > 1 && !a[1].empty() ? a[1] : TitleOf(a[0]);
  it.iconPath = a.size() > 2 && !a[2].empty() ? a[2] : a[0].substr(0, a[0].find(' '));
  it.iconIndex = static_cast<uint16_t>(Number(a.size() > 3 ? a[3] : "", 0));
  it.x = static_cast<int16_t>(Number(a.size() > 4 ? a[4] : "", 0));
  it.y = static_cast<int16_t>(Number(a.size() > 5 ? a[5] : "", 0));
  if (a.size() > 6) it.workDir = a[6];
  it.hotKey = static_cast<uint16_t>(Number(a.size() > 7 ? a[7] : "", 0));
  it.minimized = a.size() > 8 && Flag(a[8]);
  size_t at = replaceSlot_ ? std::min(*replaceSlot_, g->items.size()) : g->items.size();
  replaceSlot_.reset();
  g->items.insert(g->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
  // The file's offsets are 16-bit: a group that would not fit refuses the item.
  if (BuildGroupFile(*g).size() > kMaxGroupFile) {
    g->items.erase(g->items.begin() + static_cast<std::ptrdiff_t>(at));
    return false;
  }
  return Save(*g);
}

bool GroupStore::RemoveItem(const std::string& name, bool replace) {
  Group* g = Current();
  if (!g) return false;
  for (size_t i = 0; i < g->items.size(); ++i) {
    if (!Same(g->items[i].name, name)) continue;
    g->items.erase(g->items.begin() + static_cast<std::ptrdiff_t>(i));
    if (replace) replaceSlot_ = i;
    return Save(*g);
  }
  return false;
}

bool GroupStore::Execute(const DdeCommand& cmd) {
  const auto& a = cmd.args;
  auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
  const std::string name = Upper(cmd.name);
  if (name == "CREATEGROUP") return CreateGroup(arg(0), arg(1));
  if (name == "SHOWGROUP") {
    Group* g = Find(arg(0));
    if (!g) return false;
    current_ = g->name;
    g->showCmd = static_cast<uint16_t>(Number(arg(1), g->showCmd));
    return true;
  }
  if (name == "DELETEGROUP") return DeleteGroup(arg(0));
  if (name == "ADDITEM") return AddItem(a);
  if (name == "DELETEITEM") return RemoveItem(arg(0), false);
  if (name == "REPLACEITEM") return RemoveItem(arg(0), true);
  if (name == "RELOAD") {
    // Reload() reads every group again; Reload(name) that group alone.
    if (a.empty()) {
      Load();
      return true;
    }
    Group* g = Find(arg(0));
    if (!g) return false;
    auto bytes = ReadWhole(g->file);
    auto fresh = bytes ? ParseGroupFile(*bytes) : std::nullopt;
    if (!fresh) return false;
    fresh->file = g->file;
    *g = std::move(*fresh);
    return true;
  }
  return false;
}

std::optional<std::string> GroupStore::Request(const std::string& item) const {
  if (Same(item, "Groups") || Same(item, "PROGMAN")) {
    std::string out;
    for (auto& g : groups_) out += g.name + "\r\n";
    return out;
  }
  const Group* g = Find(item);
  if (!g) return std::nullopt;
  std::string out =
      Quoted(g->name) + "," + g->file + "," + std::to_string(g->items.size()) + "\r\n";
  for (auto& it : g->items) {
    out += Quoted(it.name) + "," + Quoted(it.command) + "," + Quoted(it.workDir) + "," +
           Quoted(it.iconPath) + "," + std::to_string(it.x) + "," + std::to_string(it.y) + "," +
           std::to_string(it.iconIndex) + "," + std::to_string(it.hotKey) + "," +
           (it.minimized ? "1" : "0") + "\r\n";
  }
  return out;
}

}  // namespace pcv::shell
