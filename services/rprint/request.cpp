#include "services/rprint/request.h"

#include <cctype>
#include <cstdio>

namespace pcv::services::rprint {

namespace {
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251;

// A dotted quad in network order.
bool DottedQuad(const std::string& s, uint32_t* out) {
  uint32_t bytes[4] = {};
  int part = 0, digits = 0;
  for (char c : s) {
    if (c == '.') {
      if (!digits || ++part > 3) return false;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 3) {
      bytes[part] = bytes[part] * 10 + static_cast<uint32_t>(c - '0');
      if (bytes[part] > 255) return false;
      ++digits;
    } else {
      return false;
    }
  }
  if (part != 3 || !digits) return false;
  *out = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
  return true;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
}  // namespace

void TelnetFilter::feed(std::string_view in, std::string* text, std::string* answer) {
  for (char ch : in) {
    const auto c = static_cast<uint8_t>(ch);
    switch (state_) {
      case kData:
        if (c == IAC) state_ = kIac;
        else text->push_back(ch);
        break;
      case kIac:
        if (c == IAC) {
          text->push_back(ch);
          state_ = kData;
        } else if (c >= WILL) {
          verb_ = c;
          state_ = kOption;
        } else {
          state_ = kData;  // IAC and any other byte: both removed
        }
        break;
      case kOption:
        if (verb_ == WILL) *answer += {static_cast<char>(IAC), static_cast<char>(DONT), ch};
        else if (verb_ == DO && c != 6) *answer += {static_cast<char>(IAC), static_cast<char>(WONT), ch};
        state_ = kData;
        break;
    }
  }
}

Request ParseRequest(std::string_view text) {
  Request r;
  if (text.substr(0, 2) == "cd") {
    const size_t blank = text.find(' ', 2);
    if (blank == std::string_view::npos) return {Request::kIllFormed, "", 0, "ill formed cd command"};
    size_t at = blank;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    const size_t end = text.find_first_of(">\r\n", at);
    r.kind = Request::kCd;
    r.argument.assign(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    return r;
  }
  if (text.substr(0, 8) == "winprint") {
    const size_t first = text.find('\n');
    const size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
    if (second == std::string_view::npos) return {Request::kIllFormed, "", 0, "ill formed winprint command"};
    long n = 0;
    for (size_t i = first + 1; i < second && std::isdigit(static_cast<unsigned char>(text[i])) && n < 1000000; ++i)
      n = n * 10 + (text[i] - '0');
    r.kind = Request::kWinprint;
    r.lines = static_cast<int>(n);
    r.argument.assign(text.substr(second + 1));
    return r;
  }
  r.kind = Request::kExec;
  const size_t end = text.find_first_of("\r\n");
  r.argument.assign(text.substr(0, end));
  return r;
}

std::string PrintFileName(std::string_view dir, const std::function<bool(const std::string&)>& exists) {
  std::string base(dir);
  if (!base.empty() && base.back() != '\\') base.push_back('\\');
  std::string name;
  for (int i = 0; i <= 999; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "RPRINT.%.3d", i);
    name = base + n;
    if (!exists(name)) break;
  }
  return name;
}

bool PeerAllowed(std::string_view list, uint32_t peer,
                 const std::function<std::vector<uint32_t>(const std::string&)>& resolve) {
  size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && (Blank(list[at]) || list[at] == ',')) ++at;
    size_t end = at;
    while (end < list.size() && !Blank(list[end]) && list[end] != ',') ++end;
    if (end == at) break;
    const std::string entry(list.substr(at, end - at));
    at = end;
    uint32_t a = 0;
    if (DottedQuad(entry, &a)) {
      if (a == peer) return true;
      continue;
    }
    for (uint32_t r : resolve(entry))
      if (r == peer) return true;
  }
  return false;
}

}  // namespace pcv::services::rprint
