#include "platform/dos/environment.h"

#include <cctype>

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
}  // namespace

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

void SetEnv(const std::string& name, const std::string& value) {
  TaskEnvironment().vars[Upper(name)] = value;
}

}  // namespace pcv::dos
