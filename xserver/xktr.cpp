// The server's one loop: a select over its listeners and connections, all
// non-blocking, so that no peer can hold it up.  Connections to the host X
// server are host descriptors: their readiness interrupts the select with
// the library's interrupt message, which only ends a wait.
#include "xserver/xktr.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/gdi/gdi.h"
#include "platform/kernel/file.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "setup/productini/product_ini.h"
#include "socket/vostsock.h"
#include "xserver/config_db.h"
#include "xserver/engine/engine_display.h"
#include "xserver/login_client.h"
#include "xserver/snmp_agent.h"
#include "xserver/term_print.h"
#include "xserver/trace_link.h"

namespace pcv::xktr {

using namespace pcv::vostsock;

namespace {

// Notify is no service: an outgoing connection that carries one
// UiNotification to "uinotify".
enum class Service { Config, DiagIn, DiagOut, Exec, Console, Select, Display, Notify };

struct ServiceDef {
  const char* name;  // local address; the display's gets its number appended
  Service kind;
};

// clang-format off
const ServiceDef kServices[] = {
  {"wincfg",            Service::Config},
  {"configd",           Service::Config},
  {"diaginput",         Service::DiagIn},
  {"diagd",             Service::DiagOut},
  {"execd",             Service::Exec},
  {"console",           Service::Console},
  {"select",            Service::Select},
  {"/tmp/.X11-unix/X",  Service::Display},
};

// Start commands whose clients report to the user interface over
// "uinotify": the codes a real client sends as it starts, in order.  A
// login client reports its session starting and up, and ended (2) only when
// the session ends: at a server reset or stop.  A terminal client reports
// that it started.
struct SessionCommand {
  const char* word;
  std::vector<uint8_t> codes;
  bool session;  // reports the session's end later
};
const SessionCommand kSessionCommands[] = {
  {"login", {0, 1}, true},
  {"term",  {10},   false},
};
// clang-format on
constexpr uint8_t kSessionEnded = 2;
constexpr uint8_t kTermMessage = 11;

constexpr BYTE kConsoleReset = 3;
constexpr size_t kLogMax = 2000;
constexpr size_t kRelayHigh = 64 * 1024;  // host bytes held for a slow client
constexpr size_t kInputMax = 64 * 1024;   // a request line or command, at most
// A host X server that takes no bytes for this long loses that connection.
constexpr DWORD kHostStallMs = 30000;
// How often a display without its host X server looks for it again.
constexpr DWORD kHostProbeMs = 1000;
// At the stop, how long notifications still on their way may take.
constexpr DWORD kNotifyDrainMs = 2000;

struct Conn {
  INT sock = -1;
  Service kind{};
  std::string in;        // received, not yet handled
  std::string out;       // to send on the local socket
  bool closeAfterSend = false;
  size_t logSent = 0;    // diagd: lines of the log sent
  int hostFd = -1;       // display: the host X server
  std::string hostOut;   // display: for the host X server, not yet taken
  DWORD stalledSince = 0;  // tick count since hostOut last moved, 0 when empty
  int watchId = -1;
  short watchEvents = 0;
  uint16_t traceClient = 0;  // display: its number on the tracer's direct link
  bool connecting = false;  // notify: waiting for the user interface's accept
};

struct Listener {
  INT sock;
  Service kind;
};

struct State {
  bool running = false;
  HTASK task = 0;
  HWND window = 0;
  ConfigDb db;
  std::vector<std::string> log;
  std::vector<ExecRecord> execs;
  std::vector<uint8_t> selectBytes;
  int resets = 0;
  std::vector<Listener> listeners;
  std::vector<std::unique_ptr<Conn>> conns;
  bool inSelect = false;
  bool interruptPosted = false;
  HFILE logFile = HFILE_ERROR;  // diag-log-file while it names one
  std::vector<uint8_t> sessions;  // request ids of the login sessions running
  DWORD nextHostProbe = 0;
  std::unique_ptr<EngineDisplay> engine;  // while the drawing engine runs
  int engineWatch = -1;
};

State& St() { return Pc::current().state<State>(); }

SOCKADDR_LOCAL LocalAddress(const char* name) {
  SOCKADDR_LOCAL a{};
  a.family = VKAF_LOCAL;
  std::strncpy(a.name, name, sizeof a.name - 1);
  return a;
}

constexpr char kUiNotify[] = "uinotify";

void Log(std::string line) {
  auto& st = St();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (st.logFile != HFILE_ERROR) {
    std::string text = line + "\r\n";
    _lwrite(st.logFile, text.data(), static_cast<UINT>(text.size()));
  }
  st.log.push_back(std::move(line));
  if (st.log.size() > kLogMax) {
    size_t drop = st.log.size() - kLogMax;
    st.log.erase(st.log.begin(), st.log.begin() + static_cast<long>(drop));
    for (auto& c : st.conns) c->logSent = c->logSent > drop ? c->logSent - drop : 0;
  }
}

std::string Setting(const char* name) {
  auto& s = Pc::current().config().settings;
  auto it = s.find(name);
  return it == s.end() ? std::string() : it->second;
}

std::string DisplayName() {
  std::string n = Setting("xktr.display");
  return std::string("/tmp/.X11-unix/X") + (n.empty() ? "0" : n);
}

void PostToUi(UINT message) {
  HWND ui = FindWindow("KTR_VSuimain", nullptr);
  if (ui) PostMessage(ui, message, 0, 0);
}

// --- [NVRAM] and the unit's defaults ---

void LoadNvram() {
  auto& st = St();
  for (const KeyDef& k : ConfigKeys()) {
    if (k.volatileKey || !setup::HasProductIniKey(setup::kSectionNvram, k.name)) continue;
    std::string text = setup::ReadProductIniAsStored(setup::kSectionNvram, k.name);
    if (auto v = ParseNvram(k, text)) {
      st.db.load(k, std::move(*v));
    } else {
      Log(std::string("%XKTR-W-BADNVRAM, ignoring [NVRAM] ") + k.name + "=" + text);
    }
  }
}

// unit-version-description: six fields separated by tabs, as the View
// pages read them: version, build, the screen in two parts (shown as
// "%s ( %s )"), the PC's TCP/IP address and its DECnet address.  This
// server has no network of its own to report.
void LoadVersionDescription() {
  HDC dc = GetDC(0);
  int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(0, dc);
  std::string text = std::string("KTR X Server V7.1\t") + __DATE__ + " " + __TIME__ + "\t" +
                     std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                     std::to_string(GetSystemMetrics(SM_CYSCREEN)) + "\t" +
                     std::to_string(1L << std::min(bits, 24)) + " colours\t0.0.0.0\t0.0";
  St().db.load(*FindKey("unit-version-description"), Value{true, text, {}});
}

std::string WithSeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
  return dir;
}

// The whole of a file on the PC's disk; false when it cannot be opened.
bool ReadDosFile(const std::string& path, std::string* text) {
  HFILE h = _lopen(path.c_str(), 0);
  if (h == HFILE_ERROR) return false;
  char buf[512];
  UINT n;
  while ((n = _lread(h, buf, sizeof buf)) > 0 && n != static_cast<UINT>(-1)) text->append(buf, n);
  _lclose(h);
  return true;
}

void WriteNvram(const std::vector<const KeyDef*>& keys) {
  auto& st = St();
  for (const KeyDef* k : keys) {
    if (k->volatileKey) continue;
    const Value& v = st.db.running(*k);
    std::string text = FormatNvram(*k, v);
    setup::WriteProductIni(setup::kSectionNvram, k->name, v.set ? text.c_str() : nullptr);
  }
}

std::vector<const KeyDef*> AllKeys() {
  std::vector<const KeyDef*> all;
  for (const KeyDef& k : ConfigKeys()) all.push_back(&k);
  return all;
}

// --- The configuration protocol ---

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

std::string Message(const char* code, const std::string& text) {
  return std::string("%CONFIG-") + code + ", " + text + "\n";
}

// One "key=value" line: the key and its value, or the message that refuses
// it.
struct Assignment {
  const KeyDef* key = nullptr;
  Value value;
  std::string message;  // empty when valid
};

Assignment ParseAssignment(std::string_view line) {
  size_t eq = line.find('=');
  std::string name = Trim(line.substr(0, eq));
  const KeyDef* k = FindKey(name);
  if (!k) return {nullptr, {}, Message("E-NOKEY", "no such key " + name)};
  if (eq == std::string_view::npos) return {k, {}, Message("E-BADVALUE", "no value for " + name)};
  if (k->readOnly) return {k, {}, Message("E-READONLY", name + " is read-only")};
  auto v = ParseValue(*k, line.substr(eq + 1));
  if (!v) return {k, {}, Message("E-BADVALUE", "invalid value for " + name)};
  // What is kept must come back after a restart: no line break or NUL.
  if (!k->volatileKey && !FitsNvram(*v)) {
    return {k, {}, Message("E-BADVALUE", "a value for " + name + " that cannot be kept")};
  }
  return {k, std::move(*v), {}};
}

// A set or test: "key=value".  Returns the message line, empty on success.
std::string SetLine(std::string_view line, bool test) {
  Assignment a = ParseAssignment(line);
  if (!a.message.empty()) return a.message;
  if (!test) St().db.set(*a.key, std::move(a.value));
  return {};
}

// The setting lines of a file: blank lines and comments ('!', '#') skipped.
template <class Fn>
void ForEachSettingLine(const std::string& text, Fn fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    std::string line = Trim(text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos));
    pos = lf == std::string::npos ? text.size() : lf + 1;
    if (line.empty() || line[0] == '!' || line[0] == '#') continue;
    fn(line);
  }
}

