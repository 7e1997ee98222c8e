// The remote print and command service's request text: telnet negotiation
// taken out of the byte stream, the three request forms, and the peers it
// serves.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pcv::services::rprint {

// The receive buffer: 8192 bytes with the text's NUL.
constexpr int kBufferSize = 8192;

// Telnet option negotiation removed from the stream, piece by piece: a
// sequence split between two pieces is finished by the next one.
class TelnetFilter {
 public:
  // Appends `in`'s data bytes to `text` and the answers to `answer`:
  // WILL x -> DONT x, DO x -> WONT x (none for DO 6), IAC IAC -> 255.
  void feed(std::string_view in, std::string* text, std::string* answer);

 private:
  enum { kData, kIac, kOption } state_ = kData;
  uint8_t verb_ = 0;
};

struct Request {
  enum Kind { kCd, kWinprint, kExec, kIllFormed } kind = kExec;
  std::string argument;  // cd: the directory; exec: the command line; winprint: the first text
  int lines = 0;         // winprint: the line count
  std::string error;     // kIllFormed: the message
};
// `text` after its leading white space.
Request ParseRequest(std::string_view text);

// "RPRINT.000" ... the first name in `dir` that `exists` says is free;
// after 999, RPRINT.999.
std::string PrintFileName(std::string_view dir, const std::function<bool(const std::string&)>& exists);

// The allow-list setting: addresses and host names separated by blanks or
// commas.  `resolve` turns a name into its addresses (network order).
bool PeerAllowed(std::string_view allowList, uint32_t peer,
                 const std::function<std::vector<uint32_t>(const std::string&)>& resolve);

}  // namespace pcv::services::rprint
