#include "platform/shell/dde_command.h"

#include <cctype>

namespace pcv::shell {

namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && Blank(s[a])) ++a;
  while (b > a && Blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

std::optional<std::vector<DdeCommand>> ParseDdeCommands(const std::string& text) {
  std::vector<DdeCommand> out;
  size_t i = 0;
  const size_t n = text.size();
  auto skip = [&] {
    while (i < n && Blank(text[i])) ++i;
  };
  for (;;) {
    skip();
    if (i >= n || text[i] == '\0') break;
    if (text[i] != '[') return std::nullopt;
    ++i;
    skip();
    DdeCommand cmd;
    while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
      cmd.name += text[i++];
    if (cmd.name.empty()) return std::nullopt;
    skip();
    if (i < n && text[i] == '(') {
      ++i;
      for (;;) {
        skip();
        std::string arg;
        bool quoted = false;
        if (i < n && text[i] == '"') {
          quoted = true;
          size_t close = text.find('"', i + 1);
          if (close == std::string::npos) return std::nullopt;
          arg = text.substr(i + 1, close - i - 1);
          i = close + 1;
          skip();
        } else {
          size_t start = i;
          while (i < n && text[i] != ',' && text[i] != ')' && text[i] != '[' && text[i] != ']') ++i;
          arg = Trim(text.substr(start, i - start));
        }
        if (i >= n) return std::nullopt;
        // "(" ")" is no argument at all; "(a,)" has an empty second one.
        if (!(text[i] == ')' && arg.empty() && !quoted && cmd.args.empty()))
          cmd.args.push_back(arg);
        if (text[i] == ')') {
          ++i;
          break;
        }
        if (text[i] != ',') return std::nullopt;
        ++i;
      }
      skip();
    }
    if (i >= n || text[i] != ']') return std::nullopt;
    ++i;
    out.push_back(std::move(cmd));
  }
  return out;
}

}  // namespace pcv::shell