// The unit's configuration defaults: the "key='value'" lines of ktr_std.zeb
// in the configuration directory (<installation directory>\configs unless
// [NVRAM] names another), under whatever [NVRAM] keeps.
void LoadStdConfig() {
  auto& st = St();
  std::string dir = setup::ReadProductIni(setup::kSectionNvram, setup::kKeyConfigurationDirectory);
  if (dir.empty()) {
    std::string install = setup::ReadProductIni(setup::kSectionNvram, setup::kKeyInstallationDirectory);
    if (install.empty()) return;
    dir = WithSeparator(install) + "configs";
  }
  std::string path = WithSeparator(dir) + "ktr_std.zeb";
  std::string text;
  if (!ReadDosFile(path, &text)) return;
  ForEachSettingLine(text, [&](const std::string& line) {
    Assignment a = ParseAssignment(line);
    if (a.message.empty()) {
      st.db.load(*a.key, std::move(a.value));
    } else {
      Log("%XKTR-W-BADDEFAULT, ignoring " + path + ": " + line);
    }
  });
}

// "dump file what": every key of that kind as its get reply, one a line.
std::string Dump(const std::string& args) {
  auto& st = St();
  size_t sp = args.find(' ');
  std::string file = args.substr(0, sp);
  std::string what = sp == std::string::npos ? "all read-write" : Trim(args.substr(sp + 1));
  bool readOnly = what.find("read-only") != std::string::npos;
  std::string text;
  for (const KeyDef& k : ConfigKeys()) {
    if (k.readOnly != readOnly) continue;
    text += std::string(k.name) + " = " + FormatValue(k, st.db.get(k)) + "\n";
  }
  HFILE h = _lcreat(file.c_str(), 0);
  if (h == HFILE_ERROR) return Message("E-OPENOUT", "cannot create " + file);
  UINT n = _lwrite(h, text.data(), static_cast<UINT>(text.size()));
  _lclose(h);
  if (n != text.size()) return Message("E-WRITE", "cannot write " + file);
  return {};
}

