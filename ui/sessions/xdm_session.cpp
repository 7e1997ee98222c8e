// The XDM session as the X server's login client reports it, the terminal
// clients' reports, the question before a second XDM session replaces the
// first, the action when a session ends, and the query's answers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/module.h"
#include "ui/common/ui_helpers.h"
#include "ui/config/conflib.h"
#include "ui/sessions/command_text.h"
#include "ui/sessions/connection_list.h"
#include "ui/sessions/session_start.h"
#include "ui/vsui/dialog_table.h"
#include "ui/vsui/program.h"

namespace pcv::ui {
namespace {

constexpr char kConsole[] = "console";
constexpr char kConsoleReset = 3;

enum NotifyCode : uint8_t {
  NOTE_XDM_STARTING = 0,
  NOTE_XDM_UP = 1,
  NOTE_XDM_ENDED = 2,
  NOTE_XDM_FAILED = 3,
  NOTE_TERM_STARTED = 10,
  NOTE_TERM_MESSAGE = 11,
};

struct ReplyState {
  XdmcpReplySource source = nullptr;
};

bool ReadClientCount(int32_t* count) { return GetConfigLong("exec-real-client-count", count) == 0; }

void ResetServer() { SendToLocalService(kConsole, &kConsoleReset, 1); }

void EndedAnswer(DWORD, WORD button) {
  if (button == 1 || button == 6) {  // OK or Yes
    ResetServer();
    vsui::RestoreMainWindow();
  }
}

void StartPendingXdm(DWORD, WORD) {
  SessionState& s = Sessions();
  std::unique_ptr<ConnectionEntry> e = std::move(s.waitingXdm);
  if (!e) return;
  const bool fromFile = s.fromFile;
  s.fromFile = s.waitingFromFile;
  StartConnection(*e);
  s.fromFile = fromFile;
}

void XdmSwitchAnswer(DWORD, WORD button) {
  SessionState& s = Sessions();
  if (button != 1) {
    s.waitingXdm.reset();
    return;
  }
  ResetServer();
  // The login client reports the session's end after the reset.
  while (!vsui::Program().quit && Sessions().xdmState != XDM_NONE) vsui::WaitForEvents();
  if (vsui::Program().quit) {
    Sessions().waitingXdm.reset();
    return;
  }
  if (vsui::MessagePending()) {
    vsui::SetAfterCloseCallback(StartPendingXdm);
  } else {
    StartPendingXdm(0, 0);
  }
}

std::string Plural(int32_t n) { return n == 1 ? "" : "s"; }

}  // namespace

void XdmSwitchConfirm(const ConnectionEntry& entry) {
  SessionState& s = Sessions();
  int32_t count = 0;
  ReadClientCount(&count);
  auto copy = std::make_unique<ConnectionEntry>(entry);
  const std::string newHost = ShortHostName(entry.host);
  s.waitingXdm = std::move(copy);
  s.waitingFromFile = s.fromFile;
  char text[1024];
  std::snprintf(text, sizeof text,
                "You are currently connected to an XDM session on host %s\nwith %ld  X application%s.\n\n"
                "Do you want to terminate the session and application%s\nand start an XDM session on "
                "host %s?",
                ShortHostName(s.xdmHost).c_str(), static_cast<long>(count), Plural(count).c_str(),
                Plural(count).c_str(), newHost.c_str());
  vsui::AgreeDialog(text, XdmSwitchAnswer, 0);
}

void XdmSessionEnded() {
  SessionState& s = Sessions();
  char* action = nullptr;
  if (GetConfigString("login-xdm-action-on-disconnect", &action) != 0 || !action) {
    std::free(action);
    return;
  }
  const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(action[0])));
  std::free(action);
  const std::string host = ShortHostName(s.xdmHost);
  char text[512];
  switch (first) {
    case 'l':
      ResetServer();
      vsui::RestoreMainWindow();
      break;
    case 'p': {
      int32_t count = 0;
      if (!ReadClientCount(&count)) break;
      if (count <= 0) {
        vsui::RestoreMainWindow();
        std::snprintf(text, sizeof text, "Your XDM session on host %s has ended.", host.c_str());
        vsui::ShowNotice(text);
      } else if (count == 1) {
        std::snprintf(text, sizeof text,
                      "Your XDM session on host %s has ended.\nOne X application is still running.\n"
                      "Do you want to terminate it?",
                      host.c_str());
        vsui::ConfirmDialog(text, EndedAnswer, 0);
      } else {
        std::snprintf(text, sizeof text,
                      "Your XDM session on host %s has ended.\n%ld  X applications are still "
                      "running.\nDo you want to terminate them?",
                      host.c_str(), static_cast<long>(count));
        vsui::ConfirmDialog(text, EndedAnswer, 0);
      }
      break;
    }
    case 's':
      vsui::Program().quit = true;
      break;
    default:
      break;
  }
}

void HandleUiNotification(const uint8_t* bytes, int length) {
  if (!bytes || length < 2) return;
  SessionState& s = Sessions();
  const uint8_t code = bytes[0], id = bytes[1];
  // The text ends at a NUL or at the end of what came.
  const char* p = reinterpret_cast<const char*>(bytes + 2);
  const std::string text(p, strnlen(p, static_cast<size_t>(length - 2)));
  if (code <= NOTE_XDM_FAILED && id != static_cast<uint8_t>(s.xdmRequest & 0xFF)) return;
  switch (code) {
    case NOTE_XDM_STARTING:
      s.xdmState = XDM_STARTING;
      break;
    case NOTE_XDM_UP:
      vsui::SetWaitCursor(false);
      if (s.xdmState != XDM_UP) vsui::MinimizeMainWindow();
      s.xdmState = XDM_UP;
      break;
    case NOTE_XDM_ENDED:
      s.xdmState = XDM_NONE;
      XdmSessionEnded();
      break;
    case NOTE_XDM_FAILED:
      // A failed login leaves no wait cursor behind.
      vsui::SetWaitCursor(false);
      vsui::ShowNotice(text.c_str());
      s.xdmState = XDM_NONE;
      break;
    case NOTE_TERM_STARTED:
      if (s.lastMinimisedTerm < s.termRequest) vsui::MinimizeMainWindow();
      s.lastMinimisedTerm = s.termRequest;
      vsui::SetWaitCursor(false);
      break;
    case NOTE_TERM_MESSAGE:
      vsui::ShowNotice(text.c_str());
      vsui::SetWaitCursor(false);
      break;
    default:
      break;
  }
}

void SetXdmcpReplySource(XdmcpReplySource source) { InstanceData<ReplyState>().source = source; }

void ProcessXdmcpReplies() {
  XdmcpReplySource source = InstanceData<ReplyState>().source;
  for (;;) {
    std::optional<XdmcpHost> host = source ? source() : std::nullopt;
    if (!host) {
      RefreshConnectionList(false);
      return;
    }
    auto e = std::make_unique<ConnectionEntry>();
    e->type = CONN_XDM;
    e->host = host->name;
    e->xdmState = host->willing ? 1 : 2;
    e->fromQuery = true;
    ConnectionEntry* inserted = InsertConnectionEntry(std::move(e));
    SessionState& s = Sessions();
    if (inserted && s.useFirstWilling && host->willing && StartConnection(*inserted))
      s.useFirstWilling = false;
  }
}

}  // namespace pcv::ui
