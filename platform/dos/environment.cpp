#include "platform/dos/environment.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "platform/dos/drives.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

namespace {
struct TaskEnv {
  bool copied = false;
  Environment env;
};

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// %NAME% is the variable's value (nothing when unset), %% a percent sign.
std::string Expand(const Environment& env, const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    auto end = text.find('%', i + 1);
    if (end == std::string::npos) {
      out.append(text, i, std::string::npos);
      break;
    }
    if (end == i + 1) {
      out.push_back('%');
    } else {
      auto it = env.vars.find(Upper(text.substr(i + 1, end - i - 1)));
      if (it != env.vars.end()) out += it->second;
    }
    i = end;
  }
  return out;
}

void SetOrRemove(Environment& env, const std::string& name, const std::string& value) {
  if (value.empty()) env.unset(name);
  else env.set(name, value);
}

void LoadAtStart(Pc&) { LoadMasterEnvironment(); }
PcInit init(50, LoadAtStart);
}  // namespace

void Environment::set(const std::string& name, const std::string& value) {
  std::string n = Upper(name);
  if (!vars.count(n)) order.push_back(n);
  vars[n] = value;
}

void Environment::unset(const std::string& name) {
  std::string n = Upper(name);
  vars.erase(n);
  order.erase(std::remove(order.begin(), order.end(), n), order.end());
}

std::vector<std::pair<std::string, std::string>> Environment::list() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& n : order) {
    if (auto it = vars.find(n); it != vars.end()) out.emplace_back(n, it->second);
  }
  // Names put into `vars` directly come after, by name.
  for (auto& [n, v] : vars) {
    if (std::find(order.begin(), order.end(), n) == order.end()) out.emplace_back(n, v);
  }
  return out;
}

Environment& MasterEnvironment() { return Pc::current().state<Environment>(); }

Environment& TaskEnvironment() {
  Pc& pc = Pc::current();
  Task* t = pc.currentTask();
  if (!t) return MasterEnvironment();
  auto& te = t->state_of<TaskEnv>();
  if (!te.copied) {
    te.env = MasterEnvironment();
    te.copied = true;
  }
  return te.env;
}

std::optional<std::string> GetEnv(const std::string& name) {
  auto& vars = TaskEnvironment().vars;
  auto it = vars.find(Upper(name));
  if (it == vars.end()) return std::nullopt;
  return it->second;
}

void SetEnv(const std::string& name, const std::string& value) { TaskEnvironment().set(name, value); }

void UnsetEnv(const std::string& name) { TaskEnvironment().unset(name); }

std::string BuildEnvironmentBlock(const Environment& env, const std::string& program) {
  std::string b;
  for (auto& [n, v] : env.list()) {
    b += n + "=" + v;
    b.push_back('\0');
  }
  // An empty environment still starts with an empty string, so that a scan
  // for two NULs ends inside the block.
  if (b.empty()) b.push_back('\0');
  b.push_back('\0');
  if (!program.empty()) {
    b.push_back('\x01');
    b.push_back('\0');
    b += program;
    b.push_back('\0');
  }
  return b;
}

bool ApplySetLine(Environment& env, const std::string& raw) {
  std::string line = Trim(raw);
  while (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty() && line[0] == '@') line = Trim(line.substr(1));
  std::string upper = Upper(line);
  auto word = [&](const char* w) {
    size_t n = std::strlen(w);
    return upper.compare(0, n, w) == 0 &&
           (upper.size() == n || upper[n] == ' ' || upper[n] == '\t' || upper[n] == '=' ||
            upper[n] == ';');
  };
  if (word("SET")) {
    std::string rest = Trim(line.substr(3));
    auto eq = rest.find('=');
    if (eq == std::string::npos) return true;  // "SET" or "SET NAME" only show
    std::string name = Trim(rest.substr(0, eq));
    if (name.empty()) return true;
    SetOrRemove(env, name, Expand(env, rest.substr(eq + 1)));
    return true;
  }
  if (word("PATH")) {
    std::string rest = line.substr(4);
    size_t i = rest.find_first_not_of(" \t=");
    rest = i == std::string::npos ? std::string() : Trim(rest.substr(i));
    if (rest.empty()) return true;  // "PATH" alone shows it
    if (rest == ";") {
      env.unset("PATH");
      return true;
    }
    SetOrRemove(env, "PATH", Upper(Expand(env, rest)));
    return true;
  }
  return false;
}

Environment ConfiguredEnvironment() {
  Environment env;
  env.set("COMSPEC", "C:\\COMMAND.COM");
  const std::string prefix = "env.";
  for (auto& [k, v] : Pc::current().config().settings) {
    if (k.size() > prefix.size() && k.compare(0, prefix.size(), prefix) == 0) {
      env.set(k.substr(prefix.size()), v);
    }
  }
  return env;
}

void LoadMasterEnvironment() {
  Environment env = ConfiguredEnvironment();
  if (DriveExists(2)) {
    if (auto host = HostPathOf("C:\\AUTOEXEC.BAT")) {
      std::ifstream in(*host, std::ios::binary);
      std::string line;
      while (std::getline(in, line)) ApplySetLine(env, line);
    }
  }
  MasterEnvironment() = env;
}

}  // namespace pcv::dos