// "read file": its "key = value" lines as sets.
std::string Read(const std::string& file) {
  std::string text;
  if (!ReadDosFile(file, &text)) return Message("E-OPENIN", "cannot open " + file);
  std::string messages;
  ForEachSettingLine(text, [&](const std::string& line) { messages += SetLine(line, false); });
  return messages;
}

void CloseLogFile() {
  auto& st = St();
  if (st.logFile != HFILE_ERROR) _lclose(st.logFile);
  st.logFile = HFILE_ERROR;
}

// A file named in diag-log-file gets the log so far and every later line,
// until the key names another file or none.
void OpenLogFile(const std::string& name) {
  auto& st = St();
  CloseLogFile();
  if (name.empty()) return;
  HFILE h = _lcreat(name.c_str(), 0);
  if (h == HFILE_ERROR) {
    Log("%XKTR-E-LOGFILE, cannot create " + name);
    return;
  }
  for (const std::string& line : st.log) {
    std::string text = line + "\r\n";
    _lwrite(h, text.data(), static_cast<UINT>(text.size()));
  }
  st.logFile = h;
}

// Effects of applied keys, by name.
struct ApplyEffect {
  const char* key;
  void (*run)(const Value& v);
};
const ApplyEffect kApplyEffects[] = {
    {"exec-server-state",
     [](const Value& v) {
       if (v.text == "0") {
         Log("%XKTR-I-STOP, server stopping");
         St().running = false;
       }
     }},
    {"diag-log-file", [](const Value& v) { OpenLogFile(v.text.value_or("")); }},
    // The file transfer service reads its two settings again.
    {"exec-tftpsvc-root-directory",
     [](const Value&) {
       if (HWND h = FindWindow("KTR_VSTftpsvcWClass", nullptr)) PostMessage(h, WM_USER + 11, 0, 0);
     }},
    {"exec-tftp-overwrite-files",
     [](const Value&) {
       if (HWND h = FindWindow("KTR_VSTftpsvcWClass", nullptr)) PostMessage(h, WM_USER + 12, 0, 0);
     }},
};

void Apply() {
  auto& st = St();
  auto changed = st.db.apply();
  WriteNvram(changed);
  for (const KeyDef* k : changed) {
    for (const ApplyEffect& e : kApplyEffects) {
      if (std::string_view(k->name) == e.key) e.run(st.db.running(*k));
    }
  }
}

// exec-real-client-count follows the X clients connected.
void CountClients() {
  auto& st = St();
  long n = std::count_if(st.conns.begin(), st.conns.end(),
                         [](const auto& c) { return c->kind == Service::Display && c->sock >= 0; });
  st.db.load(*FindKey("exec-real-client-count"), Value{true, std::to_string(n), {}});
}

// Handles one request line; false when the session ends (quit).
bool ConfigRequest(Conn& c, std::string line) {
  auto& st = St();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string t = Trim(line);
  std::string reply;
  auto word = [&](const char* w) {
    size_t n = std::strlen(w);
    return t.compare(0, n, w) == 0 && (t.size() == n || t[n] == ' ');
  };
  if (t.empty()) {
  } else if (t == "quit") {
    c.closeAfterSend = true;
    return false;
  } else if (word("get")) {
    std::string name = Trim(t.substr(3));
    const KeyDef* k = FindKey(name);
    reply = k ? name + " = " + FormatValue(*k, st.db.get(*k)) + "\n"
              : Message("E-NOKEY", "no such key " + name);
  } else if (word("test")) {
    reply = SetLine(t.substr(4), true);
  } else if (t == "apply") {
    Apply();
  } else if (t == "cancel") {
    st.db.cancel();
  } else if (t == "write nvram") {
    WriteNvram(AllKeys());
  } else if (word("dump")) {
    reply = Dump(Trim(t.substr(4)));
  } else if (word("read")) {
    reply = Read(Trim(t.substr(4)));
  } else if (t.find('=') != std::string::npos) {
    reply = SetLine(t, false);
  } else {
    reply = Message("E-BADREQUEST", "unknown request " + t);
  }
  c.out += reply;
  c.out += kPrompt;
  return true;
}

// --- execd ---

