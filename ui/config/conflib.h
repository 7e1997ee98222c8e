// The configuration protocol client: one session with the X server's
// configuration service, typed accessors on the user interface's session,
// read-only mode, and ConfigTable, an in-memory copy of one table key.
//
// The TFTP service is built from the same code with ConflibBuild::Tftp:
// it connects to one named service, keeps the socket non-blocking, refuses
// every setter and reports in a box only.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace pcv::ui {

using namespace win16;

// Called for every message line of the service; its result becomes the
// request's result.  Severity 0 information, 1 warning, 2 error.
using ConfigMessageProc = int16_t (*)(const char* line, DWORD value, int severity);

struct ConfigSession {
  char* buffer = nullptr;  // 512 bytes at creation, grown on demand
  char* cursor = nullptr;  // next byte to read, or next free byte to write
  int16_t size = 0;
  int16_t count = 0;       // bytes unread (reading) or queued (writing)
  int16_t socket = -1;
  WORD mode = 0;           // bit 0 read, bit 1 write
  ConfigMessageProc callback = nullptr;
  DWORD value = 0;
};

enum ConnectStatus : int16_t {
  CONFIG_CONNECTED = 0,
  CONFIG_NOMEMORY = 1,
  CONFIG_PASSWORD = 2,
  CONFIG_LOST = 3,
  CONFIG_NOSERVICE = 4,
};

enum class ConflibBuild { UserInterface, Tftp };
// Which program the client is built into (per task; the user interface's
// by default).
void SetConflibBuild(ConflibBuild build);
ConflibBuild CurrentConflibBuild();
// The flag words the program starts the socket library with: 0x1303 or
// 0x1301 (network name given or not) for the user interface, 0x0303 or
// 0x0301 for the TFTP service.
WORD ConflibStartFlags(bool networkNamed);

// --- Low-level client: 0 success, -1 lost connection or bad argument,
// otherwise the callback's result for the reply's last message line.
ConfigSession* Conflib_create(ConfigMessageProc callback, DWORD value);
void Conflib_destroy(ConfigSession* s);
// `service` is the TFTP build's one service (null: "configd"); the user
// interface's build tries "wincfg", then "configd".
ConfigSession* Conflib_connect(const char* host, DWORD value, int16_t* status,
                               const char* service = nullptr);
int16_t Conflib_getValue(ConfigSession* s, const char* key, char** text);
int16_t Conflib_getBool(ConfigSession* s, const char* key, int16_t* flag);
int16_t Conflib_getLong(ConfigSession* s, const char* key, int32_t* value);
int16_t Conflib_getString(ConfigSession* s, const char* key, char** text);
int16_t Conflib_getTable(ConfigSession* s, const char* key, int16_t* rows, int16_t* columns,
                         char*** cells);
void Conflib_freeTable(char** cells, int rows, int columns);
int16_t Conflib_setValue(ConfigSession* s, const char* key, const char* value);
int16_t Conflib_setBool(ConfigSession* s, const char* key, int flag);
int16_t Conflib_setLong(ConfigSession* s, const char* key, int32_t value);
int16_t Conflib_setString(ConfigSession* s, const char* key, const char* text);
int16_t Conflib_setTable(ConfigSession* s, const char* key, int rows, int columns, char** cells);
int16_t Conflib_test(ConfigSession* s, const char* key, const char* value);
int16_t Conflib_testBool(ConfigSession* s, const char* key, int flag);
int16_t Conflib_testInt(ConfigSession* s, const char* key, int value);
int16_t Conflib_testString(ConfigSession* s, const char* key, const char* text);
int16_t Conflib_read(ConfigSession* s, const char* name);
int16_t Conflib_dump(ConfigSession* s, const char* name, const char* what);
int16_t Conflib_dumpReadOnly(ConfigSession* s, const char* name);
int16_t Conflib_command(ConfigSession* s, const char* bytes, int length);
int16_t Conflib_apply(ConfigSession* s);
int16_t Conflib_cancel(ConfigSession* s);
int16_t Conflib_writeNvram(ConfigSession* s);
int16_t Conflib_quit(ConfigSession* s);
// One line into `line` (at most size-1 bytes, NUL-terminated); the rest of
// a longer line is dropped.  Bytes stored, or -1 when the connection ended.
int Conflib_readLine(ConfigSession* s, char* line, int size);
int16_t Conflib_readReply(ConfigSession* s);
int16_t Conflib_message(ConfigSession* s, const char* line);
int16_t Conflib_defaultMessage(const char* line, DWORD value, int severity);

// --- The user interface's one session (each -1 without a session) ---
int16_t ConnectConfigService(const char* service, const char* host, int port);
int16_t OpenConfigService();
int16_t ApplyConfig();
int16_t CancelConfig();
int16_t CloseConfigService();
int16_t GetConfigBool(const char* key, int16_t* flag);
int16_t SetConfigBool(const char* key, int flag);
int16_t GetConfigInt(const char* key, int16_t* value);
int16_t SetConfigInt(const char* key, int16_t value);
int16_t GetConfigLong(const char* key, int32_t* value);
int16_t SetConfigLong(const char* key, int32_t value);
int16_t GetConfigString(const char* key, char** text);
int16_t SetConfigString(const char* key, const char* text);
int16_t GetConfigText(const char* key, char** text);
int16_t SetConfigText(const char* key, const char* text);
int16_t GetConfigTable(const char* key, int16_t* rows, int16_t* columns, char*** cells);
int16_t SetConfigTable(const char* key, int rows, int columns, char** cells);
void FreeConfigTable(char** cells, int rows, int columns);
int16_t WriteConfigNvram();
int16_t ConfigChangesRefused();
// Read-only mode: wui-ui-flags flag 0x01, loaded once at start-up.
void SetConfigReadOnly(bool on);
bool ConfigReadOnly();
// The exit sequence's one write of exec-server-state passes in read-only mode.
void SetConfigBypass(bool on);
int ConfigRefusals();
// Set when the service asked for a password: the program must end.
bool ConfigQuitRequested();
ConfigSession* CurrentConfigSession();

inline constexpr const char kRefusalNotice[] = "Your PC-Vosta administrator has disabled changes.";

struct ConfigTable {
  const char* key;
  int16_t defaultColumns;
  int16_t references = 0;
  int16_t changes = 0;
  char** cells = nullptr;
  int16_t rows = 0;
  int16_t columns = 0;
  int16_t currentRow = -1;
};

int LoadConfigTable(ConfigTable* t);
int ReleaseConfigTable(ConfigTable* t);
char** ConfigTableRow(ConfigTable* t, int row);
const char* GetConfigTableCell(ConfigTable* t, int row, int column);
int SetConfigTableCell(ConfigTable* t, int row, int column, const char* text);
int AppendConfigTableRow(ConfigTable* t);
int InsertConfigTableRow(ConfigTable* t, int index);
int DeleteConfigTableRow(ConfigTable* t, int index);

}  // namespace pcv::ui
