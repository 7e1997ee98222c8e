#include "ui/sessions/command_start.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/crt/io.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/winsock/winsock.h"
#include "socket/client/sockclient.h"
#include "ui/common/ui_helpers.h"
#include "ui/config/conflib.h"
#include "ui/sessions/command_text.h"
#include "ui/vsui/dialog_table.h"
#include "ui/vsui/program.h"

namespace pcv::ui {

namespace sc = pcv::sockclient;
using vostsock::SOCKADDR_LOCAL;
using vostsock::VKAF_INET;
using vostsock::VKAF_LOCAL;
using vostsock::VKFIONBIO;
using vostsock::VKSOCK_STREAM;

namespace {

constexpr WORD kRexecPort = 512;
constexpr WORD kRshPort = 514;
constexpr WORD kFirstReservedPort = 1023;
constexpr WORD kLowestStartPort = 1000;
constexpr int kErrorTextMax = 256;
constexpr int kHostNameMax = 128;
constexpr DWORD kAnswerIdleMs = 2000;
// Address in use, as the back ends and Windows Sockets number it.
constexpr int kBackendAddressInUse = 1448;
constexpr int kAddressInUse = 10048;

#pragma pack(push, 1)
struct InetAddress {
  WORD family;
  WORD port;  // network order
  DWORD host;  // network order
  BYTE zero[8];
};
#pragma pack(pop)
static_assert(sizeof(InetAddress) == 16);

struct StarterState {
  WORD portCounter = kFirstReservedPort;
  int answerSocket = -1;
  std::string host, command;  // of the start the channel belongs to
  std::string answer;         // collected, at most kCommandAnswerSize
  bool minimizeWhenDone = false;
  // Where a request is put together; zeroed again once it is sent.
  std::array<char, kRequestBufferSize> request{};
};

StarterState& St() { return Pc::current().state<StarterState>(); }

void CloseSocket(int& s) {
  if (s >= 0) sc::close(s);
  s = -1;
}

// A fresh stream socket, or -1 after the error box.
int NewSocket(int family) {
  int s = sc::socket(family, VKSOCK_STREAM, 0);
  if (s < 0) ReportError(REPORT_BOX, "Cannot obtain a socket.  Error: (%d)", LastSocketError());
  return s;
}

// Binds `s` to a reserved port below the counter's and connects it; when
// a connect finds the address in use, a new socket goes on from the next
// port.  The connected socket, or -1 after the error box.
int ConnectFromReservedPort(int s, const InetAddress& remote) {
  for (WORD port = St().portCounter; port > kRshPort; --port) {
    InetAddress local{};
    local.family = VKAF_INET;
    local.port = sc::htons(port);
    if (sc::bind(s, &local, sizeof local) != 0) continue;
    if (sc::connect(s, &remote, sizeof remote) == 0) return s;
    const int error = LastSocketError();
    if (error != kBackendAddressInUse && error != kAddressInUse) {
      ReportError(REPORT_BOX, "Cannot connect to socket.  Error: (%d)", error);
      CloseSocket(s);
      return -1;
    }
    CloseSocket(s);
    if ((s = NewSocket(remote.family)) < 0) return -1;
  }
  ReportError(REPORT_BOX, "No ports available");
  CloseSocket(s);
  return -1;
}

// The request, put together in the module's buffer and wiped from it (and
// from the copy it was made in) once it is written: 0 after an error box
// when it does not fit (the caller closes the socket).  A short write shows as a missing status byte.
int SendRequest(int s, const char* user, const char* second, const char* command) {
  auto& buffer = St().request;
  std::string bytes = ExecRequestBytes(user, second, command);
  const bool fits = bytes.size() <= buffer.size();
  if (fits) {
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    SendRetry(s, buffer.data(), static_cast<int>(bytes.size()));
  }
  WipeText(bytes);
  volatile char* p = buffer.data();
  for (size_t i = 0; i < buffer.size(); ++i) p[i] = 0;
  if (!fits) ReportError(REPORT_BOX, "Startup failed: the user name, password and command are too long");
  return fits;
}

// The status byte and, after a refusal, the daemon's text: 1 started.
int ReadStartStatus(int s) {
  char status = 0;
  if (ReadByteRetry(s, &status) != 1) {
    ReportError(REPORT_BOX, "Startup failed: can't get client status");
    return 0;
  }
  if (status == 0) return 1;
  char text[kErrorTextMax + 1] = {};
  const int n = sc::read(s, text, kErrorTextMax);
  if (n < 0) {
    ReportError(REPORT_BOX, "Startup failed: no message from daemon");
  } else {
    text[n] = 0;
    ReportError(REPORT_BOX, "Startup failed: %s", text);
  }
  return 0;
}

// The remote launch through the socket library's remote client start.
int LaunchRemoteClient(const char* host, const char* user, const char* password,
                       const char* command) {
  if (sc::runclient(host, user, password, "", command) == 0) return 1;
  ReportError(REPORT_BOX, "Startup failed: socket error %d", LastSocketError());
  vsui::SetWaitCursor(false);
  return 0;
}

void ArmIdleDeadline(bool on) {
  vsui::SetDeadline(vsui::DL_COMMAND, on ? GetTickCount() + kAnswerIdleMs : 0);
}

}  // namespace

int LastSocketError() { return sc::sockerrno(); }

int SendRetry(int s, const char* bytes, int length) {
  int r;
  while ((r = sc::write(s, bytes, length)) < 0 && LastSocketError() == vostsock::WSAEWOULDBLOCK) {
  }
  return r;
}

int ReadByteRetry(int s, char* out) {
  int r;
  while ((r = sc::read(s, out, 1)) < 0 && LastSocketError() == vostsock::WSAEWOULDBLOCK) {
  }
  return r;
}

char* LocalHostName() {
  if (const char* debug = crt::getenv("LOCAL?DEBUG?HOST")) return DupString(debug);
  char name[kHostNameMax + 1] = {};
  if (sc::gethostname(name, kHostNameMax) != 0) {
    ReportError(REPORT_BOX, "Unable to get local host name, error=%d", LastSocketError());
    return nullptr;
  }
  return DupString(name);
}

char* DisplayName() {
  char* host = LocalHostName();
  if (!host) return nullptr;
  std::string display = std::string(host) + ":0";
  std::free(host);
  return DupString(display.c_str());
}

int StartCommand(int kind, const char* host, const char* user, const char* second,
                 const char* command) {
  if (kind == CMD_LAUNCH) return LaunchRemoteClient(host, user, second, command);
  StarterState& st = St();
  std::string expanded = ExpandVariables(command ? command : "", [] {
    std::optional<std::string> value;
    if (char* d = DisplayName()) {
      value = d;
      std::free(d);
    }
    return value;
  });

  const bool named = host && *host;
  const bool remote = named && std::strcmp(host, "local") != 0;
  InetAddress inet{};
  SOCKADDR_LOCAL local{};
  int family = VKAF_LOCAL;
  if (remote) {
    auto* entry = static_cast<winsock::HOSTENT*>(sc::gethostbyname(host));
    if (!entry || !entry->h_addr_list || !entry->h_addr_list[0]) {
      ReportError(REPORT_BOX, "Unknown host %s", host);
      return 0;
    }
    family = entry->h_addrtype;
    inet.family = static_cast<WORD>(family);
    inet.port = sc::htons(kind == CMD_REXEC ? kRexecPort : kRshPort);
    std::memcpy(&inet.host, entry->h_addr_list[0], sizeof inet.host);
  } else {
    local.family = VKAF_LOCAL;
    std::strcpy(local.name, "execd");
  }
  if (named && st.answerSocket >= 0) CollectCommandResponse(COLLECT_CLOSE);

  int s = NewSocket(family);
  if (s < 0) return 0;
  if (--st.portCounter < kLowestStartPort) st.portCounter = kFirstReservedPort;

  if (remote) {
    if ((s = ConnectFromReservedPort(s, inet)) < 0) return 0;
  } else if (sc::connect(s, &local, sizeof local) != 0) {
    const int error = LastSocketError();
    if (error == vostsock::WSAETIMEDOUT && named) {
      ReportError(REPORT_BOX, "The connection to host %s timed out", host);
    } else {
      ReportError(REPORT_BOX, "Cannot connect to socket.  Error: (%d)", error);
    }
    CloseSocket(s);
    return 0;
  }

  const int started = SendRequest(s, user, second, expanded.c_str()) && ReadStartStatus(s);
  if (started && named) {
    st.answerSocket = s;
    vsui::WatchSocket(s, [](int) { CollectCommandResponse(COLLECT_READ); });
    DWORD on = 1;
    sc::ioctl(s, static_cast<long>(VKFIONBIO), &on);
    st.host = host;
    st.command = expanded;
    st.answer.clear();
    st.minimizeWhenDone = true;
  } else {
    CloseSocket(s);
  }
  return started;
}

const char* CommandRequestBuffer(size_t* size) {
  *size = St().request.size();
  return St().request.data();
}

int CommandAnswerSocket() { return St().answerSocket; }

bool TakeMinimizeWhenDone() {
  StarterState& st = St();
  const bool mark = st.minimizeWhenDone;
  st.minimizeWhenDone = false;
  return mark;
}

void ClearMinimizeWhenDone() { St().minimizeWhenDone = false; }

void CollectCommandResponse(int mode) {
  StarterState& st = St();
  switch (mode) {
    case COLLECT_CLOSE:
      if (st.answerSocket >= 0) vsui::UnwatchSocket(st.answerSocket);
      CloseSocket(st.answerSocket);
      ArmIdleDeadline(false);
      st.answer.clear();
      st.minimizeWhenDone = false;
      return;
    case COLLECT_READ: {
      // While a message dialog is open the data waits in the socket.
      if (st.answerSocket < 0 || vsui::MessagePending()) return;
      char buffer[kCommandAnswerSize];
      const int room = static_cast<int>(kCommandAnswerSize - st.answer.size());
      const int n = sc::read(st.answerSocket, buffer, room);
      if (n < 0 && LastSocketError() == vostsock::WSAEWOULDBLOCK) return;
      if (n <= 0) {
        CollectCommandResponse(COLLECT_REPORT);
        CollectCommandResponse(COLLECT_CLOSE);
        vsui::SetWaitCursor(false);
        return;
      }
      ArmIdleDeadline(true);
      st.answer.append(buffer, static_cast<size_t>(n));
      if (st.answer.size() >= kCommandAnswerSize) CollectCommandResponse(COLLECT_REPORT);
      return;
    }
    case COLLECT_REPORT:
      if (!st.answer.empty()) {
        if (vsui::MessagePending()) {
          ArmIdleDeadline(true);
          return;
        }
        const std::string report = CommandReport(st.host, st.command, st.answer);
        int16_t show = 0;
        if (GetConfigBool("wui-report-command-response", &show) == 0 && show)
          vsui::ShowNotice(report.c_str());
        ReportError(REPORT_LOG, "%s", CommandReportLogForm(report).c_str());
        st.answer.clear();
      }
      ArmIdleDeadline(false);
      return;
    default:
      return;
  }
}

}  // namespace pcv::ui