// One UiNotification on a connection of its own.  The connect does not
// wait: the user interface accepts from its main loop, and it may well be
// waiting for this server in a configuration request meanwhile.
void Notify(uint8_t code, uint8_t id, const std::string& text = {}) {
  INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
  if (s < 0) return;
  DWORD on = 1;
  VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &on);
  SOCKADDR_LOCAL a = LocalAddress(kUiNotify);
  INT r = VKCONNECT(s, &a, sizeof a);
  if (r != 0 && VKGETERRNO() != WSAEINPROGRESS) {
    Log("%XKTR-W-NOUINOTIFY, no user interface to notify");
    VKCLOSESOCKET(s);
    return;
  }
  auto c = std::make_unique<Conn>();
  c->sock = s;
  c->kind = Service::Notify;
  c->out = std::string{static_cast<char>(code), static_cast<char>(id)} + text + '\0';
  c->connecting = r != 0;
  c->closeAfterSend = true;
  St().conns.push_back(std::move(c));
}

void HostReady(short);

void LoginNotify(uint8_t code, uint8_t id, const std::string& text) {
  if (code == LOGIN_UP) {
    for (const std::string& d : LoginDisplays()) Log("%XKTR-I-LOGIN, XDM session on host display " + d);
  }
  Notify(code, id, text);
}

// "term ... serial ... -com PORT": the port's name in capitals, else empty.
std::string SerialPortOf(const std::string& command) {
  const size_t serial = command.find(" serial ");
  const size_t com = command.find(" -com ");
  if (serial == std::string::npos || com == std::string::npos) return {};
  std::string port = command.substr(com + 6);
  port.resize(std::min(port.find(' '), port.size()));
  for (char& c : port) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return port;
}

void SessionNotifications(const std::string& command) {
  std::string first = command.substr(0, command.find(' '));
  for (const SessionCommand& sc : kSessionCommands) {
    if (first != sc.word) continue;
    size_t ui = command.find(" -ui ");
    if (ui == std::string::npos) return;
    char* end = nullptr;
    uint8_t id = static_cast<uint8_t>(std::strtol(command.c_str() + ui + 5, &end, 10));
    // "login -ui N host": a real XDMCP session, unless the PC's setting
    // xktr.login says "simulated" (the reports alone, as they would come).
    if (sc.session && Setting("xktr.login") != "simulated") {
      StartLogin(Trim(end ? end : ""), id, LoginNotify, HostReady);
      return;
    }
    if (!sc.session) {
      // A serial terminal needs its port on this PC; without it the
      // terminal client only says so.
      if (std::string port = SerialPortOf(command); !port.empty() && Setting(port.c_str()).empty()) {
        Notify(kTermMessage, id, "Serial port " + port + " is not connected to this PC.");
        return;
      }
    }
    for (uint8_t code : sc.codes) Notify(code, id);
    if (sc.session) St().sessions.push_back(id);
  }
}

// Every login session running has ended.
void EndSessions() {
  auto& st = St();
  std::vector<uint8_t> ended;
  ended.swap(st.sessions);
  for (uint8_t id : ended) Notify(kSessionEnded, id);
  EndLogins();
}

// The unit's files directory, made absolute as the user interface makes
// it (under the installation directory); empty when it cannot be.
std::string FilesDirectory() {
  auto& st = St();
  std::string files = st.db.running(*FindKey("unit-files-directory-local")).text.value_or("");
  std::string install = st.db.running(*FindKey("unit-installation-directory")).text.value_or("");
  if (!files.empty() && (files[0] == '\\' || (files.size() > 1 && files[1] == ':'))) return files;
  if (install.empty()) return {};
  return WithSeparator(install) + files;
}

// "termprint TEXT": a terminal prints TEXT (this server's terminals have no
// screen or host of their own to print from).  None for any other command.
std::optional<std::string> TerminalPrintCommand(const std::string& command) {
  constexpr std::string_view kWord = "termprint";
  const size_t at = command.find_first_not_of(" \t\r");
  if (at == std::string::npos || command.compare(at, kWord.size(), kWord) != 0) return std::nullopt;
  const size_t end = at + kWord.size();
  if (end < command.size() && command[end] != ' ') return std::nullopt;
  return end < command.size() ? command.substr(end + 1) : std::string();
}

// Four NUL-terminated fields, then one status byte back.
void ExecInput(Conn& c) {
  auto& st = St();
  std::vector<std::string> fields;
  size_t pos = 0;
  while (fields.size() < 4) {
    size_t nul = c.in.find('\0', pos);
    if (nul == std::string::npos) return;
    fields.push_back(c.in.substr(pos, nul - pos));
    pos = nul + 1;
  }
  c.in.erase(0, pos);
  st.execs.push_back({fields[0], fields[1], fields[2], fields[3]});
  Log("%XKTR-I-EXEC, " + fields[3]);
  c.closeAfterSend = true;
  if (auto text = TerminalPrintCommand(fields[3])) {
    std::string why = TerminalPrint(FilesDirectory(), *text);
    if (!why.empty()) Log("%XKTR-W-NOPRINT, terminal print: " + why);
    c.out += why.empty() ? std::string(1, '\0') : std::string(1, '\1') + "termprint: " + why;
    return;
  }
  if (Trim(fields[3]).empty()) {
    c.out += std::string(1, '\1') + "execd: no command";
  } else {
    c.out += std::string(1, '\0');
  }
  SessionNotifications(Trim(fields[3]));
  PostToUi(WM_VSUI_SERVER_DONE);
}

