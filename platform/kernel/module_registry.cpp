#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

#include "platform/kernel/module.h"

namespace pcv {

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Filled during static initialisation, before any PC exists.
std::map<std::string, const ModuleDef*>& Registry() {
  static std::map<std::string, const ModuleDef*> r;
  return r;
}

}  // namespace

ModuleRegistration::ModuleRegistration(const ModuleDef& def) { Registry()[Upper(def.name)] = &def; }

const ModuleDef* FindModuleDef(std::string_view name) {
  auto it = Registry().find(Upper(name));
  return it == Registry().end() ? nullptr : it->second;
}

std::vector<const ModuleDef*> AllModuleDefs() {
  std::vector<const ModuleDef*> out;
  for (auto& [n, d] : Registry()) out.push_back(d);
  return out;
}

std::string ModuleStubText(const ModuleDef& def) {
  return std::string("PCVOSTA-MODULE ") + def.name + "\n";
}

bool InstallSystemModules(const std::filesystem::path& hostSystemDir) {
  bool ok = true;
  for (const ModuleDef* def : AllModuleDefs()) {
    if (!(def->systemDir || def->windowsDir) || def->boot || !def->fileName) continue;
    const auto dir = def->windowsDir ? hostSystemDir.parent_path() : hostSystemDir;
    std::ofstream out(dir / def->fileName, std::ios::binary | std::ios::trunc);
    out << ModuleStubText(*def);
    ok &= static_cast<bool>(out);
  }
  return ok;
}

}  // namespace pcv
