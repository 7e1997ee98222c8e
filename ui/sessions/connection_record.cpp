#include "ui/sessions/connection_record.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "ui/common/ui_helpers.h"

namespace pcv::ui {
namespace {

constexpr ConnectionTypeInfo kTypes[] = {
    {CONN_XDM, "xdm", NEEDS_HOST},
    {CONN_SESSION, "session", NEEDS_HOST | NEEDS_USER | NEEDS_PASSWORD},
    {CONN_RSH, "rsh", NEEDS_HOST | NEEDS_USER | NEEDS_COMMAND},
    {CONN_REXEC, "rexec", NEEDS_HOST | NEEDS_USER | NEEDS_COMMAND | NEEDS_PASSWORD},
    {CONN_LAUNCH, "launch", NEEDS_HOST | NEEDS_USER | NEEDS_COMMAND | NEEDS_PASSWORD},
    {CONN_CTERM, "cterm", NEEDS_HOST},
    {CONN_LAT, "lat", NEEDS_HOST},
    {CONN_TELNET, "telnet", NEEDS_HOST},
    {CONN_ETELNET, "etelnet", NEEDS_HOST},
    {CONN_SERIAL, "serial", NEEDS_PHONE},
    {CONN_RLOGIN, "rlogin", NEEDS_HOST | NEEDS_USER},
};

// Which entry field each stored field F1..F5 is, by type.
enum Slot { S_EMPTY, S_HOST, S_USER, S_COMMAND, S_SCRIPT, S_COLOUR, S_DESC, S_PORT, S_COM, S_PHONE };
struct Layout {
  Slot f[5];
};
Layout LayoutOf(int type) {
  switch (type) {
    case CONN_XDM: return {{S_HOST, S_EMPTY, S_EMPTY, S_EMPTY, S_DESC}};
    case CONN_SESSION: return {{S_HOST, S_USER, S_EMPTY, S_EMPTY, S_DESC}};
    case CONN_RSH:
    case CONN_REXEC:
    case CONN_LAUNCH: return {{S_HOST, S_USER, S_COMMAND, S_EMPTY, S_DESC}};
    case CONN_CTERM:
    case CONN_LAT: return {{S_HOST, S_EMPTY, S_SCRIPT, S_COLOUR, S_DESC}};
    case CONN_TELNET: return {{S_HOST, S_PORT, S_SCRIPT, S_COLOUR, S_DESC}};
    case CONN_RLOGIN: return {{S_HOST, S_USER, S_SCRIPT, S_COLOUR, S_DESC}};
    case CONN_SERIAL: return {{S_SCRIPT, S_COM, S_PHONE, S_COLOUR, S_DESC}};
    default: return {{S_EMPTY, S_EMPTY, S_EMPTY, S_EMPTY, S_DESC}};  // etelnet: name and description
  }
}

std::string StoredComPort(const std::string& port) {
  if (!port.empty() && (port[0] == 'c' || port[0] == 'C')) return port.size() > 3 ? port.substr(3) : std::string();
  return port;
}

std::string FieldOf(const ConnectionEntry& e, Slot s) {
  switch (s) {
    case S_HOST: return e.host;
    case S_USER: return e.user;
    case S_COMMAND: return e.command;
    case S_SCRIPT: return e.script;
    case S_COLOUR: return e.colour;
    case S_DESC: return e.description;
    case S_PORT: return e.port;
    case S_COM: return StoredComPort(e.comPort);
    case S_PHONE: return e.phone;
    case S_EMPTY: break;
  }
  return {};
}

bool NoScript(const std::string& s) { return s == "0" || s == "1"; }

// The three ways the list line grows.
struct Line {
  std::string text;
  void tab(const std::string& field, const char* dflt = nullptr) {
    const std::string f = field.empty() && dflt ? dflt : field;
    if (f.empty()) return;
    text += f;
    text += " \t";
  }
  void blank(const std::string& field, const char* dflt = nullptr) {
    const std::string f = field.empty() && dflt ? dflt : field;
    if (f.empty()) return;
    text += f;
    const size_t n = text.size();
    if ((n >= 2 && text[n - 1] == ' ' && text[n - 2] == ' ') || text[n - 1] == '\t') return;
    if (text[n - 1] == ' ') {
      if (n >= 2 && text[n - 2] == '\t') text.pop_back();
      else text += ' ';
      return;
    }
    text += "  ";
  }
  void last(const std::string& field, const char* dflt = nullptr) { text += field.empty() && dflt ? dflt : field; }
};

bool OneWord(const std::string& s) {
  for (unsigned char c : s) {
    if (c <= ' ' || c == 0x7f || c == '"' || c == '\'') return false;
  }
  return true;
}

}  // namespace

const ConnectionTypeInfo* ConnectionTypeInfoOf(int type) {
  for (const ConnectionTypeInfo& t : kTypes) {
    if (t.type == type) return &t;
  }
  return nullptr;
}

int ConnectionTypeByName(const char* name) {
  if (!name) return CONN_NONE;
  for (const ConnectionTypeInfo& t : kTypes) {
    if (std::strcmp(t.name, name) == 0) return t.type;
  }
  return CONN_NONE;
}

std::unique_ptr<ConnectionEntry> ParseConnectionRecord(char* record) {
  if (!record) return nullptr;
  const char* fields[kConnectionRecordFields] = {};
  int count = 0;
  char* p = record;
  while (count < kConnectionRecordFields) {
    fields[count++] = p;
    char* tab = std::strchr(p, '\t');
    if (!tab) break;
    *tab = 0;
    p = tab + 1;
  }
  const int type = ConnectionTypeByName(fields[0]);
  if (type == CONN_NONE) return nullptr;
  auto f = [&](int i) { return std::string(i < count && fields[i] ? fields[i] : ""); };
  auto e = std::make_unique<ConnectionEntry>();
  e->type = type;
  e->host = f(1);
  e->user = f(2);
  e->port = f(2);
  e->comPort = f(2);
  e->command = f(3);
  e->phone = f(3);
  e->script = type == CONN_SERIAL ? f(1) : f(3);
  e->colour = f(4);
  e->description = f(5);
  return e;
}

void FormatConnectionRecord(const ConnectionEntry& entry, char* out) {
  const ConnectionTypeInfo* info = ConnectionTypeInfoOf(entry.type);
  std::string r = info ? info->name : "";
  const Layout l = LayoutOf(entry.type);
  for (Slot s : l.f) {
    r += '\t';
    r += FieldOf(entry, s);
  }
  // Cut to the record's size first, then drop the blanks that end it, so a
  // record read back is written the same way again.
  size_t n = std::min(r.size(), static_cast<size_t>(kConnectionRecordSize - 1));
  while (n > 0 && std::isspace(static_cast<unsigned char>(r[n - 1]))) --n;
  std::memcpy(out, r.data(), n);
  out[n] = 0;
}

std::string ShortHostName(const std::string& host) {
  const size_t dot = host.find('.');
  if (dot == std::string::npos || dot > 23 || dot + 1 >= host.size()) return host;
  if (std::isdigit(static_cast<unsigned char>(host[dot + 1]))) return host;
  return host.substr(0, dot);
}

std::string PhoneBookName(const std::string&) { return {}; }

void FormatConnectionSummary(const ConnectionEntry& e, char* out) {
  Line line;
  const ConnectionTypeInfo* info = ConnectionTypeInfoOf(e.type);
  const std::string name = info ? info->name : "";
  if (e.icon && e.icon->valid) {
    line.text = "ICON\t";
    line.text += HasText(e.description.c_str()) ? e.description
                 : !e.icon->name.empty()        ? e.icon->name
                                                : std::string("[no description]");
  } else if (HasText(e.description.c_str())) {
    line.text = e.description;
  } else {
    switch (e.type) {
      case CONN_XDM:
        if (e.fromQuery) {
          line.text = "XDM\t";
          line.tab(ShortHostName(e.host));
          line.last(e.xdmState == 1 ? "is willing to manage" : "is unwilling to manage");
        } else {
          line.tab(name);
          line.last(e.host, "?");
        }
        break;
      case CONN_SESSION:
        line.tab(name);
        line.tab(e.host, "?");
        line.last(e.user, "?");
        break;
      case CONN_RSH:
      case CONN_REXEC:
      case CONN_LAUNCH:
        line.tab(name);
        line.tab(e.host, "?");
        line.blank(e.user, "?");
        line.last(e.command, "?");
        break;
      case CONN_CTERM:
      case CONN_LAT:
        line.tab(name);
        line.tab(e.host, "?");
        line.blank(e.script);
        line.last(e.colour);
        break;
      case CONN_TELNET:
        line.tab(name);
        line.tab(e.host, "?");
        if (!e.port.empty() && e.port != "23") line.blank(e.port);
        line.blank(e.script);
        line.last(e.colour);
        break;
      case CONN_RLOGIN:
        line.tab(name);
        line.tab(e.host, "?");
        line.blank(e.user, "?");
        line.blank(e.script);
        line.last(e.colour);
        break;
      case CONN_SERIAL:
        line.tab(name);
        line.tab(e.comPort.size() == 1 ? "COM" + e.comPort : e.comPort);
        if (!NoScript(e.script)) line.blank(e.script);
        if (ColorIdByName(e.colour.c_str()) >= 0) line.blank(e.colour);
        line.blank(PhoneBookName(e.phone));
        line.last(e.phone);
        break;
      default:  // etelnet has no layout of its own: as a saved xdm entry
        line.tab(name);
        line.last(e.host, "?");
        break;
    }
  }
  std::vector<char> t(line.text.begin(), line.text.end());
  t.push_back(0);
  TrimBlanks(t.data());
  const size_t n = std::min(std::strlen(t.data()), static_cast<size_t>(kConnectionSummarySize));
  std::memcpy(out, t.data(), n);
  out[n] = 0;
}

std::string ConnectionStartRefusal(const ConnectionEntry& e) {
  if (e.type == CONN_ETELNET)
    return "Connections of the type etelnet cannot be started.";
  const ConnectionTypeInfo* info = ConnectionTypeInfoOf(e.type);
  if (!info) return "Unknown connection type.";
  struct Field {
    const char* what;
    const std::string* value;
    bool used;
  };
  const bool term = e.type == CONN_CTERM || e.type == CONN_LAT || e.type == CONN_TELNET || e.type == CONN_RLOGIN;
  const bool serial = e.type == CONN_SERIAL;
  const Field fields[] = {
      {"host name", &e.host, !serial},
      {"user name", &e.user, e.type != CONN_XDM && !serial && (info->needs & NEEDS_USER)},
      {"port", &e.port, e.type == CONN_TELNET},
      {"COM port", &e.comPort, serial},
      {"phone number", &e.phone, serial},
      {"login script", &e.script, term || serial},
  };
  for (const Field& f : fields) {
    if (f.used && !OneWord(*f.value))
      return std::string("The ") + f.what + " may not contain blanks, quotes or control characters.";
  }
  return {};
}

std::string TerminalTitle(const ConnectionEntry& e) {
  std::string t;
  if (!e.description.empty()) {
    t = e.description;
  } else if (e.type == CONN_SERIAL) {
    t = e.comPort.size() == 1 ? "com" + e.comPort : e.comPort;
  } else {
    t = e.host;
  }
  std::string clean;
  for (char c : t) {
    if (c != '"') clean += c;
  }
  return clean;
}

const TerminalColor kTerminalColorTable[kTerminalColorCount] = {
    {7828, "white on black", "#ffffff", "#000000"}, {7829, "black on white", "#000000", "#ffffff"},
    {7830, "white on blue", "#ffffff", "#0000ff"},  {7831, "white on red", "#ffffff", "#ff0000"},
    {7832, "white on gray", "#ffffff", "#bebebe"},  {7833, "gray on white", "#bebebe", "#ffffff"},
    {7834, "cyan on blue", "#1ce8d3", "#0000ff"},   {7835, "blue on gray", "#0000ff", "#bebebe"},
};

namespace {
const TerminalColor* ColorByName(const char* name) {
  if (!name) return nullptr;
  for (const TerminalColor& c : kTerminalColorTable) {
    if (strcasecmp(c.name, name) == 0) return &c;
  }
  return nullptr;
}
}  // namespace

const char* ColorNameById(int id) {
  for (const TerminalColor& c : kTerminalColorTable) {
    if (c.id == id) return c.name;
  }
  return nullptr;
}
int ColorIdByName(const char* name) {
  const TerminalColor* c = ColorByName(name);
  return c ? c->id : -1;
}
const char* ColorForeground(const char* name) {
  const TerminalColor* c = ColorByName(name);
  return c ? c->foreground : nullptr;
}
const char* ColorBackground(const char* name) {
  const TerminalColor* c = ColorByName(name);
  return c ? c->background : nullptr;
}

}  // namespace pcv::ui