// --- The display relay ---

void HostReady(short) {
  auto& st = St();
  if (st.inSelect && !st.interruptPosted) {
    st.interruptPosted = true;
    PostAppMessage(st.task, WM_VK_INTERRUPT, 0, 0);
  }
}

// The host descriptor is watched for input while the client can take more,
// and for room while bytes for the host wait.
void Watch(Conn& c) {
  auto& sched = Pc::current().scheduler();
  short want = 0;
  if (c.hostFd >= 0 && c.out.size() < kRelayHigh) want |= POLLIN;
  if (c.hostFd >= 0 && !c.hostOut.empty()) want |= POLLOUT;
  if (want == c.watchEvents && (want == 0) == (c.watchId < 0)) return;
  if (c.watchId >= 0) sched.unwatchFd(c.watchId);
  c.watchId = want ? sched.watchFd(c.hostFd, want, HostReady) : -1;
  c.watchEvents = want;
}

// The socket path of the X server the display relays to: the drawing
// engine's while it runs, else the host X server the setting names (":N"
// or a path); empty without either.
std::string HostPath() {
  if (St().engine) return St().engine->socketPath();
  std::string host = Setting("xktr.host-display");
  if (host.empty()) return {};
  return host[0] == ':' ? "/tmp/.X11-unix/X" + host.substr(1, host.find('.') - 1) : host;
}

