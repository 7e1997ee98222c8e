#include "services/tftp/packet.h"

#include <cctype>
#include <cstdio>

#include "services/dos_names.h"

namespace pcv::services::tftp {

namespace {

uint16_t Word(std::string_view d, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(d[at]) << 8) | static_cast<uint8_t>(d[at + 1]));
}

void PutWord(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

Parse ParseRequest(std::string_view d, Request* out) {
  if (d.size() < 4) return Parse::kIgnore;
  const uint16_t op = Word(d, 0);
  if (op != RRQ && op != WRQ) return Parse::kIgnore;
  out->opcode = static_cast<Opcode>(op);
  const size_t nameEnd = d.find('\0', 2);
  if (nameEnd == std::string_view::npos) return Parse::kIllegal;
  const size_t modeEnd = d.find('\0', nameEnd + 1);
  if (modeEnd == std::string_view::npos) return Parse::kIllegal;
  out->name.assign(d.substr(2, nameEnd - 2));
  out->mode.assign(d.substr(nameEnd + 1, modeEnd - nameEnd - 1));
  for (char& c : out->mode) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (out->mode != "netascii" && out->mode != "image" && out->mode != "octet") return Parse::kIllegal;
  return Parse::kOk;
}

Reply ParseReply(std::string_view d) {
  Reply r;
  if (d.size() < 4) return r;
  r.valid = true;
  r.opcode = Word(d, 0);
  r.number = Word(d, 2);
  r.data = d.substr(4);
  return r;
}

std::string DataPacket(uint16_t block, std::string_view bytes) {
  std::string p;
  PutWord(p, DATA);
  PutWord(p, block);
  p.append(bytes);
  return p;
}

std::string AckPacket(uint16_t block) {
  std::string p;
  PutWord(p, ACK);
  PutWord(p, block);
  return p;
}

std::string ErrorPacket(int code) {
  static const char* const kTexts[] = {
      "Undefined error code", "File not found", "Access violation", "Disk full or allocation exceeded",
      "Illegal TFTP operation", "Unknown transfer ID", "File already exists", "No such user",
  };
  std::string p;
  PutWord(p, ERROR);
  if (code >= 0 && code <= 7) {
    PutWord(p, static_cast<uint16_t>(code));
    p.append(kTexts[code]);
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "tftpsvc error %d", code);
    PutWord(p, 0);
    p.append(text);
  }
  p.push_back('\0');
  return p;
}

int CodeForOpenError(int error) {
  switch (error) {
    case 2: return 1;
    case 13: return 2;
    case 17: return 6;
    case 24: return 3;
    default: return error;
  }
}

std::optional<std::string> ResolvePath(std::string_view root, std::string_view name) {
  std::string rootPath(root);
  for (char& c : rootPath) if (c == '/') c = '\\';
  while (rootPath.size() > 1 && rootPath.back() == '\\' && !(rootPath.size() == 3 && rootPath[1] == ':'))
    rootPath.pop_back();
  std::string n(name);
  for (char& c : n) if (c == '/') c = '\\';
  if (n.empty() || n[0] == '@') return std::nullopt;

  std::string rest;
  if (n.find(':') != std::string::npos) {
    // A drive path is served only where it lies under the root.
    const std::string rootUpper = Upper(rootPath);
    const std::string nameUpper = Upper(n);
    std::string prefix = rootUpper;
    if (prefix.empty() || prefix.back() != '\\') prefix.push_back('\\');
    if (nameUpper.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    rest = n.substr(prefix.size());
  } else {
    rest = n;
  }
  while (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
  if (rest.empty()) return std::nullopt;

  // Every component must be a plain name.
  size_t at = 0;
  while (at <= rest.size()) {
    size_t end = rest.find('\\', at);
    if (end == std::string::npos) end = rest.size();
    const std::string_view part = std::string_view(rest).substr(at, end - at);
    if (!IsPlainName(part)) return std::nullopt;
    at = end + 1;
  }
  std::string path = rootPath;
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  return path + rest;
}

}  // namespace pcv::services::tftp
