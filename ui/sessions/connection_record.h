// The user's connections: the stored record (one tab-separated row of
// "exec-zeb-connections"), the in-memory entry, the list line and the
// terminal colour names.
#pragma once

#include <memory>
#include <string>

namespace pcv::ui {

enum ConnectionType : int {
  CONN_NONE = 0,
  CONN_XDM = 1,
  CONN_SESSION = 2,
  CONN_RSH = 3,
  CONN_REXEC = 4,
  CONN_LAUNCH = 5,
  CONN_CTERM = 6,
  CONN_LAT = 7,
  CONN_TELNET = 8,
  CONN_ETELNET = 9,
  CONN_SERIAL = 10,
  CONN_RLOGIN = 11,
};

// What a type needs before it can start.
enum ConnectionNeeds : unsigned {
  NEEDS_HOST = 1,
  NEEDS_USER = 2,
  NEEDS_COMMAND = 4,
  NEEDS_PASSWORD = 8,
  NEEDS_PHONE = 16,  // serial, when the port's modem is not direct
};

struct ConnectionTypeInfo {
  int type;
  const char* name;
  unsigned needs;
};
// Null for a type outside 1..11.
const ConnectionTypeInfo* ConnectionTypeInfoOf(int type);
// Exact (case-sensitive) match; 0 for an unknown name.
int ConnectionTypeByName(const char* name);

// A Program Manager session icon behind an entry (filled by the icon code).
struct ConnectionIcon {
  bool valid = false;
  std::string name;
};

struct ConnectionEntry {
  int type = CONN_NONE;
  std::string host, user, command, password;
  int xdmState = 0;  // 0 not from a query, 1 willing, 2 unwilling
  std::string comPort, phone;
  std::shared_ptr<ConnectionIcon> icon;
  std::string script, description, colour, port;
  bool fromQuery = false;
  std::string summary;
};

constexpr int kConnectionRecordSize = 1024;
constexpr int kConnectionSummarySize = 128;
constexpr int kConnectionRecordFields = 16;

// Splits the record at tabs (in place) and fills an entry; null for an
// unknown type name.
std::unique_ptr<ConnectionEntry> ParseConnectionRecord(char* record);
// The stored form, cut to fit `out` (kConnectionRecordSize bytes).
void FormatConnectionRecord(const ConnectionEntry& entry, char* out);
// The list line, at most kConnectionSummarySize characters; `out` holds
// kConnectionSummarySize + 1 bytes.
void FormatConnectionSummary(const ConnectionEntry& entry, char* out);
std::string ShortHostName(const std::string& host);

// The name the phone book gives a number; empty while no phone book is kept.
std::string PhoneBookName(const std::string& number);

// Why the entry may not be started, as the notice to show; empty when it
// may.  A field that goes into the start command as one word (host, user,
// port, COM port, phone, login script) must hold no blank, quote or control
// character; an "etelnet" entry has no start command.
std::string ConnectionStartRefusal(const ConnectionEntry& entry);
// The title a terminal window gets: the description, else the host (serial:
// the port, "com" before a one-character port), with every '"' dropped.
std::string TerminalTitle(const ConnectionEntry& entry);

// Terminal colours.
struct TerminalColor {
  int id;
  const char* name;
  const char* foreground;
  const char* background;
};
constexpr int kTerminalColorCount = 8;
extern const TerminalColor kTerminalColorTable[kTerminalColorCount];
const char* ColorNameById(int id);
int ColorIdByName(const char* name);
const char* ColorForeground(const char* name);
const char* ColorBackground(const char* name);

}  // namespace pcv::ui