int ConnectHost() {
  std::string path = HostPath();
  if (path.empty()) return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return -1;
  std::strcpy(a.sun_path, path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What waits for the host X server, as far as it takes it now; never
// waits itself.  False when the host side failed.
bool HostFlush(Conn& c) {
  size_t before = c.hostOut.size();
  while (!c.hostOut.empty()) {
    ssize_t w = ::send(c.hostFd, c.hostOut.data(), c.hostOut.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN) break;
    if (w <= 0) return false;
    c.hostOut.erase(0, static_cast<size_t>(w));
  }
  if (c.hostOut.empty()) c.stalledSince = 0;
  else if (c.hostOut.size() < before || c.stalledSince == 0) c.stalledSince = GetTickCount();
  Watch(c);
  return true;
}

// Host bytes to the client; false when the host side ended.
bool HostInput(Conn& c) {
  char buf[4096];
  while (c.out.size() < kRelayHigh) {
    ssize_t n = ::recv(c.hostFd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      TraceLinkData(c.traceClient, false, buf, static_cast<size_t>(n));
      c.out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    return false;
  }
  Watch(c);
  return true;
}

void CloseHost(Conn& c) {
  if (c.hostFd >= 0) ::close(c.hostFd);
  c.hostFd = -1;
  c.hostOut.clear();
  Watch(c);
}

// --- The display's listener ---

bool Listen(const char* name, Service kind);

const Listener* DisplayListener() {
  for (const Listener& l : St().listeners) {
    if (l.kind == Service::Display) return &l;
  }
  return nullptr;
}

// The display is served only while its host X server takes connections:
// without one a client's connect fails rather than being accepted and
// closed.  Closing the listeners sends away the clients queued on them.
void StopDisplay() {
  auto& st = St();
  auto it = std::remove_if(st.listeners.begin(), st.listeners.end(), [](const Listener& l) {
    if (l.kind != Service::Display) return false;
    VKCLOSESOCKET(l.sock);
    return true;
  });
  if (it == st.listeners.end()) return;
  st.listeners.erase(it, st.listeners.end());
  st.nextHostProbe = GetTickCount() + kHostProbeMs;
}

// A 4.3BSD internet address as the library takes it.
#pragma pack(push, 1)
struct InetAddress {
  WORD family;
  WORD port;  // network order
  DWORD host;
  BYTE zero[8];
};
#pragma pack(pop)
static_assert(sizeof(InetAddress) == 16);
constexpr int kX11TcpBase = 6000;
constexpr INT kReuseAddress = 0x0004;  // the socket option

// The display's listeners: its local socket, and TCP port 6000 plus its
// number where a network back end is up.
void ListenDisplay() {
  if (!Listen(DisplayName().c_str(), Service::Display)) return;
  const INT s = VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0);
  if (s < 0) return;  // no network: local clients only
  // A restarted server takes its port back while the last run's closed
  // connections still linger on it.
  const DWORD on = 1;
  VKSETSOCKOPT(s, VKSOL_SOCKET, kReuseAddress, &on, sizeof on);
  const std::string n = Setting("xktr.display");
  const long number = n.empty() ? 0 : std::strtol(n.c_str(), nullptr, 10);
  InetAddress a{};
  a.family = VKAF_INET;
  a.port = htons(static_cast<uint16_t>(kX11TcpBase + std::clamp<long>(number, 0, 59535)));
  if (VKBIND(s, &a, sizeof a) != 0 || VKLISTEN(s, 5) != 0) {
    Log("%XKTR-E-LISTEN, cannot serve TCP port " + std::to_string(ntohs(a.port)));
    VKCLOSESOCKET(s);
    return;
  }
  St().listeners.push_back({s, Service::Display});
}

// Looks for the host X server of a display that has none, once a second.
void ProbeHost() {
  auto& st = St();
  if (HostPath().empty() || DisplayListener()) return;
  if (static_cast<LONG>(GetTickCount() - st.nextHostProbe) < 0) return;
  // Only the socket is looked for: a connection opened and closed again
  // would be the host server's last client going, and an X server resets
  // then, dropping whoever connects meanwhile.  A socket left by a server
  // that has gone is found out at the next client's connect.
  struct stat sb{};
  std::string path = HostPath();
  if (!path.empty() && ::stat(path.c_str(), &sb) == 0 && S_ISSOCK(sb.st_mode)) {
    ListenDisplay();
  } else {
    st.nextHostProbe = GetTickCount() + kHostProbeMs;
  }
}

// --- Connections ---

void Accept(const Listener& l) {
  auto& st = St();
  int hostFd = -1;
  if (l.kind == Service::Display) {
    hostFd = ConnectHost();
    if (hostFd < 0) {
      Log("%XKTR-E-NOHOST, no host X server for " + DisplayName());
      StopDisplay();
      return;
    }
  }
  INT s = VKACCEPT(l.sock, nullptr, nullptr);
  if (s < 0) {
    if (hostFd >= 0) ::close(hostFd);
    return;
  }
  DWORD on = 1;
  VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &on);
  auto c = std::make_unique<Conn>();
  c->sock = s;
  c->kind = l.kind;
  if (l.kind == Service::Config) {
    c->out = std::string(kGreeting) + kPrompt;
  } else if (l.kind == Service::Display) {
    c->hostFd = hostFd;
    ::fcntl(c->hostFd, F_SETFL, ::fcntl(c->hostFd, F_GETFL) | O_NONBLOCK);
    Watch(*c);
    c->traceClient = TraceLinkOpen();
  }
  st.conns.push_back(std::move(c));
  if (l.kind == Service::Display) CountClients();
}

void Reset() {
  auto& st = St();
  ++st.resets;
  Log("%XKTR-I-RESET, server reset");
  for (auto& c : st.conns) {
    if (c->kind != Service::Display) continue;
    c->closeAfterSend = true;
    c->out.clear();
    CloseHost(*c);
  }
  EndSessions();
  const KeyDef* t = FindKey("xserver-terminate-upon-reset");
  if (t && st.db.running(*t).text == "true") st.running = false;
}

// Handles received bytes; false closes the connection.
bool Input(Conn& c, const char* data, size_t n) {
  auto& st = St();
  // A session that quit, or a command that was answered, takes no more.
  if (c.closeAfterSend) return true;
  switch (c.kind) {
    case Service::Config: {
      c.in.append(data, n);
      size_t lf;
      while ((lf = c.in.find('\n')) != std::string::npos) {
        std::string line = c.in.substr(0, lf);
        c.in.erase(0, lf + 1);
        if (!ConfigRequest(c, line)) return true;
      }
      return true;
    }
    case Service::DiagIn: {
      c.in.append(data, n);
      size_t lf;
      while ((lf = c.in.find('\n')) != std::string::npos) {
        Log(c.in.substr(0, lf));
        c.in.erase(0, lf + 1);
      }
      return true;
    }
    case Service::DiagOut:
    case Service::Notify:
      return true;  // these go one way
    case Service::Exec:
      c.in.append(data, n);
      ExecInput(c);
      return true;
    case Service::Console:
      for (size_t i = 0; i < n; ++i) {
        if (static_cast<BYTE>(data[i]) == kConsoleReset) Reset();
      }
      return true;
    case Service::Select:
      for (size_t i = 0; i < n; ++i) {
        BYTE b = static_cast<BYTE>(data[i]);
        if (b == 1 || b == 2) st.selectBytes.push_back(b);
      }
      return true;
    case Service::Display:
      if (c.hostFd < 0) return false;
      TraceLinkData(c.traceClient, true, data, n);
      c.hostOut.append(data, n);
      return HostFlush(c);
  }
  return false;
}

void Flush(Conn& c) {
  while (!c.out.empty()) {
    int chunk = static_cast<int>(std::min<size_t>(c.out.size(), 0x7FFF));
    INT n = VKSEND(c.sock, c.out.data(), chunk, 0);
    if (n <= 0) break;
    c.out.erase(0, static_cast<size_t>(n));
  }
  if (c.kind == Service::Display) Watch(c);
}

void Close(Conn& c) {
  // A last log line without its line feed is still a line.
  if (c.kind == Service::DiagIn && !c.in.empty()) Log(std::move(c.in));
  c.in.clear();
  CloseHost(c);
  if (c.kind == Service::Display) TraceLinkClosed(c.traceClient);
  VKCLOSESOCKET(c.sock);
  c.sock = -1;
}

void ServeConnections(const SocketSet& rd, const SocketSet& wr) {
  auto& st = St();
  for (size_t i = 0; i < st.conns.size(); ++i) {
    Conn& c = *st.conns[i];
    bool open = true;
    if (rd.has(c.sock)) {
      char buf[2048];
      INT n = VKRECV(c.sock, buf, sizeof buf, 0);
      if (n > 0) {
        open = Input(c, buf, static_cast<size_t>(n));
        if (c.in.size() > kInputMax) {
          // A line that never ends is no request: the peer is let go.
          Log("%XKTR-W-TOOLONG, request too long; connection closed");
          open = false;
        }
      } else if (n == 0 || VKGETERRNO() != WSAEWOULDBLOCK) {
        open = false;
      }
    }
    if (open && c.hostFd >= 0 && (!HostFlush(c) || !HostInput(c))) {
      CloseHost(c);
      c.closeAfterSend = true;
    }
    if (open && c.hostFd >= 0 && c.stalledSince &&
        GetTickCount() - c.stalledSince >= kHostStallMs) {
      // The host X server stopped reading: this client goes, no other.
      Log("%XKTR-W-HOSTSTALLED, host X server takes nothing; X client closed");
      open = false;
    }
    if (open && c.kind == Service::DiagOut) {
      for (; c.logSent < st.log.size(); ++c.logSent) c.out += st.log[c.logSent] + "\n";
    }
    if (open && c.connecting) {
      SOCKADDR_LOCAL a = LocalAddress(kUiNotify);
      if (VKCONNECT(c.sock, &a, sizeof a) == 0) {
        c.connecting = false;
      } else if (VKGETERRNO() != WSAEINPROGRESS) {
        open = false;
      }
    }
    if (open && !c.connecting && (wr.has(c.sock) || !c.out.empty())) Flush(c);
    if (!open || (c.closeAfterSend && c.out.empty() && !c.connecting)) Close(c);
  }
  // A reset ends connections the loop had already passed.
  for (auto& c : st.conns) {
    if (c->sock >= 0 && c->closeAfterSend && c->out.empty() && !c->connecting) Close(*c);
  }
  st.conns.erase(std::remove_if(st.conns.begin(), st.conns.end(),
                                [](const auto& c) { return c->sock < 0; }),
                 st.conns.end());
  CountClients();
}

LRESULT ServerWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && wParam == 4096) {
    TraceLinkCommand(lParam);  // the tracer's direct link
    return 0;
  }
  if (msg == WM_PAINT && St().engine) {
    St().engine->paint(hwnd);
    return 0;
  }
  // The window lives as long as the server: the server is stopped through
  // its configuration, not by closing the window that shows its screen.
  if (msg == WM_CLOSE && St().engine) return 0;
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

