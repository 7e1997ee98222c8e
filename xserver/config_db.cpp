#include "xserver/config_db.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "setup/productini/product_ini.h"

namespace pcv::xktr {

namespace {

using K = KeyKind;
constexpr bool V = true;   // volatile
constexpr bool RO = true;  // read-only

// clang-format off
// Every key that a program of the system reads or writes, with the value a
// fresh unit starts with.  Choice defaults are one of their choices; table
// defaults are in request form.
const std::vector<KeyDef> kKeys = {
  // name                                  kind       default                        choices / columns                                             vol  ro
  {"exec-server-state",                    K::Int,    "1",                           nullptr, 0,                                                   V,  false},
  {"exec-real-client-count",               K::Int,    "0",                           nullptr, 0,                                                   V,  RO},
  {"exec-startup-commands",                K::Table,  "{ {\"mswm\" } }",            nullptr, 1,                                                   false, false},
  {"exec-zeb-connections",                 K::Table,  "{ }",                         nullptr, 1,                                                   false, false},
  {"exec-zeb-known-hosts",                 K::Table,  "{ }",                         nullptr, 1,                                                   false, false},
  {"exec-zeb-known-clients",               K::Table,  "{ }",                         nullptr, 1,                                                   false, false},
  {"exec-enable-exec-tcp",                 K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"exec-tftpsvc-root-directory",          K::String, "",                            nullptr, 0,                                                   false, false},
  {"exec-tftp-overwrite-files",            K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"unit-installation-directory",          K::String, "",                            nullptr, 0,                                                   false, false},
  {"unit-files-directory-local",           K::String, "",                            nullptr, 0,                                                   false, false},
  {"unit-version-description",             K::String, "\"KTR X Server V7.1\t\t\t\t\t\"", nullptr, 0,                                                  V,  RO},
  {"net-network-software-type",            K::String, "NONET",                       nullptr, 0,                                                   false, false},
  {"net-enable-snmp",                      K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"net-broadcast-address",                K::String, "",                            nullptr, 0,                                                   false, false},
  {"config-configuration-directory",       K::String, "",                            nullptr, 0,                                                   false, false},
  {"config-changes-file-type",             K::String, "",                            nullptr, 0,                                                   false, false},
  {"config-named-changes-file",            K::String, "",                            nullptr, 0,                                                   false, false},
  {"config-hostname",                      K::String, "",                            nullptr, 0,                                                   false, false},
  {"config-enable-config-tcp",             K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"config-enable-config-telnet",          K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"config-enable-config-decnet",          K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"file-service-table2",                  K::Table,  "{ }",                         nullptr, 9,                                                   false, false},
  {"diag-log-file",                        K::String, "",                            nullptr, 0,                                                   false, false},
  {"hosts-file-name",                      K::String, "",                            nullptr, 0,                                                   false, false},
  {"zeb-user-dir",                         K::String, nullptr,                       nullptr, 0,                                                   false, false},
  {"install-connection-type",              K::String, nullptr,                       nullptr, 0,                                                   false, false},
  {"trace-directory",                      K::String, "",                            nullptr, 0,                                                   false, false},
  {"trace-prefix",                         K::String, "trace",                       nullptr, 0,                                                   false, false},
  {"trace-lastno",                         K::Int,    "0",                           nullptr, 0,                                                   false, false},
  {"qpr-debug-flag",                       K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"qpr-debug-file",                       K::String, "",                            nullptr, 0,                                                   false, false},
  {"xserver-default-font-path",            K::Table,  "{ {'misc' } {'75dpi' } {'100dpi' } }", nullptr, 1,                                    false, false},
  {"xserver-initial-x-resources",          K::String, "",                            nullptr, 0,                                                   false, false},
  {"xserver-enable-initial-x-resources",   K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"xserver-enable-fast-image-transfer",   K::Bool,   "true",                        nullptr, 0,                                                   false, false},
  {"xserver-terminate-upon-reset",         K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"xserver-arc-cache-max-size",           K::Int,    "8",                           nullptr, 0,                                                   false, false},
  {"xserver-default-visual",               K::Choice, "automatic",                   "Automatic|Static Gray|Gray Scale|Static Color|Pseudo Color|True Color|Direct Color", 0, false, false},
  {"pref-xserver-backing-store",           K::Choice, "when mapped",                 "When Mapped|By Request|Disabled", 0,                         false, false},
  {"pref-xserver-recognize-benchmarks",    K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-xserver-fast-width-1-graphics",   K::Bool,   "true",                        nullptr, 0,                                                   false, false},
  {"pref-xserver-fast-dash-0-graphics",    K::Bool,   "true",                        nullptr, 0,                                                   false, false},
  {"pref-xserver-mwm-focus-support",       K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-emulate-middle-mouse-button",     K::Bool,   "true",                        nullptr, 0,                                                   false, false},
  {"pref-compatibility-permit-old-x-bugs", K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-audio-enable",                    K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-font-substitution",               K::Choice, "automatic",                   "Disabled|Automatic", 0,                                      false, false},
  {"pref-server-keymap-file",              K::String, "",                            nullptr, 0,                                                   false, false},
  {"pref-keyboard-shortcut-strategy",      K::Choice, "send them all to windows",    "Send them all to Windows|Send them all to X", 0,             false, false},
  {"pref-keyboard-except-alt-enter",       K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-keyboard-except-alt-shift-tab",   K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-keyboard-except-alt-tab",         K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-keyboard-except-alt-esc",         K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-keyboard-except-alt-space",       K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-keyboard-except-alt-f4",          K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-keyboard-except-ctl-esc",         K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"pref-selection-name",                  K::String, "primary",                     nullptr, 0,                                                   false, false},
  {"pref-selection-custom-names",          K::Table,  "{ }",                         nullptr, 1,                                                   false, false},
  {"pref-selection-custom-index",          K::Int,    "0",                           nullptr, 0,                                                   false, false},
  {"pref-phone-number-table",              K::Table,  "{ }",                         nullptr, 5,                                                   false, false},
  {"serial-interfaces-table2",             K::Table,  "{ {\"COM1\" \"a\" \"\" \"\" 9600 8 1 \"none\" \"none\" } {\"COM2\" \"a\" \"\" \"\" 9600 8 1 \"none\" \"none\" } }", nullptr, 9, false, false},
  {"serial-modem-table",                   K::Table,  "{ }",                         nullptr, 7,                                                   false, false},
  {"login-xdm-startup-action",             K::Choice, "none",                        "None|Direct|Indirect|Broadcast", 0,                          false, false},
  {"login-xdm-startup-host",               K::String, "",                            nullptr, 0,                                                   false, false},
  {"login-xdm-indirects",                  K::Choice, "prompt",                      "Prompt|Use First", 0,                                        false, false},
  {"login-xdm-action-on-disconnect",       K::Choice, "prompt",                      "Logout|Prompt|Ignore|Shutdown", 0,                           false, false},
  {"login-xdm-authentication-key",         K::String, "",                            nullptr, 0,                                                   false, false},
  {"login-xdm-display-class",              K::String, "KTR-ZEB",                     nullptr, 0,                                                   false, false},
  {"wui-ui-flags",                         K::Int,    "0",                           nullptr, 0,                                                   false, false},
  {"wui-default-host",                     K::String, "",                            nullptr, 0,                                                   false, false},
  {"wui-default-user-name",                K::String, "",                            nullptr, 0,                                                   false, false},
  {"wui-default-application-path",         K::String, "",                            nullptr, 0,                                                   false, false},
  {"wui-default-font-server-port",         K::Int,    "7100",                        nullptr, 0,                                                   false, false},
  {"wui-display-startup-banner",           K::Bool,   "true",                        nullptr, 0,                                                   false, false},
  {"wui-report-command-response",          K::Bool,   "true",                        nullptr, 0,                                                   false, false},
  {"wui-insert-display-name",              K::Bool,   "true",                        nullptr, 0,                                                   false, false},
  {"wui-last-startup",                     K::String, "",                            nullptr, 0,                                                   false, false},
  {"wui-select-running",                   K::Bool,   "false",                       nullptr, 0,                                                   false, false},
  {"wui-terminal-reported",                K::Choice, "vt320",                       "VT320|VT220|VT100|XTERMS|Use X resource", 0,                 false, false},
  {"wui-terminal-cursor-type",             K::Choice, "solidblock",                  "SolidBlock|HollowBlock|Underline|BrightUnderline|Hatched|BrightHatched|DiagLines|Framed|Invisible|Use X resource", 0, false, false},
  {"wui-terminal-backspace-key",           K::Choice, "del",                         "BS|Del|Use X resource", 0,                                   false, false},
  {"wui-terminal-font-size",               K::Choice, "small",                       "Small|Large|Jumbo|Use X resource", 0,                        false, false},
  {"wui-terminal-scrollbar",               K::Choice, "right",                       "Right|Left|None|Use X resource", 0,                          false, false},
  {"wui-terminal-scroll-buffer",           K::Int,    "512",                         nullptr, 0,                                                   false, false},
  {"wui-terminal-line-mode",               K::Int,    "80",                          nullptr, 0,                                                   false, false},
  {"wui-terminal-auto-line-wrap",          K::Bool,   "true",                        nullptr, 0,                                                   false, false},
  {"wui-terminal-dec-prefix",              K::Bool,   "false",                       nullptr, 0,                                                   false, false},
};
// clang-format on

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// A choice compared case-blind, with a blank and a dash alike.
std::string ChoiceForm(std::string_view s) {
  std::string r = Lower(s);
  std::replace(r.begin(), r.end(), '-', ' ');
  return r;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Quote(std::string_view s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    r += c;
  }
  return r + '"';
}

// Reads one word of a request value: "..." where a backslash escapes a
// double quote or a backslash, '...' taken as it stands, or a bare run up
// to white space or `stop`.  nullopt for the bare word nil.  False when a
// quote is not closed or nothing can be read.  Clients escape exactly those two characters; the
// installer writes DOS paths into double quotes unescaped, and a backslash
// before any other character stays so that those paths read back whole.
bool ReadWord(std::string_view s, size_t& i, std::optional<std::string>& out, const char* stop) {
  out.emplace();
  char q = s[i];
  if (q == '"' || q == '\'') {
    ++i;
    for (; i < s.size() && s[i] != q; ++i) {
      if (q == '"' && s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) ++i;
      *out += s[i];
    }
    if (i >= s.size()) return false;
    ++i;
    return true;
  }
  // A NUL is never part of a bare word (strchr finds the stop list's own).
  const size_t from = i;
  while (i < s.size() && !Blank(s[i]) && !std::strchr(stop, s[i])) *out += s[i++];
  // A word that reads nothing ("{" where a cell belongs, a NUL) is a
  // syntax error: the caller would stand on the same byte for ever.
  if (i == from) return false;
  if (*out == "nil") out.reset();
  return true;
}

void SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && Blank(s[i])) ++i;
}

// Between the items of a row: white space, and the commas of the
// installer's file service table ("{ {a, b, nil, tftp, ...} }").
void SkipSeparators(std::string_view s, size_t& i) {
  while (i < s.size() && (Blank(s[i]) || s[i] == ',')) ++i;
}

std::optional<Table> ParseTable(std::string_view s) {
  size_t i = 0;
  SkipBlanks(s, i);
  if (i >= s.size() || s[i] != '{') return std::nullopt;
  ++i;
  Table t;
  for (;;) {
    SkipBlanks(s, i);
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '}') {
      ++i;
      break;
    }
    if (s[i] != '{') return std::nullopt;
    ++i;
    Row row;
    for (;;) {
      SkipSeparators(s, i);
      if (i >= s.size()) return std::nullopt;
      if (s[i] == '}') {
        ++i;
        break;
      }
      std::optional<std::string> w;
      if (!ReadWord(s, i, w, "{},")) return std::nullopt;
      row.push_back(std::move(w));
    }
    t.push_back(std::move(row));
  }
  SkipBlanks(s, i);
  if (i != s.size()) return std::nullopt;
  // Every row has the first row's columns: that is all a client can read.
  for (const Row& r : t) {
    if (r.size() != t.front().size() || r.empty()) return std::nullopt;
  }
  return t;
}

}  // namespace

