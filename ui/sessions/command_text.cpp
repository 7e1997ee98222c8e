#include "ui/sessions/command_text.h"

#include <cstring>

namespace pcv::ui {

std::string ExpandVariables(std::string_view input, const VariableValue& display, size_t size) {
  static constexpr std::string_view kDisplay = "DISPLAY";
  std::string out;
  const size_t limit = size ? size - 1 : 0;
  for (size_t i = 0; i < input.size() && out.size() < limit; ++i) {
    if (input[i] == '$' && input.substr(i + 1, kDisplay.size()) == kDisplay) {
      if (auto v = display ? display() : std::nullopt) {
        out += *v;
        i += kDisplay.size();
        continue;
      }
    }
    out += input[i];
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

size_t WriteExecRequest(const char* user, const char* second, const char* command, char* out,
                        size_t size) {
  size_t at = 0;
  for (const char* t : {"", user, second, command}) {
    const size_t n = std::strlen(t ? t : "");
    if (size - at < n + 1) return 0;
    std::memcpy(out + at, t ? t : "", n + 1);
    at += n + 1;
  }
  return at;
}

std::string ExecRequestBytes(const char* user, const char* second, const char* command) {
  std::string r(4 + std::strlen(user ? user : "") + std::strlen(second ? second : "") +
                    std::strlen(command ? command : ""),
                '\0');
  WriteExecRequest(user, second, command, r.data(), r.size());
  return r;
}

std::string CommandReport(const std::string& host, const std::string& command, std::string answer) {
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ' || answer.back() == '\t'))
    answer.pop_back();
  std::string r = "Host " + host + " responded to command `" + command + "' with:\n\n" + answer;
  if (r.size() > kCommandReportSize - 1) r.resize(kCommandReportSize - 1);
  return r;
}

std::string CommandReportLogForm(std::string report) {
  for (size_t i = 0; i < report.size(); ++i) {
    if (report[i] == '%') {
      report[i] = ' ';
    } else if (report[i] == '\n' && i + 1 < report.size() && report[i + 1] == '\n') {
      report[i] = ' ';
      ++i;
    }
  }
  return report;
}

void WipeText(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
  text.shrink_to_fit();
}

}  // namespace pcv::ui