bool Listen(const char* name, Service kind) {
  INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
  if (s < 0) return false;
  SOCKADDR_LOCAL a = LocalAddress(name);
  if (VKBIND(s, &a, sizeof a) != 0 || VKLISTEN(s, 5) != 0) {
    Log(std::string("%XKTR-E-LISTEN, cannot serve ") + name);
    VKCLOSESOCKET(s);
    return false;
  }
  St().listeners.push_back({s, kind});
  return true;
}

void StopEngine();

// One select over the listeners and connections, then whatever became
// ready.  The wait also ends for a host X server's readiness, a stalled
// relay's time-out and the next look for a missing host X server.
void ServeOnce(const TIMEVAL* timeout) {
  auto& st = St();
  ProbeHost();
  const DWORD loginAt = ServeLogins();
  SocketSet rd, wr;
  for (const Listener& l : st.listeners) rd.add(l.sock);
  DWORD now = GetTickCount();
  LONG wait = timeout ? timeout->tv_sec * 1000 + timeout->tv_usec / 1000 : -1;
  auto until = [&](DWORD at) {
    LONG left = std::max<LONG>(static_cast<LONG>(at - now), 0);
    if (wait < 0 || left < wait) wait = left;
  };
  if (!HostPath().empty() && !DisplayListener()) until(st.nextHostProbe);
  if (loginAt) until(loginAt);
  if (st.engine && st.engine->serve()) wait = 0;  // more damage waits already
  if (st.engine && !st.engine->alive()) {
    Log("%XKTR-E-ENGINE, the drawing engine has gone; the display is no longer served");
    StopEngine();
    StopDisplay();
  }
  for (const auto& c : st.conns) {
    // A client whose bytes the host X server has not taken yet is not read.
    if (c->hostOut.size() < kRelayHigh) rd.add(c->sock);
    if (!c->out.empty() || c->connecting) wr.add(c->sock);
    if (c->stalledSince) until(c->stalledSince + kHostStallMs);
  }
  TIMEVAL t{wait / 1000, (wait % 1000) * 1000};
  st.interruptPosted = false;
  st.inSelect = true;
  INT r = VKSELECT(kMaxSockets, &rd, &wr, nullptr, wait >= 0 ? &t : nullptr);
  st.inSelect = false;
  if (r < 0) {
    if (VKGETERRNO() != VKE_INTERRUPTED) {
      st.running = false;
      return;
    }
    rd.clear();
    wr.clear();
  }
  // Accepting may close the display's listener: look at a copy.
  std::vector<Listener> ready;
  for (const Listener& l : st.listeners) {
    if (rd.has(l.sock)) ready.push_back(l);
  }
  for (const Listener& l : ready) Accept(l);
  ServeConnections(rd, wr);
}

