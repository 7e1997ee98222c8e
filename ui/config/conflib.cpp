#include "ui/config/conflib.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pc/pc.h"
#include "platform/user/user.h"
#include "socket/client/sockclient.h"
#include "ui/common/ui_helpers.h"

namespace pcv::ui {

namespace sc = pcv::sockclient;
using vostsock::SocketSet;
using vostsock::WSAEWOULDBLOCK;

namespace {

constexpr int kInitialBuffer = 512;
constexpr int kReplyLine = 256;
constexpr int kStoredLine = 254;
constexpr int kTextStep = 128;
constexpr int kItemMax = 1024;
constexpr int kConnectTries = 30;
constexpr WORD kModeRead = 1;
constexpr WORD kModeWrite = 2;
constexpr char kGreetingLine[] = "*** KTR X Terminal Configuration ***\n";
constexpr char kPasswordWord[] = "Password: ";

struct UiConfigState {
  ConfigSession* session = nullptr;
  int refusals = 0;
  bool bypass = false;
  bool readOnly = false;
  bool quit = false;
  ~UiConfigState() {
    if (session) {
      std::free(session->buffer);
      delete session;
    }
  }
};

UiConfigState& St() { return Pc::current().state<UiConfigState>(); }

// The client is compiled into each program: the build belongs to the task
// that runs it, so the TFTP service and the user interface share a PC.
struct ConflibBuildOfTask {
  ConflibBuild build = ConflibBuild::UserInterface;
};
ConflibBuild& TaskBuild() { return Pc::current().currentTask()->state_of<ConflibBuildOfTask>().build; }
bool Tftp() { return Pc::current().currentTask() && TaskBuild() == ConflibBuild::Tftp; }

char* HeapCopy(const char* p, size_t n) {
  char* c = static_cast<char*>(std::malloc(n + 1));
  if (!c) return nullptr;
  std::memcpy(c, p, n);
  c[n] = 0;
  return c;
}

// Waits until the socket may be read or written: the TFTP build's socket
// stays non-blocking, and a would-block is no lost connection.
bool WaitSocket(int sock, bool write) {
  SocketSet set;
  set.add(sock);
  int r = sc::select(sock + 1, write ? nullptr : &set, write ? &set : nullptr, nullptr, nullptr);
  return r > 0;
}

int ReadByte(ConfigSession* s) {
  if (!(s->mode & kModeRead)) {
    s->mode = kModeRead;
    s->cursor = s->buffer;
    s->count = 0;
  }
  while (s->count == 0) {
    int n = sc::recv(s->socket, s->buffer, s->size, 0);
    if (n > 0) {
      s->cursor = s->buffer;
      s->count = static_cast<int16_t>(n);
      break;
    }
    if (n < 0 && sc::sockerrno() == WSAEWOULDBLOCK && WaitSocket(s->socket, false)) continue;
    return -1;
  }
  --s->count;
  return static_cast<unsigned char>(*s->cursor++);
}

bool Queue(ConfigSession* s, const char* p, size_t n) {
  if (!(s->mode & kModeWrite)) {
    s->mode = kModeWrite;
    s->cursor = s->buffer;
    s->count = 0;
  }
  size_t need = static_cast<size_t>(s->count) + n;
  if (need > 0x7FFF) return false;
  if (need > static_cast<size_t>(s->size)) {
    size_t grown = std::max<size_t>(need, static_cast<size_t>(s->size) * 2);
    if (grown > 0x7FFF) grown = 0x7FFF;
    char* b = static_cast<char*>(std::realloc(s->buffer, grown));
    if (!b) return false;
    s->buffer = b;
    s->size = static_cast<int16_t>(grown);
    s->cursor = b + s->count;
  }
  std::memcpy(s->cursor, p, n);
  s->cursor += n;
  s->count = static_cast<int16_t>(need);
  return true;
}

bool Queue(ConfigSession* s, const std::string& t) { return Queue(s, t.data(), t.size()); }

bool Flush(ConfigSession* s) {
  const char* p = s->buffer;
  int left = s->count;
  while (left > 0) {
    int n = sc::send(s->socket, p, left, 0);
    if (n > 0) {
      p += n;
      left -= n;
      continue;
    }
    if (n < 0 && sc::sockerrno() == WSAEWOULDBLOCK && WaitSocket(s->socket, true)) continue;
    return false;
  }
  s->count = 0;
  s->cursor = s->buffer;
  return true;
}

std::string Escaped(const char* text) {
  std::string r;
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') r += '\\';
    r += *p;
  }
  return r;
}

int16_t Request(ConfigSession* s, const std::string& bytes) {
  if (!s || s->socket < 0) return -1;
  if (!Queue(s, bytes) || !Flush(s)) return -1;
  return Conflib_readReply(s);
}

bool AllDigits(const char* p) {
  if (!p || !*p) return false;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

const char* SkipBlanks(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The text after the first '=' of a reply, blanks skipped; null without '='.
const char* AfterEquals(const char* text) {
  const char* eq = std::strchr(text, '=');
  return eq ? SkipBlanks(eq + 1) : nullptr;
}

// Both passes over a table reply.  Counting (cells null): rows, and the
// items of the first row as the columns.  Filling: the cells.  False for
// an item of kItemMax bytes or more, or a row wider than the first.
bool ScanTable(const char* p, int* rows, int* columns, char** cells) {
  bool fill = cells != nullptr;
  bool inRow = false, inItem = false;
  char quote = 0;
  int row = 0, col = 0;
  std::string item;
  auto endItem = [&]() {
    inItem = false;
    if (item.size() >= kItemMax) return false;
    if (!fill) {
      if (row == 1) ++*columns;
    } else {
      if (col >= *columns) return false;
      const char* t = item == "nil" ? "" : item.c_str();
      char* c = HeapCopy(t, std::strlen(t));
      if (!c) return false;
      cells[(row - 1) * *columns + col] = c;
    }
    ++col;
    item.clear();
    return true;
  };
  for (; *p; ++p) {
    char c = *p;
    if (quote) {
      if (quote == '"' && c == '\\' && p[1]) {
        item += *++p;
      } else if (c == quote) {
        quote = 0;
      } else {
        item += c;
      }
      continue;
    }
    if (!inRow) {
      if (c == '{') {
        inRow = true;
        ++row;
        col = 0;
      } else if (c == '}') {
        break;
      }
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (inItem && !endItem()) return false;
      continue;
    }
    if (c == '}') {
      if (inItem && !endItem()) return false;
      inRow = false;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    if (!quote) item += c;
    inItem = true;
  }
  if (!fill) *rows = row;
  return true;
}

bool ReadOnlyRefused(bool intSetter) {
  auto& st = St();
  bool refuse = Tftp() || (st.readOnly && !(intSetter && st.bypass));
  if (refuse) ++st.refusals;
  return refuse;
}

}  // namespace

void SetConflibBuild(ConflibBuild build) { TaskBuild() = build; }
ConflibBuild CurrentConflibBuild() { return Tftp() ? ConflibBuild::Tftp : ConflibBuild::UserInterface; }

WORD ConflibStartFlags(bool networkNamed) {
  WORD flags = networkNamed ? 0x0303 : 0x0301;
  return Tftp() ? flags : static_cast<WORD>(flags | 0x1000);
}

ConfigSession* Conflib_create(ConfigMessageProc callback, DWORD value) {
  auto* s = new (std::nothrow) ConfigSession;
  if (!s) return nullptr;
  s->buffer = static_cast<char*>(std::malloc(kInitialBuffer));
  if (!s->buffer) {
    delete s;
    return nullptr;
  }
  s->size = kInitialBuffer;
  s->cursor = s->buffer;
  s->mode = kModeWrite;
  s->callback = callback ? callback : Conflib_defaultMessage;
  s->value = value;
  return s;
}

void Conflib_destroy(ConfigSession* s) {
  if (!s) return;
  if (s->socket >= 0) sc::close(s->socket);
  std::free(s->buffer);
  delete s;
}

int Conflib_readLine(ConfigSession* s, char* line, int size) {
  int n = 0;
  for (;;) {
    int c = ReadByte(s);
    if (c < 0) {
      if (n == 0) return -1;
      break;
    }
    if (n < size - 1) line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[n] = 0;
  return n;
}

ConfigSession* Conflib_connect(const char* host, DWORD value, int16_t* status,
                               const char* service) {
  ConfigSession* s = Conflib_create(nullptr, value);
  if (!s) {
    *status = CONFIG_NOMEMORY;
    return nullptr;
  }
  auto give = [&](int16_t st) -> ConfigSession* {
    *status = st;
    Conflib_destroy(s);
    return nullptr;
  };
  if (host && *host && std::strcmp(host, "localhost") != 0) return give(CONFIG_NOSERVICE);
  INT sock;
  if (Tftp()) {
    sock = ConnectLocalService(service ? service : "configd", kConnectTries);
  } else {
    sock = ConnectLocalService("wincfg", kConnectTries);
    if (sock < 0) sock = ConnectLocalService("configd", kConnectTries);
  }
  if (sock < 0) return give(CONFIG_NOSERVICE);
  s->socket = static_cast<int16_t>(sock);
  if (!Tftp()) {
    DWORD off = 0;
    if (sc::ioctl(sock, static_cast<long>(vostsock::VKFIONBIO), &off) != 0) return give(CONFIG_NOSERVICE);
  }
  char line[kInitialBuffer + 1];
  if (Conflib_readLine(s, line, sizeof line) < 0) return give(CONFIG_LOST);
  if (std::strcmp(line, kGreetingLine) != 0) return give(CONFIG_NOSERVICE);
  // The word after the greeting, up to and with its space.  A word longer
  // than the buffer cannot be either answer.
  char word[kInitialBuffer] = {};
  int n = 0;
  bool overflow = false;
  for (;;) {
    int c = ReadByte(s);
    if (c < 0) return give(CONFIG_LOST);
    if (n < kInitialBuffer - 1) {
      word[n++] = static_cast<char>(c);
    } else {
      overflow = true;
    }
    if (c == ' ') break;
  }
  if (!overflow && std::strcmp(word, kPasswordWord) == 0) return give(CONFIG_PASSWORD);
  if (overflow || word[0] != '>') return give(CONFIG_NOSERVICE);
  *status = CONFIG_CONNECTED;
  return s;
}

int16_t Conflib_message(ConfigSession* s, const char* line) {
  const char* dash = std::strchr(line, '-');
  // A line without '-' is taken as an error.
  int severity = 2;
  if (dash && dash[1] == 'I') severity = 0;
  if (dash && dash[1] == 'W') severity = 1;
  return s->callback(line, s->value, severity);
}

int16_t Conflib_defaultMessage(const char* line, DWORD, int) {
  ReportError(REPORT_BOX, "Config: %s", line);
  return 1;
}

int16_t Conflib_readReply(ConfigSession* s) {
  int16_t result = 0;
  for (;;) {
    char line[kReplyLine];
    int n = 0;
    bool prompt = false;
    for (;;) {
      int c = ReadByte(s);
      if (c < 0) return -1;
      if (c == '\n') break;
      if (n < kStoredLine) line[n] = static_cast<char>(c);
      ++n;
      // The prompt ends without a line feed.
      if (n == 2 && line[0] == '>' && line[1] == ' ') {
        prompt = true;
        break;
      }
    }
    if (prompt) return result;
    if (n == 0) continue;
    line[std::min(n, kStoredLine)] = 0;
    if (line[0] == '%') result = Conflib_message(s, line);
  }
}

int16_t Conflib_getValue(ConfigSession* s, const char* key, char** text) {
  if (!s || s->socket < 0 || !key || !text) return -1;
  if (!Queue(s, std::string("get ") + key + "\n") || !Flush(s)) return -1;
  std::string value;
  value.reserve(kTextStep);
  for (;;) {
    std::string line;
    bool prompt = false;
    for (;;) {
      int c = ReadByte(s);
      if (c < 0) return -1;
      if (c == '\n') break;
      line += static_cast<char>(c);
      if (line == "> ") {
        prompt = true;
        break;
      }
    }
    if (prompt) break;
    if (line.empty()) continue;
    if (line[0] == '%' || line[0] == '>') {
      if (line.size() > kStoredLine) line.resize(kStoredLine);
      Conflib_message(s, line.c_str());
      continue;
    }
    value += line;
    value += '\n';
  }
  *text = HeapCopy(value.data(), value.size());
  return *text ? 0 : -1;
}

int16_t Conflib_getBool(ConfigSession* s, const char* key, int16_t* flag) {
  char* text = nullptr;
  int16_t r = Conflib_getValue(s, key, &text);
  if (r != 0) return r;
  const char* v = AfterEquals(text);
  r = -1;
  if (v && std::strncmp(v, "true", 4) == 0) {
    *flag = 1;
    r = 0;
  } else if (v && std::strncmp(v, "false", 5) == 0) {
    *flag = 0;
    r = 0;
  }
  std::free(text);
  return r;
}

int16_t Conflib_getLong(ConfigSession* s, const char* key, int32_t* value) {
  char* text = nullptr;
  int16_t r = Conflib_getValue(s, key, &text);
  if (r != 0) return r;
  const char* v = AfterEquals(text);
  r = -1;
  if (v) {
    *value = static_cast<int32_t>(std::strtol(v, nullptr, 10));
    r = 0;
  }
  std::free(text);
  return r;
}

int16_t Conflib_getString(ConfigSession* s, const char* key, char** out) {
  char* text = nullptr;
  int16_t r = Conflib_getValue(s, key, &text);
  if (r != 0) return r;
  const char* p = AfterEquals(text);
  if (!p) {
    std::free(text);
    return -1;
  }
  char quote = 0;
  if (*p == '"' || *p == '\'') quote = *p++;
  std::string v;
  for (; *p; ++p) {
    if (quote) {
      // The escaping backslash goes, as in table items, so that a value
      // comes back as it was set (every Windows path has backslashes).
      if (quote == '"' && *p == '\\' && p[1]) {
        v += *++p;
        continue;
      }
      if (*p == quote) break;
    } else if (*p == '\n') {
      break;
    }
    v += *p;
  }
  std::free(text);
  *out = nullptr;
  if (!quote && v == "<unknown>") return 0;
  if (v.empty() || v == "nil") return -1;
  *out = HeapCopy(v.data(), v.size());
  return *out ? 0 : -1;
}

int16_t Conflib_getTable(ConfigSession* s, const char* key, int16_t* rows, int16_t* columns,
                         char*** cells) {
  char* text = nullptr;
  int16_t r = Conflib_getValue(s, key, &text);
  if (r != 0) return r;
  const char* eq = std::strchr(text, '=');
  const char* brace = eq ? std::strchr(eq, '{') : nullptr;
  const char* p = brace ? SkipBlanks(brace + 1) : nullptr;
  int nr = 0, nc = 0;
  if (!p || !*p || !ScanTable(p, &nr, &nc, nullptr) || nr * nc > 0x7FFF) {
    std::free(text);
    return -1;
  }
  auto** array = static_cast<char**>(std::calloc(static_cast<size_t>(nr * nc + 1), sizeof(char*)));
  if (!array || !ScanTable(p, &nr, &nc, array)) {
    if (array) Conflib_freeTable(array, nr, nc);
    std::free(text);
    return -1;
  }
  std::free(text);
  *rows = static_cast<int16_t>(nr);
  *columns = static_cast<int16_t>(nc);
  *cells = array;
  return 0;
}

void Conflib_freeTable(char** cells, int rows, int columns) {
  if (!cells) return;
  for (int i = 0; i < rows * columns; ++i) std::free(cells[i]);
  std::free(cells);
}

int16_t Conflib_setValue(ConfigSession* s, const char* key, const char* value) {
  return Request(s, std::string(key) + "=" + (value ? value : "nil") + "\n");
}

int16_t Conflib_setBool(ConfigSession* s, const char* key, int flag) {
  return Conflib_setValue(s, key, flag ? "true" : "false");
}

int16_t Conflib_setLong(ConfigSession* s, const char* key, int32_t value) {
  char num[16];
  std::snprintf(num, sizeof num, "%ld", static_cast<long>(value));
  return Conflib_setValue(s, key, num);
}

int16_t Conflib_setString(ConfigSession* s, const char* key, const char* text) {
  return Request(s, std::string(key) + "=\"" + Escaped(text ? text : "nil") + "\"\n");
}

int16_t Conflib_setTable(ConfigSession* s, const char* key, int rows, int columns, char** cells) {
  if (columns == 0 || !cells) return -1;
  std::string req = std::string(key) + " = { ";
  for (int r = 0; r < rows; ++r) {
    req += "{ ";
    for (int c = 0; c < columns; ++c) {
      const char* cell = cells[r * columns + c];
      if (AllDigits(cell)) {
        req += std::string(cell) + " ";
      } else {
        req += "\"" + Escaped(cell ? cell : "nil") + "\" ";
      }
    }
    req += "}";
  }
  req += "}\n";
  return Request(s, req);
}

int16_t Conflib_test(ConfigSession* s, const char* key, const char* value) {
  return Request(s, std::string("test ") + key + "=" + (value ? value : "nil") + "\n");
}

int16_t Conflib_testBool(ConfigSession* s, const char* key, int flag) {
  return Conflib_test(s, key, flag ? "true" : "false");
}

int16_t Conflib_testInt(ConfigSession* s, const char* key, int value) {
  return Conflib_test(s, key, std::to_string(value).c_str());
}

int16_t Conflib_testString(ConfigSession* s, const char* key, const char* text) {
  return Request(s, std::string("test ") + key + "=\"" + Escaped(text ? text : "nil") + "\"\n");
}

int16_t Conflib_read(ConfigSession* s, const char* name) {
  return Request(s, std::string("read ") + name + "\n");
}

int16_t Conflib_dump(ConfigSession* s, const char* name, const char* what) {
  return Request(s, std::string("dump ") + name + (what ? std::string(" ") + what : " all read-write") + "\n");
}

int16_t Conflib_dumpReadOnly(ConfigSession* s, const char* name) {
  return Request(s, std::string("dump ") + name + " all read-only\n");
}

int16_t Conflib_command(ConfigSession* s, const char* bytes, int length) {
  if (!bytes || length < 0) return -1;
  return Request(s, std::string(bytes, static_cast<size_t>(length)));
}

int16_t Conflib_apply(ConfigSession* s) { return Request(s, "apply\n"); }
int16_t Conflib_cancel(ConfigSession* s) { return Request(s, "cancel\n"); }
int16_t Conflib_writeNvram(ConfigSession* s) { return Request(s, "write nvram\n"); }

int16_t Conflib_quit(ConfigSession* s) {
  if (!s) return -1;
  int16_t r = s->socket >= 0 && Queue(s, "quit\n") && Flush(s) ? 0 : -1;
  Conflib_destroy(s);
  return r;
}

// --- The user interface's session ---

namespace {

// A getter on the session: -1 without one.
template <class Call>
int16_t Get(Call call) {
  ConfigSession* s = St().session;
  return s ? call(s) : -1;
}

// A setter: -1 without a session, and -1 with nothing sent when the build
// or read-only mode refuses it.
template <class Call>
int16_t Set(bool intSetter, Call call) {
  ConfigSession* s = St().session;
  if (!s || ReadOnlyRefused(intSetter)) return -1;
  return call(s);
}

}  // namespace


int16_t ConnectConfigService(const char* service, const char* host, int port) {
  auto& st = St();
  std::string h = host ? host : "localhost";
  // A ":" suffix (a display) is no part of the host name.
  h = h.substr(0, h.find(':'));
  if (service && std::strcmp(service, "ktrpref") == 0 && port == 0) {
    port = h == "localhost" ? 21908 : 5977;  // kept for the record; local services need none
  }
  (void)port;
  int16_t status = CONFIG_NOSERVICE;
  ConfigSession* s = Conflib_connect(h.c_str(), 0, &status, service);
  switch (status) {
    case CONFIG_CONNECTED:
      if (st.session) Conflib_destroy(st.session);
      st.session = s;
      return 0;
    case CONFIG_PASSWORD:
      if (!Tftp()) ReportError(REPORT_LOG, "Passwords enforced locally: terminating");
      ReportError(REPORT_BOX,
                  "This user interface can't run while configuration passwords are enforced "
                  "locally.\nContact your system administrator.");
      st.quit = true;
      return -1;
    default:
      return -1;
  }
}

int16_t OpenConfigService() {
  return ConnectConfigService(Tftp() ? "configd" : "wincfg", "localhost", 0);
}

int16_t ConfigChangesRefused() {
  auto& st = St();
  if (!Tftp()) MessageBox(0, kRefusalNotice, "PC-Vosta", MB_TASKMODAL | MB_ICONINFORMATION | MB_OK);
  st.refusals = 0;
  return -1;
}

int16_t ApplyConfig() {
  auto& st = St();
  if (!st.session) return -1;
  if (st.refusals > 0) {
    if (Tftp()) return -1;
    return ConfigChangesRefused();
  }
  return Conflib_apply(st.session);
}

int16_t CancelConfig() {
  return Get([](ConfigSession* s) { return Conflib_cancel(s); });
}

int16_t CloseConfigService() {
  auto& st = St();
  if (!st.session) return -1;
  int16_t r = Conflib_quit(st.session);
  st.session = nullptr;
  return r;
}

int16_t GetConfigBool(const char* key, int16_t* flag) {
  return Get([&](ConfigSession* s) { return Conflib_getBool(s, key, flag); });
}

int16_t SetConfigBool(const char* key, int flag) {
  return Set(false, [&](ConfigSession* s) { return Conflib_setBool(s, key, flag); });
}

int16_t GetConfigInt(const char* key, int16_t* value) {
  return Get([&](ConfigSession* s) {
    int32_t v = 0;
    int16_t r = Conflib_getLong(s, key, &v);
    if (r == 0) *value = static_cast<int16_t>(v & 0xFFFF);
    return r;
  });
}

int16_t SetConfigInt(const char* key, int16_t value) {
  return Set(true, [&](ConfigSession* s) { return Conflib_setLong(s, key, value); });
}

int16_t GetConfigLong(const char* key, int32_t* value) {
  return Get([&](ConfigSession* s) { return Conflib_getLong(s, key, value); });
}

int16_t SetConfigLong(const char* key, int32_t value) {
  return Set(false, [&](ConfigSession* s) { return Conflib_setLong(s, key, value); });
}

int16_t GetConfigString(const char* key, char** text) {
  return Get([&](ConfigSession* s) { return Conflib_getString(s, key, text); });
}

int16_t SetConfigString(const char* key, const char* text) {
  return Set(false, [&](ConfigSession* s) { return Conflib_setString(s, key, text); });
}

int16_t GetConfigText(const char* key, char** text) {
  return Get([&](ConfigSession* s) { return Conflib_getValue(s, key, text); });
}

int16_t SetConfigText(const char* key, const char* text) {
  return Set(false, [&](ConfigSession* s) { return Conflib_setValue(s, key, text); });
}

int16_t GetConfigTable(const char* key, int16_t* rows, int16_t* columns, char*** cells) {
  return Get([&](ConfigSession* s) { return Conflib_getTable(s, key, rows, columns, cells); });
}

int16_t SetConfigTable(const char* key, int rows, int columns, char** cells) {
  return Set(false, [&](ConfigSession* s) { return Conflib_setTable(s, key, rows, columns, cells); });
}

void FreeConfigTable(char** cells, int rows, int columns) { Conflib_freeTable(cells, rows, columns); }

int16_t WriteConfigNvram() {
  return Get([](ConfigSession* s) { return Conflib_writeNvram(s); });
}

void SetConfigReadOnly(bool on) { St().readOnly = on; }
void SetConfigBypass(bool on) { St().bypass = on; }
bool ConfigReadOnly() { return St().readOnly; }

int ConfigRefusals() { return St().refusals; }
bool ConfigQuitRequested() { return St().quit; }
ConfigSession* CurrentConfigSession() { return St().session; }

// --- ConfigTable ---

namespace {

void FreeCells(ConfigTable* t) {
  Conflib_freeTable(t->cells, t->rows, t->columns);
  t->cells = nullptr;
  t->rows = 0;
  t->columns = 0;
  t->currentRow = -1;
}

bool Resize(ConfigTable* t, int rows) {
  size_t n = static_cast<size_t>(rows * t->columns + 1);
  auto** c = static_cast<char**>(std::realloc(t->cells, n * sizeof(char*)));
  if (!c) return false;
  for (size_t i = static_cast<size_t>(t->rows * t->columns); i < n; ++i) c[i] = nullptr;
  t->cells = c;
  t->rows = static_cast<int16_t>(rows);
  return true;
}

}  // namespace

int LoadConfigTable(ConfigTable* t) {
  if (++t->references > 1) return 1;
  int16_t rows = 0, cols = 0;
  char** cells = nullptr;
  if (GetConfigTable(t->key, &rows, &cols, &cells) != 0) return 0;
  if (cols == 0) {
    // No columns came (no rows, or rows without items): the caller's width,
    // every cell empty.
    Conflib_freeTable(cells, rows, cols);
    cols = t->defaultColumns;
    cells = static_cast<char**>(std::calloc(static_cast<size_t>(rows * cols + 1), sizeof(char*)));
    if (!cells) return 0;
  }
  t->cells = cells;
  t->rows = rows;
  t->columns = cols;
  t->changes = 0;
  t->currentRow = rows > 0 ? 0 : -1;
  return 1;
}

int ReleaseConfigTable(ConfigTable* t) {
  if (t->references <= 0) return 0;
  if (t->changes) {
    if (SetConfigTable(t->key, t->rows, t->columns, t->cells) == 0) ApplyConfig();
    t->changes = 0;
  }
  if (--t->references == 0) FreeCells(t);
  return 1;
}

char** ConfigTableRow(ConfigTable* t, int row) {
  if (!t->cells || row < 0 || row >= t->rows) return nullptr;
  return t->cells + row * t->columns;
}

const char* GetConfigTableCell(ConfigTable* t, int row, int column) {
  char** r = ConfigTableRow(t, row);
  if (!r || column < 0 || column >= t->columns) return nullptr;
  return r[column];
}

int SetConfigTableCell(ConfigTable* t, int row, int column, const char* text) {
  char** r = ConfigTableRow(t, row);
  if (!r || column < 0 || column >= t->columns) return 0;
  char* copy = nullptr;
  if (text) {
    copy = HeapCopy(text, std::strlen(text));
    if (!copy) return 0;
  }
  std::free(r[column]);
  r[column] = copy;
  ++t->changes;
  t->currentRow = static_cast<int16_t>(row);
  return 1;
}

int AppendConfigTableRow(ConfigTable* t) {
  if (t->columns <= 0 || !Resize(t, t->rows + 1)) return 0;
  t->currentRow = static_cast<int16_t>(t->rows - 1);
  return 1;
}

int InsertConfigTableRow(ConfigTable* t, int index) {
  if (index < 0 || index > t->rows) return 0;
  if (!AppendConfigTableRow(t)) return 0;
  int cols = t->columns;
  std::memmove(t->cells + (index + 1) * cols, t->cells + index * cols,
               static_cast<size_t>((t->rows - 1 - index) * cols) * sizeof(char*));
  for (int c = 0; c < cols; ++c) t->cells[index * cols + c] = nullptr;
  t->currentRow = static_cast<int16_t>(index);
  return 1;
}

int DeleteConfigTableRow(ConfigTable* t, int index) {
  if (index < 0 || index >= t->rows) return 0;
  int cols = t->columns;
  for (int c = 0; c < cols; ++c) std::free(t->cells[index * cols + c]);
  std::memmove(t->cells + index * cols, t->cells + (index + 1) * cols,
               static_cast<size_t>((t->rows - 1 - index) * cols) * sizeof(char*));
  --t->rows;
  for (int c = 0; c < cols; ++c) t->cells[t->rows * cols + c] = nullptr;
  ++t->changes;
  if (t->currentRow >= t->rows) t->currentRow = static_cast<int16_t>(t->rows - 1);
  return 1;
}

}  // namespace pcv::ui
