// Opening and starting a connection: the prompts for missing fields, the
// start command each type sends, the XDM session's state as the X server's
// login and terminal clients report it over "uinotify", and the XDMCP
// query's answers turned into entries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/sessions/connection_record.h"

namespace pcv::ui {

// How a command is started: the X server's local command service, rexec,
// rsh or the socket library's remote client start.
enum CommandKind : int { KIND_LOCAL = 0, KIND_REXEC = 1, KIND_RSH = 2, KIND_RUNCLIENT = 3 };

// The command starter the sessions start through.  `start` returns 1
// started, 0 not (it has shown why); `clearMinimiseMark` keeps a remote
// command's end from minimising the main window; `localHostName` is the
// name the display option names (false when it cannot be had).
struct CommandStarter {
  int (*start)(int kind, const char* host, const char* user, const char* second,
               const char* command) = nullptr;
  void (*clearMinimiseMark)() = nullptr;
  bool (*localHostName)(char* out, int size) = nullptr;
};
void SetCommandStarter(const CommandStarter& starter);

// XDM session state: none, start sent, starting, up.
enum XdmState : int { XDM_NONE = 0, XDM_SENT = 1, XDM_STARTING = 2, XDM_UP = 3 };

struct SessionState {
  std::unique_ptr<ConnectionEntry> pending;
  int xdmRequest = 0;
  std::string xdmHost;
  int xdmState = XDM_NONE;
  int termRequest = 0;
  int lastMinimisedTerm = 0;
  bool fromFile = false;
  bool useFirstWilling = false;
  // The xdm start waiting for the running session to end.
  std::unique_ptr<ConnectionEntry> waitingXdm;
  bool waitingFromFile = false;
  CommandStarter starter;
};
SessionState& Sessions();

// Dialogs that ask for a missing field.
enum PromptDialog : int {
  DG_HOSTNAME = 49,
  DG_USERNAME = 50,
  DG_CLIENTSTRING = 51,
  DG_GETPASSWORD = 52,
  DG_PHONENUMBERQUERY = 53,
};
// The prompt the entry needs first, or 0 when it can start.
int FirstPrompt(const ConnectionEntry& entry);
// Whether a serial entry's port dials (its row of serial-interfaces-table2
// does not say "direct").
bool NeedsPhone(const ConnectionEntry& entry);

ConnectionEntry* PendingConnection();
void SetPendingConnection(std::unique_ptr<ConnectionEntry> entry);
void ClearPendingConnection();
// For the pending entry: the first missing field's prompt, or the start.
void OpenConnection();
// Builds and sends the entry's start command: 1 started, 0 not.
int StartConnection(ConnectionEntry& entry);
// Reads a connection file into the pending entry and opens it; refused
// while an entry is pending.
int OpenConnectionFile(const char* path);
// The connection file's reader (the session icon files' code); until it is
// set no file can be read.
using ConnectionFileReader = std::unique_ptr<ConnectionEntry> (*)(const char* path);
void SetConnectionFileReader(ConnectionFileReader reader);

// The start commands.
std::string BuildClientCommand(const std::string& command);
// " -display HOST:0 " after the program name.
std::string InsertDisplayOption(const std::string& command, const std::string& hostName);
std::string BuildTermCommand(ConnectionEntry& entry);
std::string BuildSerialTermCommand(ConnectionEntry& entry);
// The terminal options of the settings and of the entry.
std::string TerminalOptions(const ConnectionEntry& entry);
int PointSizeOfFontSize(const char* name);

// One UiNotification: code, request id, text.
void HandleUiNotification(const uint8_t* bytes, int length);
// A second xdm start while a session runs asks first.
void XdmSwitchConfirm(const ConnectionEntry& entry);
// The login-xdm-action-on-disconnect of an ended session.
void XdmSessionEnded();

// "uinotify": the listener the login and terminal clients report to.
inline constexpr const char kUiNotifyName[] = "uinotify";
int ListenUiNotify();
void CloseUiNotify();
// The listener is readable: one connection accepted and read.
void HandleUiNotify();

// The hosts that answered the XDMCP query (the host list's code): each
// call receives what came and gives the next host not reported yet.
struct XdmcpHost {
  std::string name;
  bool willing = false;
};
using XdmcpReplySource = std::optional<XdmcpHost> (*)();
void SetXdmcpReplySource(XdmcpReplySource source);
void ProcessXdmcpReplies();

}  // namespace pcv::ui
