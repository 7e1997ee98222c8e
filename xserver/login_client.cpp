#include "xserver/login_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "xserver/engine/xvfb_process.h"
#include "xserver/xdmcp_packet.h"

namespace pcv::xktr {
namespace {

using win16::DWORD;
using win16::GetTickCount;

constexpr uint16_t kXdmcpPort = 177;
constexpr DWORD kRetryMs = 2000;      // between queries, between requests
constexpr int kTries = 5;
constexpr DWORD kDisplayStartMs = 10000;
constexpr DWORD kKeepAliveMs = 5000;
constexpr int kMissedAlives = 3;
constexpr char kManufacturer[] = "PC-Vosta";
constexpr char kDefaultClass[] = "KTR-ZEB";

enum class Phase { StartDisplay, Query, Request, Up, Done };

struct Session {
  uint8_t id = 0;
  std::string host;
  LoginReport report = nullptr;
  LoginWake wake = nullptr;
  Phase phase = Phase::StartDisplay;
  XvfbProcess xvfb;
  int pipe = -1, pipeWatch = -1;
  std::string number;
  int display = -1;
  int udp = -1, udpWatch = -1;
  uint8_t address[4] = {};
  uint32_t session = 0;
  DWORD next = 0;
  int tries = 0;
  bool up = false;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // A PC that goes away with a session still open leaves no display behind.
  ~Session() {
    if (pipe >= 0) close(pipe);
    if (udp >= 0) close(udp);
  }
};

struct LoginState {
  std::vector<std::unique_ptr<Session>> sessions;
};

LoginState& L() { return Pc::current().state<LoginState>(); }

std::string Setting(const char* name) {
  auto& s = Pc::current().config().settings;
  auto it = s.find(name);
  return it == s.end() ? std::string() : it->second;
}

bool Due(DWORD at) { return static_cast<int32_t>(GetTickCount() - at) >= 0; }

void Unwatch(int& watch) {
  if (watch >= 0) Pc::current().scheduler().unwatchFd(watch);
  watch = -1;
}

void Finish(Session& s, uint8_t code, const std::string& text) {
  if (s.phase == Phase::Done) return;
  s.phase = Phase::Done;
  Unwatch(s.pipeWatch);
  Unwatch(s.udpWatch);
  if (s.pipe >= 0) close(s.pipe);
  if (s.udp >= 0) close(s.udp);
  s.pipe = s.udp = -1;
  s.xvfb.stop();
  if (s.report) s.report(code, s.id, text);
}

void Fail(Session& s, const std::string& text) { Finish(s, LOGIN_FAILED, text); }

void Send(Session& s, const std::string& packet) {
  if (send(s.udp, packet.data(), packet.size(), 0) < 0 && errno != EAGAIN) {
    Fail(s, "XDMCP: cannot send to host " + s.host);
  }
}

// The display: a host Xvfb that picks its own number and listens on TCP,
// where the display manager connects.
bool StartDisplay(Session& s) {
  std::string error;
  int ready = -1;
  if (!s.xvfb.spawn(-1, {"-listen", "tcp", "-screen", "0", "1024x768x24"}, &ready, &error))
    return false;
  fcntl(ready, F_SETFL, O_NONBLOCK);
  s.pipe = ready;
  s.pipeWatch = Pc::current().scheduler().watchFd(s.pipe, POLLIN, s.wake);
  s.next = GetTickCount() + kDisplayStartMs;
  return true;
}

bool OpenPeer(Session& s) {
  std::string name = s.host;
  std::string port = Setting("xktr.xdmcp-port");
  if (size_t colon = name.rfind(':'); colon != std::string::npos) {
    port = name.substr(colon + 1);
    name.resize(colon);
  }
  if (port.empty()) port = std::to_string(kXdmcpPort);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), port.c_str(), &hints, &found) != 0 || !found) return false;
  s.udp = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const bool ok = s.udp >= 0 && connect(s.udp, found->ai_addr, found->ai_addrlen) == 0;
  freeaddrinfo(found);
  if (!ok) return false;
  // The display's address is the one this host reaches the peer from.
  sockaddr_in self{};
  socklen_t len = sizeof self;
  if (getsockname(s.udp, reinterpret_cast<sockaddr*>(&self), &len) != 0) return false;
  std::memcpy(s.address, &self.sin_addr, 4);
  s.udpWatch = Pc::current().scheduler().watchFd(s.udp, POLLIN, s.wake);
  return true;
}

void Query(Session& s) {
  s.phase = Phase::Query;
  s.tries = 1;
  s.next = GetTickCount() + kRetryMs;
  Send(s, XdmcpQuery());
}

void Request(Session& s) {
  s.phase = Phase::Request;
  s.tries = 1;
  s.next = GetTickCount() + kRetryMs;
  Send(s, XdmcpRequest(static_cast<uint16_t>(s.display), s.address, kManufacturer));
}

// The display manager takes the display over from here: the session is
// up.  Should it fail to open the display, its Failed still ends it.
void Manage(Session& s) {
  std::string cls = Setting("xktr.xdm-display-class");
  Send(s, XdmcpManage(s.session, static_cast<uint16_t>(s.display), cls.empty() ? kDefaultClass : cls));
  if (s.phase == Phase::Done) return;
  s.phase = Phase::Up;
  s.up = true;
  s.tries = 0;
  s.next = GetTickCount() + kKeepAliveMs;
  s.report(LOGIN_UP, s.id, "");
}

