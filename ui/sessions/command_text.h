// The texts of a command start: the request sent to a command service, the
// $-variable expansion of the command, the report of what a remote command
// printed, and the wipe of a password once it has been sent.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pcv::ui {

// The local command buffer the expansion fills, and the report's buffer.
constexpr size_t kCommandBufferSize = 1024;
constexpr size_t kCommandReportSize = 528;
constexpr size_t kCommandAnswerSize = 399;

// The value of a variable, or nothing when it cannot be had.
using VariableValue = std::function<std::optional<std::string>()>;

// Each '$' directly followed by a variable of the table (only "DISPLAY",
// whose value `display` gives; matched with case) is replaced by the value;
// any other '$' is copied.  The result is cut to `size` - 1 bytes.
std::string ExpandVariables(std::string_view input, const VariableValue& display,
                            size_t size = kCommandBufferSize);

// The request: an empty error port, the user, the second field and the
// command, each followed by a NUL (null fields empty).
std::string ExecRequestBytes(const char* user, const char* second, const char* command);
// The same written straight into `out`, so that no other copy of the
// password is made: its length, or 0 when it does not fit `size`.
size_t WriteExecRequest(const char* user, const char* second, const char* command, char* out,
                        size_t size);

// "Host ... responded to command `...' with:" and the answer (its trailing
// line feeds, blanks and tabs removed), cut to the report buffer.
std::string CommandReport(const std::string& host, const std::string& command, std::string answer);
// The report as the server log takes it: every '%' a blank, and the first
// line feed of every pair of line feeds a blank.
std::string CommandReportLogForm(std::string report);

// Overwrites the text with zeros, then empties it.
void WipeText(std::string& text);

}  // namespace pcv::ui
