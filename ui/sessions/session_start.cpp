#include "ui/sessions/session_start.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/module.h"
#include "socket/client/sockclient.h"
#include "ui/common/ui_helpers.h"
#include "ui/config/conflib.h"
#include "ui/sessions/command_text.h"
#include "ui/vsui/dialog_table.h"
#include "ui/vsui/program.h"

namespace pcv::ui {
namespace {

namespace sc = pcv::sockclient;

constexpr char kTermProgram[] = "term -windows -ctype";
constexpr char kSessionManager[] = "SYS$MANAGER:DECW$STARTSM.COM";
constexpr int kHostNameMax = 64;

struct FileReaderState {
  ConnectionFileReader reader = nullptr;
};

bool IsTerminal(int type) {
  return type == CONN_CTERM || type == CONN_LAT || type == CONN_TELNET || type == CONN_RLOGIN;
}

bool NoScript(const std::string& s) { return s == "0" || s == "1"; }

std::string Cut(std::string s) {
  if (s.size() > kCommandBufferSize - 1) s.resize(kCommandBufferSize - 1);
  return s;
}

std::string Format(const char* format, auto... args) {
  char buf[kCommandBufferSize];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

// A string setting, or nothing when it cannot be read.
std::optional<std::string> StringSetting(const char* key) {
  char* text = nullptr;
  if (GetConfigString(key, &text) != 0) return std::nullopt;
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

// A string setting the terminal takes, unless it is left to the X resources.
std::optional<std::string> TerminalSetting(const char* key) {
  auto s = StringSetting(key);
  if (s && vsui::ChoiceEquals("Use X resource", s->c_str())) return std::nullopt;
  return s;
}

bool LocalHostName(char* out, int size) {
  if (auto* own = Sessions().starter.localHostName) return own(out, size);
  return sc::gethostname(out, size) == 0 && out[0];
}

}  // namespace

SessionState& Sessions() { return InstanceData<SessionState>(); }

void SetCommandStarter(const CommandStarter& starter) { Sessions().starter = starter; }

bool NeedsPhone(const ConnectionEntry& e) {
  if (e.type != CONN_SERIAL) return false;
  const std::string port = e.comPort.size() == 1 ? "COM" + e.comPort : e.comPort;
  int16_t rows = 0, columns = 0;
  char** cells = nullptr;
  if (GetConfigTable("serial-interfaces-table2", &rows, &columns, &cells) != 0) return true;
  bool needs = true;
  for (int r = 0; r < rows && columns > 3; ++r) {
    const char* name = cells[r * columns];
    const char* modem = cells[r * columns + 3];
    if (name && strcasecmp(name, port.c_str()) == 0) needs = !(modem && strcasestr(modem, "direct"));
  }
  FreeConfigTable(cells, rows, columns);
  return needs;
}

int FirstPrompt(const ConnectionEntry& e) {
  const ConnectionTypeInfo* info = ConnectionTypeInfoOf(e.type);
  if (!info) return 0;
  if ((info->needs & NEEDS_HOST) && e.host.empty()) return DG_HOSTNAME;
  if ((info->needs & NEEDS_USER) && e.user.empty()) return DG_USERNAME;
  if ((info->needs & NEEDS_COMMAND) && e.command.empty()) return DG_CLIENTSTRING;
  if ((info->needs & NEEDS_PASSWORD) && e.password.empty()) return DG_GETPASSWORD;
  if ((info->needs & NEEDS_PHONE) && e.phone.empty() && NeedsPhone(e)) return DG_PHONENUMBERQUERY;
  return 0;
}

ConnectionEntry* PendingConnection() { return Sessions().pending.get(); }

void SetPendingConnection(std::unique_ptr<ConnectionEntry> entry) {
  ClearPendingConnection();
  Sessions().pending = std::move(entry);
}

void ClearPendingConnection() {
  SessionState& s = Sessions();
  if (s.pending) WipeText(s.pending->password);
  s.pending.reset();
}

void OpenConnection() {
  SessionState& s = Sessions();
  if (!s.pending) return;
  if (const int prompt = FirstPrompt(*s.pending)) {
    vsui::OpenDialog(prompt);
    return;
  }
  StartConnection(*s.pending);
  ClearPendingConnection();
}

int StartConnection(ConnectionEntry& e) {
  SessionState& s = Sessions();
  const std::string refusal = ConnectionStartRefusal(e);
  if (!refusal.empty()) {
    vsui::ShowNotice(refusal.c_str());
    WipeText(e.password);
    return 0;
  }
  if (e.type == CONN_XDM) {
    if (s.xdmState != XDM_NONE) {
      XdmSwitchConfirm(e);
      WipeText(e.password);
      return 0;
    }
    s.xdmState = XDM_SENT;
    s.xdmHost = e.host;
    ++s.xdmRequest;
  }
  int kind = KIND_LOCAL;
  const char* host = nullptr;
  const char* user = "local";
  const char* second = e.password.c_str();
  std::string command;
  switch (e.type) {
    case CONN_XDM:
      command = Format("login -ui %d %s", s.xdmRequest, e.host.c_str());
      break;
    case CONN_SESSION:
    case CONN_LAUNCH:
      kind = KIND_RUNCLIENT;
      host = e.host.c_str();
      user = e.user.c_str();
      command = e.type == CONN_SESSION ? kSessionManager : e.command;
      break;
    case CONN_RSH:
    case CONN_REXEC:
      kind = e.type == CONN_RSH ? KIND_RSH : KIND_REXEC;
      host = e.host.c_str();
      user = e.user.c_str();
      if (e.type == CONN_RSH) second = e.user.c_str();
      command = BuildClientCommand(e.command);
      break;
    case CONN_SERIAL:
      command = BuildSerialTermCommand(e);
      break;
    default:
      command = BuildTermCommand(e);
      break;
  }
  vsui::SetWaitCursor(true);
  int started = 0;
  if (s.starter.start) {
    started = s.starter.start(kind, host, user, second, command.c_str()) ? 1 : 0;
  } else {
    ReportError(REPORT_BOX, "No command starter: the connection cannot be started.");
  }
  WipeText(e.password);
  if (s.fromFile) {
    if ((e.type == CONN_RSH || e.type == CONN_REXEC) && s.starter.clearMinimiseMark)
      s.starter.clearMinimiseMark();
    if (IsTerminal(e.type) || e.type == CONN_SERIAL) s.lastMinimisedTerm = s.termRequest;
  }
  if (!started) {
    vsui::SetWaitCursor(false);
    // Nothing was sent: no session is starting.
    if (e.type == CONN_XDM) s.xdmState = XDM_NONE;
  }
  return started;
}

void SetConnectionFileReader(ConnectionFileReader reader) {
  InstanceData<FileReaderState>().reader = reader;
}

int OpenConnectionFile(const char* path) {
  SessionState& s = Sessions();
  if (s.pending || !path) return 0;
  ConnectionFileReader reader = InstanceData<FileReaderState>().reader;
  if (!reader) return 0;
  std::unique_ptr<ConnectionEntry> e = reader(path);
  if (!e) return 0;
  s.pending = std::move(e);
  s.fromFile = true;
  OpenConnection();
  s.fromFile = false;
  return 1;
}

std::string InsertDisplayOption(const std::string& command, const std::string& hostName) {
  const size_t blank = command.find(' ');
  const std::string program = command.substr(0, blank);
  const std::string rest = blank == std::string::npos ? "" : command.substr(blank + 1);
  return Cut(program + " -display " + hostName + ":0 " + rest);
}

std::string BuildClientCommand(const std::string& command) {
  std::string result = command;
  if (command.empty() || command[0] != '/') {
    if (auto path = StringSetting("wui-default-application-path"); path && !path->empty())
      result = *path + "/" + command;
  }
  result = Cut(result);
  int16_t insert = 0;
  if (result.find("-display") == std::string::npos &&
      GetConfigBool("wui-insert-display-name", &insert) == 0 && insert) {
    char name[kHostNameMax + 1] = "";
    if (LocalHostName(name, kHostNameMax) && name[0]) result = InsertDisplayOption(result, name);
  }
  return result;
}

int PointSizeOfFontSize(const char* name) {
  if (strcasecmp(name, "Small") == 0) return 105;
  if (strcasecmp(name, "Large") == 0) return 140;
  return 180;
}

std::string TerminalOptions(const ConnectionEntry& e) {
  std::string o;
  if (auto v = TerminalSetting("wui-terminal-reported")) {
    o += e.type == CONN_TELNET && strcasecmp(v->c_str(), "NETWORK") == 0 ? std::string(" -tn vt100")
                                                                           : " -tn " + *v;
  }
  if (auto v = TerminalSetting("wui-terminal-backspace-key"); v && strcasecmp(v->c_str(), "del") == 0)
    o += " -BSDel";
  int16_t flag = 0;
  if (GetConfigBool("wui-terminal-dec-prefix", &flag) == 0 && flag) o += " -DEC";
  if (auto v = TerminalSetting("wui-terminal-cursor-type")) o += " -xrm KTRterm.cursorType:" + *v;
  if (auto v = TerminalSetting("wui-terminal-font-size"))
    o += Format(" -xrm KTRterm.pointSize:%d", PointSizeOfFontSize(v->c_str()));
  if (auto v = TerminalSetting("wui-terminal-scrollbar")) o += " -xrm KTRterm.scrollbar:" + *v;
  int32_t n = 0;
  if (GetConfigLong("wui-terminal-scroll-buffer", &n) == 0)
    o += Format(" -xrm KTRterm.saveLines:%ld", static_cast<long>(n));
  if (GetConfigLong("wui-terminal-line-mode", &n) == 0 && n == 132) o += " -force132";
  if (GetConfigBool("wui-terminal-auto-line-wrap", &flag) == 0)
    o += flag ? " -xrm KTRterm.autoWrap:TRUE" : " -xrm KTRterm.autoWrap:FALSE";
  if (HasText(e.script.c_str()) && !NoScript(e.script)) o += " -script " + e.script + ".XSC";
  if (const char* fg = ColorForeground(e.colour.c_str()))
    o += Format(" -fg %s -bg %s", fg, ColorBackground(e.colour.c_str()));
  return o;
}

std::string BuildTermCommand(ConnectionEntry& e) {
  SessionState& s = Sessions();
  ++s.termRequest;
  const ConnectionTypeInfo* info = ConnectionTypeInfoOf(e.type);
  std::string c = Format("%s %s -host %s -ui %d -title \"%s\"", kTermProgram, info ? info->name : "",
                         e.host.c_str(), s.termRequest, TerminalTitle(e).c_str());
  c += TerminalOptions(e);
  if (e.type == CONN_TELNET && !e.host.empty() && !e.port.empty()) c += " -host " + e.host + "/" + e.port;
  if (e.type == CONN_RLOGIN && !e.user.empty()) c += " -user " + e.user;
  return Cut(c);
}

std::string BuildSerialTermCommand(ConnectionEntry& e) {
  SessionState& s = Sessions();
  ++s.termRequest;
  std::string c = Format("%s serial -ui %d -title \"%s\"", kTermProgram, s.termRequest, TerminalTitle(e).c_str());
  if (e.comPort.size() == 1) c += " -com com" + e.comPort;
  else if (!e.comPort.empty()) c += " -com " + e.comPort;
  if (!e.phone.empty()) c += " -phone " + e.phone;
  c += TerminalOptions(e);
  return Cut(c);
}

}  // namespace pcv::ui
