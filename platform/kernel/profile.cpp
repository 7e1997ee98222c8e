// KERNEL profile entries with Windows 3.1 behaviour.
//
// An initialization file is read afresh at each call and rewritten through
// the DOS file services at each change (so a write-protected or full drive
// refuses it).  Lines are "[section]" headers, "key=value" pairs with blanks
// around the '=' ignored, and ';' comments; sections and keys are matched
// case-blind, the first of several wins.  Reading drops one pair of
// enclosing quotes (single or double).  A bare file name is in the Windows
// directory.
#include "platform/kernel/profile.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "platform/pc/pc.h"

namespace win16 {

using namespace pcv;

namespace {

constexpr const char* kWinIni = "WIN.INI";

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// One line of the file as the profile calls see it.
struct Line {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::string text;   // the line as it stands (without its CR LF)
  std::string name;   // section name or key, trimmed
  std::string value;  // a key's value, trimmed
};

Line Classify(const std::string& text) {
  Line l;
  l.text = text;
  std::string t = Trim(text);
  if (t.empty() || t[0] == ';') return l;
  if (t[0] == '[') {
    auto close = t.find(']');
    l.kind = Line::kSection;
    l.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return l;
  }
  auto eq = t.find('=');
  if (eq == std::string::npos) return l;
  l.kind = Line::kKey;
  l.name = Trim(t.substr(0, eq));
  l.value = Trim(t.substr(eq + 1));
  return l;
}

std::string ProfilePath(LPCSTR file) {
  std::string f = file ? file : "";
  if (f.find_first_of("\\/:") == std::string::npos) {
    f = Pc::current().config().windowsDir + "\\" + f;
  }
  return dos::FullPath(f);
}

struct Profile {
  std::string path;  // full DOS path
  std::vector<Line> lines;

  static Profile load(LPCSTR file) {
    Profile p;
    p.path = ProfilePath(file);
    if (p.path.empty()) return p;
    auto host = dos::HostPathOf(p.path);
    if (!host) return p;
    std::ifstream in(*host, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      p.lines.push_back(Classify(text));
    }
    return p;
  }

  // Index of the first header of the section, or -1.
  int section(const std::string& name) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Line::kSection && SameName(lines[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }
  // One past the section's last line.
  size_t sectionEnd(int header) const {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::kSection) ++i;
    return i;
  }
  int key(int header, const std::string& name) const {
    if (header < 0) return -1;
    for (size_t i = header + 1, e = sectionEnd(header); i < e; ++i) {
      if (lines[i].kind == Line::kKey && SameName(lines[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }

  bool save() const {
    if (path.empty()) return false;
    std::string text;
    for (auto& l : lines) text += l.text + "\r\n";
    // A full drive must not cost the old file: refuse before truncating.
    uint16_t err = 0;
    dos::DirEntry old;
    int64_t oldSize = dos::StatPath(path, &old, &err) ? old.size : 0;
    if (int64_t(text.size()) - oldSize > dos::FreeBytes(path[0] - 'A')) return false;
    int h = dos::Create(path, 0, false, &err);
    if (h < 0) return false;
    int32_t n = dos::Write(h, text.data(), static_cast<uint32_t>(text.size()), &err);
    return dos::Close(h, &err) && n == static_cast<int32_t>(text.size());
  }
};

// Drops one pair of enclosing quotes, as Windows does on reading.
std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// Copies a string with its NUL, cut to the buffer; the count without NUL.
int CopyString(const std::string& s, LPSTR out, int size) {
  int n = std::min<int>(static_cast<int>(s.size()), size - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return n;
}

// Copies a list of NUL-terminated names ended by a second NUL.  When it does
// not fit, the last name that fits in part is cut, two NULs end the buffer,
// and the result is size - 2.
int CopyList(const std::vector<std::string>& names, LPSTR out, int size) {
  std::string list;
  for (auto& n : names) {
    list += n;
    list.push_back('\0');
  }
  if (static_cast<int>(list.size()) + 1 <= size) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = 0;
    // An empty list is one NUL (and a second where it fits).
    if (list.empty() && size >= 2) out[1] = 0;
    return static_cast<int>(list.size());
  }
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  std::memcpy(out, list.data(), size - 2);
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

std::optional<std::string> Lookup(LPCSTR section, LPCSTR key, LPCSTR file) {
  Profile p = Profile::load(file);
  int k = p.key(p.section(section), key);
  if (k < 0) return std::nullopt;
  return Unquote(p.lines[k].value);
}

UINT ParseInt(const std::string& v) {
  size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  // Leading digits only: "12abc" is 12, "abc" and negative values are 0.
  uint32_t n = 0;
  for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i) {
    n = n * 10 + (v[i] - '0');
  }
  return static_cast<UINT>(n);
}

}  // namespace

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, int size,
                            LPCSTR file) {
  if (!out || size <= 0) return 0;
  Profile p = Profile::load(file);
  if (!section) {
    std::vector<std::string> names;
    for (auto& l : p.lines) {
      if (l.kind == Line::kSection) names.push_back(l.name);
    }
    return CopyList(names, out, size);
  }
  int s = p.section(section);
  if (!key) {
    if (s < 0) return CopyList({}, out, size);
    std::vector<std::string> names;
    for (size_t i = s + 1, e = p.sectionEnd(s); i < e; ++i) {
      if (p.lines[i].kind == Line::kKey) names.push_back(p.lines[i].name);
    }
    return CopyList(names, out, size);
  }
  int k = p.key(s, key);
  if (k >= 0) return CopyString(Unquote(p.lines[k].value), out, size);
  std::string d = def ? def : "";
  while (!d.empty() && (d.back() == ' ' || d.back() == '\t')) d.pop_back();
  return CopyString(d, out, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
  if (!section || !key) return static_cast<UINT>(def);
  auto v = Lookup(section, key, file);
  if (!v) return static_cast<UINT>(def);
  return ParseInt(*v);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  // All null: flush the cache.  Every change is written at once, so there
  // is nothing to do.
  if (!section && !key && !value) return TRUE;
  if (!section) return FALSE;
  Profile p = Profile::load(file);
  if (p.path.empty()) return FALSE;
  int s = p.section(section);
  if (!key) {
    if (s < 0) return TRUE;
    p.lines.erase(p.lines.begin() + s, p.lines.begin() + p.sectionEnd(s));
    return p.save() ? TRUE : FALSE;
  }
  std::string k = Trim(key);
  int at = p.key(s, k);
  if (!value) {
    if (at < 0) return TRUE;
    p.lines.erase(p.lines.begin() + at);
    return p.save() ? TRUE : FALSE;
  }
  if (at >= 0) {
    p.lines[at] = Classify(p.lines[at].name + "=" + value);
  } else if (s >= 0) {
    // After the section's last non-blank line.
    size_t pos = p.sectionEnd(s);
    while (pos > size_t(s) + 1 && Trim(p.lines[pos - 1].text).empty()) --pos;
    p.lines.insert(p.lines.begin() + pos, Classify(k + "=" + value));
  } else {
    if (!p.lines.empty() && !Trim(p.lines.back().text).empty()) p.lines.push_back(Classify(""));
    p.lines.push_back(Classify("[" + std::string(section) + "]"));
    p.lines.push_back(Classify(k + "=" + value));
  }
  return p.save() ? TRUE : FALSE;
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR out, int size) {
  return GetPrivateProfileString(section, key, def, out, size, kWinIni);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, int def) {
  return GetPrivateProfileInt(section, key, def, kWinIni);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
  return WritePrivateProfileString(section, key, value, kWinIni);
}

}  // namespace win16