const std::vector<KeyDef>& ConfigKeys() { return kKeys; }

const KeyDef* FindKey(std::string_view name) {
  for (const KeyDef& k : kKeys) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

std::optional<Value> ParseValue(const KeyDef& key, std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && Blank(text[b])) ++b;
  while (e > b && Blank(text[e - 1])) --e;
  text = text.substr(b, e - b);
  Value v;
  v.set = true;
  if (key.kind == KeyKind::Table) {
    auto t = ParseTable(text);
    if (!t) return std::nullopt;
    // Every row has the key's columns: the readers index them by position.
    for (const Row& r : *t) {
      if (static_cast<int>(r.size()) != key.columns) return std::nullopt;
    }
    v.table = std::move(*t);
    return v;
  }
  std::optional<std::string> word;
  if (!text.empty() && (text[0] == '"' || text[0] == '\'')) {
    size_t i = 0;
    if (!ReadWord(text, i, word, "") || i != text.size()) return std::nullopt;
  } else if (text == "nil") {
    word.reset();
  } else {
    word = std::string(text);
  }
  switch (key.kind) {
    case KeyKind::String:
      v.text = std::move(word);
      return v;
    case KeyKind::Bool: {
      if (!word) return std::nullopt;
      std::string w = Lower(*word);
      if (w != "true" && w != "false") return std::nullopt;
      v.text = w;
      return v;
    }
    case KeyKind::Int: {
      if (!word || word->empty()) return std::nullopt;
      char* end = nullptr;
      long n = std::strtol(word->c_str(), &end, 10);
      if (*end || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
      v.text = std::to_string(n);
      return v;
    }
    case KeyKind::Choice: {
      if (!word) return std::nullopt;
      // The user interface stores a choice with its blanks as dashes
      // ("When-Mapped"); either form is the same choice, answered as the
      // choice's own text in lower case.
      std::string w = ChoiceForm(*word);
      std::string_view all = key.choices;
      while (!all.empty()) {
        size_t bar = all.find('|');
        std::string_view c = all.substr(0, bar);
        if (ChoiceForm(c) == w) {
          v.text = Lower(c);
          return v;
        }
        all = bar == std::string_view::npos ? std::string_view{} : all.substr(bar + 1);
      }
      return std::nullopt;
    }
    case KeyKind::Table:
      break;
  }
  return std::nullopt;
}

std::string FormatValue(const KeyDef& key, const Value& v) {
  if (!v.set) return "<unknown>";
  switch (key.kind) {
    case KeyKind::Bool:
    case KeyKind::Int:
      return v.text.value_or("nil");
    case KeyKind::String:
    case KeyKind::Choice:
      return v.text ? Quote(*v.text) : "nil";
    case KeyKind::Table: {
      std::string r = "{ ";
      for (const Row& row : v.table) {
        r += "{ ";
        for (const auto& cell : row) {
          if (!cell) {
            r += "nil ";
          } else if (AllDigits(*cell)) {
            r += *cell + " ";
          } else {
            r += Quote(*cell) + " ";
          }
        }
        r += "} ";
      }
      return r + "}";
    }
  }
  return "";
}

std::string FormatNvram(const KeyDef& key, const Value& v) {
  if ((key.kind == KeyKind::String || key.kind == KeyKind::Choice) && v.text) {
    // Directory values are kept in single quotes as the installer writes
    // them.  The profile calls take that pair off, and every reader then
    // unquotes once more (UnquoteIniValue): a text that itself begins with
    // a quote, or reads as nil, goes inside escaped double quotes within the
    // single ones, so that it comes back as it was.
    const std::string& t = *v.text;
    bool plain = t != "nil" && (t.empty() || (t[0] != '"' && t[0] != '\''));
    return plain ? "'" + t + "'" : "'" + Quote(t) + "'";
  }
  return FormatValue(key, v);
}

std::optional<Value> ParseNvram(const KeyDef& key, std::string_view stored) {
  if (key.kind == KeyKind::String) {
    // A bare nil is no text; 'nil' was written as '"nil"'.
    if (stored == "nil") return Value{true, std::nullopt, {}};
    return Value{true, setup::UnquoteIniValue(stored), {}};
  }
  return ParseValue(key, stored);
}

bool FitsNvram(const Value& v) {
  auto fits = [](const std::optional<std::string>& t) {
    return !t || t->find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
  };
  if (!fits(v.text)) return false;
  for (const Row& r : v.table) {
    if (!std::all_of(r.begin(), r.end(), fits)) return false;
  }
  return true;
}

ConfigDb::ConfigDb() {
  for (const KeyDef& k : kKeys) {
    Value v;
    if (k.def) {
      if (auto p = ParseValue(k, k.def)) v = std::move(*p);
    }
    running_[k.name] = std::move(v);
  }
}

const Value& ConfigDb::get(const KeyDef& key) const {
  auto e = edits_.find(key.name);
  if (e != edits_.end()) return e->second;
  return running(key);
}

const Value& ConfigDb::running(const KeyDef& key) const {
  static const Value kNone;
  auto r = running_.find(key.name);
  return r == running_.end() ? kNone : r->second;
}

void ConfigDb::set(const KeyDef& key, Value v) { edits_[key.name] = std::move(v); }

std::vector<const KeyDef*> ConfigDb::apply() {
  std::vector<const KeyDef*> changed;
  for (auto& [name, v] : edits_) {
    const KeyDef* k = FindKey(name);
    if (!k) continue;
    Value& r = running_[name];
    if (!(r == v)) {
      r = std::move(v);
      changed.push_back(k);
    }
  }
  edits_.clear();
  return changed;
}

}  // namespace pcv::xktr
