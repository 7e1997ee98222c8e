// The X server's configuration database: every key the system's programs
// ask for, its kind and default, and the text forms of the configuration
// protocol ("key = value" replies, "key=value" requests).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pcv::xktr {

enum class KeyKind { Bool, Int, String, Choice, Table };

struct KeyDef {
  const char* name;
  KeyKind kind;
  const char* def;      // default in request form; nullptr: never set ("<unknown>")
  const char* choices;  // Choice: the choices separated by '|'
  int columns;          // Table: columns of a new row
  bool volatileKey;     // run-time state: never kept in [NVRAM]
  bool readOnly;        // the server's own figure: sets are refused
};

const std::vector<KeyDef>& ConfigKeys();
const KeyDef* FindKey(std::string_view name);

using Row = std::vector<std::optional<std::string>>;  // nullopt = nil
using Table = std::vector<Row>;

// One value: a string for every kind (bool "true"/"false", int decimal,
// choice in lower case), or a table.  No value = never set.
struct Value {
  bool set = false;
  std::optional<std::string> text;  // nullopt with set = nil
  Table table;
  bool operator==(const Value&) const = default;
};

// Parses the value part of a request ("=" already taken off) for `key`.
// Empty optional: the value is not valid for the key's kind.
std::optional<Value> ParseValue(const KeyDef& key, std::string_view text);
// The reply form of a value: "true", "42", "\"text\"", "{ {\"a\" 1 } }".
std::string FormatValue(const KeyDef& key, const Value& v);
// The form kept in [NVRAM]: as the reply form, strings and choices in
// single quotes.
std::string FormatNvram(const KeyDef& key, const Value& v);
// A value kept in [NVRAM], as the profile functions give it back (one pair
// of enclosing quotes already off); empty when it is not valid for the key.
std::optional<Value> ParseNvram(const KeyDef& key, std::string_view stored);
// False for a value that an INI line cannot hold (NUL, CR or LF in a text).
bool FitsNvram(const Value& v);

class ConfigDb {
 public:
  ConfigDb();
  // The edited value (sets not yet applied included).
  const Value& get(const KeyDef& key) const;
  const Value& running(const KeyDef& key) const;
  void set(const KeyDef& key, Value v);
  // Makes the edits the running configuration; returns the keys changed.
  std::vector<const KeyDef*> apply();
  void cancel() { edits_.clear(); }
  // Loads a value without going through the edit copy ([NVRAM] at start).
  void load(const KeyDef& key, Value v) { running_[key.name] = std::move(v); }

 private:
  std::map<std::string, Value, std::less<>> running_;
  std::map<std::string, Value, std::less<>> edits_;
};

}  // namespace pcv::xktr
