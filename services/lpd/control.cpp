#include "services/lpd/control.h"

#include <cctype>

#include "services/dos_names.h"

namespace pcv::services::lpd {

namespace {

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

Subcommand ParseSubcommand(std::string_view line) {
  Subcommand s;
  if (line.empty()) return s;
  if (line[0] == '\1') {
    s.kind = Subcommand::kAbort;
    return s;
  }
  if (line[0] != '\2' && line[0] != '\3') return s;
  size_t at = 1;
  uint64_t size = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
    size = size * 10 + static_cast<uint64_t>(line[at] - '0');
    if (size > 0xFFFFFFFFu) return s;
    ++at;
  }
  if (at == 1 || at >= line.size() || line[at] != ' ') return s;
  s.size = static_cast<uint32_t>(size);
  s.name.assign(line.substr(at + 1));
  const std::string_view stored =
      line[0] == '\2' ? std::string_view(s.name).substr(0, 6) : std::string_view(s.name).substr(0, 8);
  if (!IsPlainName(s.name) || !IsPlainName(stored) || s.name.find("..") != std::string::npos) {
    s.kind = Subcommand::kIllegalName;
    return s;
  }
  s.kind = line[0] == '\2' ? Subcommand::kControl : Subcommand::kData;
  return s;
}

std::string StoredControlName(std::string_view name) {
  std::string r(name.substr(0, 6));
  if (!r.empty()) r[0] = 't';
  return r;
}

std::string StoredDataName(std::string_view name) { return std::string(name.substr(0, 8)); }

std::vector<Action> InterpretControl(std::string_view text, const std::set<std::string>& own) {
  std::set<std::string> ownUpper;
  for (const auto& f : own) ownUpper.insert(Upper(f));
  std::vector<Action> actions;
  std::string title;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line;
    for (char c : text.substr(at, end - at)) {
      if (c == '\t') {
        do line.push_back(' ');
        while (line.size() % 8);
      } else {
        line.push_back(c);
      }
    }
    at = end + 1;
    if (line.empty()) continue;
    const std::string rest = line.substr(1);
    const char letter = line[0];
    if (letter == 'J') {
      title = rest.empty() ? " " : rest.substr(0, 99);
      continue;
    }
    Action a;
    switch (letter) {
      case 'c': case 'd': case 'g': case 'n': case 'p': case 't': case 'v':
        a.kind = Action::kRaw;
        a.file = rest.substr(0, 8);
        break;
      case 'f':
        a.kind = Action::kRawOrText;
        a.file = rest.substr(0, 8);
        break;
      case 'l':
        // Stored names are the first eight characters, as the file
        // system keeps them, so this name is matched the same way.
        a.kind = Action::kText;
        a.file = rest.substr(0, 8);
        break;
      case 'U':
        a.kind = Action::kUnlink;
        a.file = rest.substr(0, 8);
        break;
      default:
        continue;
    }
    if (!ownUpper.count(Upper(a.file))) continue;
    a.title = title;
    actions.push_back(std::move(a));
  }
  return actions;
}

bool IsRaw(std::string_view head) {
  head = head.substr(0, 80);
  for (char ch : head) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) return true;
    // Ctrl-D before "%!PS-Adobe" is caught here too.
    if (!std::isprint(c) && !std::isspace(c)) return true;
  }
  return head.substr(0, 10) == "%!PS-Adobe";
}

std::string SpoolJobName(std::string_view title) {
  std::string r = "lprecv - file \"" + std::string(title) + "\"";
  if (r.size() > 31) r.resize(31);
  return r;
}

}  // namespace pcv::services::lpd