void ReadDisplayNumber(Session& s) {
  char buf[16];
  ssize_t n;
  while ((n = read(s.pipe, buf, sizeof buf)) > 0) s.number.append(buf, static_cast<size_t>(n));
  const size_t lf = s.number.find('\n');
  if (lf == std::string::npos) {
    if (n == 0) Fail(s, "The X display for the XDM session did not start.");
    return;
  }
  s.number.resize(lf);
  if (!s.xvfb.setDisplay(s.number)) {
    Fail(s, "The X display for the XDM session did not start.");
    return;
  }
  s.display = std::atoi(s.number.c_str());
  Unwatch(s.pipeWatch);
  close(s.pipe);
  s.pipe = -1;
  Query(s);
}

void Answer(Session& s, const XdmcpReply& r) {
  switch (r.opcode) {
    case XDMCP_WILLING:
      if (s.phase == Phase::Query) Request(s);
      break;
    case XDMCP_UNWILLING:
      if (s.phase == Phase::Query) Fail(s, "Host " + s.host + " is unwilling to manage: " + r.status);
      break;
    case XDMCP_ACCEPT:
      if (s.phase != Phase::Request) break;
      s.session = r.session;
      s.report(LOGIN_STARTING, s.id, "");
      Manage(s);
      break;
    case XDMCP_DECLINE:
      if (s.phase == Phase::Request) Fail(s, "Host " + s.host + " declined the session: " + r.status);
      break;
    case XDMCP_REFUSE:
      if (r.session == s.session && s.phase == Phase::Up) Fail(s, "Host " + s.host + " refused the session.");
      break;
    case XDMCP_FAILED:
      if (r.session == s.session && s.phase == Phase::Up)
        Fail(s, "The XDM session on host " + s.host + " failed: " + r.status);
      break;
    case XDMCP_ALIVE:
      if (r.session != s.session || s.phase != Phase::Up) break;
      if (!r.running) {
        Finish(s, LOGIN_ENDED, "");
        break;
      }
      s.tries = 0;
      break;
    default:
      break;
  }
}

void Timer(Session& s) {
  switch (s.phase) {
    case Phase::StartDisplay:
      Fail(s, "The X display for the XDM session did not start.");
      break;
    case Phase::Query:
    case Phase::Request:
      if (s.tries >= kTries) {
        Fail(s, "No XDMCP answer from host " + s.host + ".");
        break;
      }
      ++s.tries;
      s.next = GetTickCount() + kRetryMs;
      Send(s, s.phase == Phase::Query
                  ? XdmcpQuery()
                  : XdmcpRequest(static_cast<uint16_t>(s.display), s.address, kManufacturer));
      break;
    case Phase::Up:
      if (s.tries >= kMissedAlives) {
        Finish(s, LOGIN_ENDED, "");
        break;
      }
      ++s.tries;
      s.next = GetTickCount() + kKeepAliveMs;
      Send(s, XdmcpKeepAlive(static_cast<uint16_t>(s.display), s.session));
      break;
    case Phase::Done:
      break;
  }
}

void Serve(Session& s) {
  if (s.phase == Phase::Done) return;
  if (s.xvfb.exited()) {
    if (s.up) Finish(s, LOGIN_ENDED, "");
    else Fail(s, "The X display for the XDM session ended.");
    return;
  }
  if (s.phase == Phase::StartDisplay && s.pipe >= 0) ReadDisplayNumber(s);
  if (s.udp >= 0 && s.phase != Phase::Done) {
    char buf[1500];
    ssize_t n;
    while (s.phase != Phase::Done && (n = recv(s.udp, buf, sizeof buf, 0)) >= 0) {
      if (auto r = ParseXdmcpReply(std::string_view(buf, static_cast<size_t>(n)))) Answer(s, *r);
    }
    if (s.phase != Phase::Done && errno == ECONNREFUSED) Fail(s, "No XDM on host " + s.host + ".");
  }
  if (s.phase != Phase::Done && s.next && Due(s.next)) Timer(s);
}

}  // namespace

void StartLogin(const std::string& host, uint8_t id, LoginReport report, LoginWake wake) {
  auto s = std::make_unique<Session>();
  s->id = id;
  s->host = host;
  s->report = report;
  s->wake = wake;
  Session& r = *s;
  L().sessions.push_back(std::move(s));
  if (!OpenPeer(r)) return Fail(r, "Unknown XDM host " + host + ".");
  if (!StartDisplay(r)) return Fail(r, "The X display for the XDM session did not start.");
}

DWORD ServeLogins() {
  auto& sessions = L().sessions;
  for (size_t i = 0; i < sessions.size(); ++i) Serve(*sessions[i]);
  std::erase_if(sessions, [](const auto& s) { return s->phase == Phase::Done; });
  DWORD next = 0;
  for (const auto& s : sessions) {
    if (s->next && (!next || static_cast<int32_t>(s->next - next) < 0)) next = s->next;
  }
  return next;
}

void EndLogins() {
  auto& sessions = L().sessions;
  for (size_t i = 0; i < sessions.size(); ++i) Finish(*sessions[i], LOGIN_ENDED, "");
  sessions.clear();
}

std::vector<std::string> LoginDisplays() {
  std::vector<std::string> out;
  for (const auto& s : L().sessions) {
    if (s->phase == Phase::Up) out.push_back(":" + std::to_string(s->display));
  }
  return out;
}

}  // namespace pcv::xktr