// The drawing engine, when the settings ask for one, and the main window:
// a window that shows the engine's screen in its client area, in the
// screen's bottom right-hand corner; without the engine an unseen one.
void StartEngine() {
  auto& st = St();
  EngineOptions options;
  std::string error;
  if (!ParseEngineOptions(Setting("xktr.xvfb"), Setting("xktr.xvfb-screen"), &options, &error)) {
    Log("%XKTR-E-ENGINE, " + error);
  } else if (options.enabled) {
    auto engine = std::make_unique<EngineDisplay>();
    if (engine->start(options, &error)) {
      Log("%XKTR-I-ENGINE, drawing engine on " + engine->display() + " (process " +
          std::to_string(engine->process()) + ")");
      st.engine = std::move(engine);
    } else {
      Log("%XKTR-E-ENGINE, " + error);
    }
  }
  if (!st.engine) {
    st.window = CreateWindow(kServerClass, "KTR X Server", WS_POPUP, 0, 0, 0, 0, 0, 0, 0, nullptr);
    return;
  }
  st.window = CreateWindow(kServerClass, "KTR X Server", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU |
                           WS_MINIMIZEBOX, 0, 0, st.engine->width(), st.engine->height(), 0, 0, 0,
                           nullptr);
  RECT outer{}, inner{};
  GetWindowRect(st.window, &outer);
  GetClientRect(st.window, &inner);
  const int w = st.engine->width() + (outer.right - outer.left) - inner.right;
  const int h = st.engine->height() + (outer.bottom - outer.top) - inner.bottom;
  MoveWindow(st.window, std::max(0, GetSystemMetrics(SM_CXSCREEN) - w),
             std::max(0, GetSystemMetrics(SM_CYSCREEN) - h), w, h, FALSE);
  ShowWindow(st.window, SW_SHOWNORMAL);
  if (!st.engine->attach(st.window, WM_VK_INTERRUPT, &error)) {
    Log("%XKTR-E-ENGINE, " + error);
    st.engine.reset();
    return;
  }
  UpdateWindow(st.window);
  st.engineWatch = Pc::current().scheduler().watchFd(st.engine->fd(), POLLIN, HostReady);
}

void StopEngine() {
  auto& st = St();
  if (st.engineWatch >= 0) Pc::current().scheduler().unwatchFd(st.engineWatch);
  st.engineWatch = -1;
  st.engine.reset();
}

INT RunServer(LPCSTR commandLine) {
  auto& st = St();
  if (st.running || FindWindow(kServerClass, nullptr)) return 1;
  if (LoadLibrary("VOSTSOCK.DLL") < 32) return 1;
  VKDATA data{};
  if (!VKSTARTUP(0x0301, nullptr, nullptr, &data)) return 1;
  st = State{};
  st.running = true;
  st.task = GetCurrentTask();
  WNDCLASS wc{};
  wc.lpfnWndProc = ServerWndProc;
  wc.lpszClassName = kServerClass;
  RegisterClass(&wc);
  StartEngine();
  PostToUi(WM_VSUI_SERVER_BUSY);
  LoadStdConfig();
  LoadNvram();
  LoadVersionDescription();
  Log(std::string("%XKTR-I-START, server starting") +
      (commandLine && *commandLine ? std::string(" ") + commandLine : std::string()));
  for (const ServiceDef& sd : kServices) {
    if (sd.kind == Service::Display) {
      // Without a host X server to relay to, the display is not served
      // and its connections are refused.
      ProbeHost();
      if (!HostPath().empty() && !DisplayListener()) {
        Log("%XKTR-E-NOHOST, no host X server for " + DisplayName());
      }
    } else {
      Listen(sd.name, sd.kind);
    }
  }
  PostToUi(WM_VSUI_SERVER_READY);
  SnmpAgent snmp;
  snmp.open();

  while (st.running) {
    ServeOnce(nullptr);
    snmp.serve();
  }

  // Login sessions end with the server; their notifications get a moment.
  EndSessions();
  DWORD until = GetTickCount() + kNotifyDrainMs;
  while (std::any_of(st.conns.begin(), st.conns.end(),
                     [](const auto& c) { return c->kind == Service::Notify; }) &&
         static_cast<LONG>(until - GetTickCount()) > 0) {
    TIMEVAL step{0, 100000};
    ServeOnce(&step);
  }
  snmp.close();

  for (auto& c : st.conns) {
    Flush(*c);
    Close(*c);
  }
  st.conns.clear();
  TraceLinkEnd();
  for (const Listener& l : st.listeners) VKCLOSESOCKET(l.sock);
  st.listeners.clear();
  st.running = false;
  CloseLogFile();
  StopEngine();
  DestroyWindow(st.window);
  st.window = 0;
  UnregisterClass(kServerClass, 0);
  VKCLEANUP();
  return 0;
}

}  // namespace

INT VOSTASTARTUP(LPCSTR commandLine) { return RunServer(commandLine); }

// The launcher's "-launch" entry: the same server; the program it names is
// the launcher's business.
INT VOSTALAUNCH(LPCSTR commandLine) { return RunServer(commandLine); }

const std::vector<std::string>& ServerLog() { return St().log; }
const std::vector<ExecRecord>& ExecRequests() { return St().execs; }
int ConsoleResets() { return St().resets; }
const std::vector<uint8_t>& SelectBytes() { return St().selectBytes; }
bool ServerRunning() { return St().running; }

namespace {

const ModuleDef kXktr{
    .name = "XKTR",
    .fileName = "XKTR.DLL",
    .kind = ModuleKind::Library,
    .exports =
        {
            {1, "VOSTASTARTUP", PCV_PROC(VOSTASTARTUP)},
            {2, "VOSTALAUNCH", PCV_PROC(VOSTALAUNCH)},
        },
    .imports = {"VOSTSOCK"},
};
ModuleRegistration gXktr(kXktr);

}  // namespace

const ModuleDef& XktrModule() { return kXktr; }

}  // namespace pcv::xktr
