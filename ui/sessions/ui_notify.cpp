// "uinotify": the local listener the X server's login and terminal clients
// report to, one message per connection.  Nothing here waits for a peer: a
// connection whose message has not come yet is watched by the main loop,
// and one that stays silent is closed.
#include <cstring>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "socket/client/sockclient.h"
#include "socket/vostsock.h"
#include "ui/sessions/session_start.h"
#include "ui/vsui/program.h"

namespace pcv::ui {
namespace {

namespace sc = pcv::sockclient;
using namespace win16;

constexpr int kMessageMax = 2048;
// Accepted connections still waiting for their message, at most, and how
// long one may stay silent.
constexpr size_t kSilentMax = 4;
constexpr DWORD kSilentMs = 2000;

struct Waiting {
  int socket;
  DWORD since;
};

struct NotifyState {
  int listener = -1;
  std::vector<Waiting> waiting;
};

NotifyState& N() { return InstanceData<NotifyState>(); }

void Forget(int s) {
  vsui::UnwatchSocket(s);
  sc::close(s);
  std::erase_if(N().waiting, [s](const Waiting& w) { return w.socket == s; });
}

// Closes the connections that stayed silent too long, and the oldest when
// too many wait.
void DropSilent() {
  NotifyState& n = N();
  const DWORD now = GetTickCount();
  std::vector<int> old;
  for (const Waiting& w : n.waiting) {
    if (now - w.since >= kSilentMs) old.push_back(w.socket);
  }
  for (int s : old) Forget(s);
  while (n.waiting.size() >= kSilentMax) Forget(n.waiting.front().socket);
}

// One read: false when the message has not come yet.
bool ReadMessage(int s) {
  uint8_t buf[kMessageMax];
  const int got = sc::read(s, reinterpret_cast<char*>(buf), kMessageMax);
  if (got < 0 && sc::sockerrno() == vostsock::WSAEWOULDBLOCK) return false;
  if (got > 0) HandleUiNotification(buf, got);
  return true;
}

void WaitingReadable(int s) {
  if (ReadMessage(s)) Forget(s);
  DropSilent();
}

void ListenerReadable(int) { HandleUiNotify(); }

}  // namespace

int ListenUiNotify() {
  NotifyState& n = N();
  if (n.listener >= 0) return 1;
  const int s = sc::socket(vostsock::VKAF_LOCAL, vostsock::VKSOCK_STREAM, 1);
  if (s < 0) return 0;
  vostsock::SOCKADDR_LOCAL a{};
  a.family = vostsock::VKAF_LOCAL;
  std::strncpy(a.name, kUiNotifyName, sizeof a.name - 1);
  DWORD on = 1;
  if (sc::bind(s, &a, sizeof a) != 0 || sc::listen(s, 5) != 0 ||
      sc::ioctl(s, static_cast<long>(vostsock::VKFIONBIO), &on) != 0) {
    sc::close(s);
    return 0;
  }
  n.listener = s;
  vsui::WatchSocket(s, ListenerReadable);
  return 1;
}

void CloseUiNotify() {
  NotifyState& n = N();
  while (!n.waiting.empty()) Forget(n.waiting.front().socket);
  if (n.listener < 0) return;
  vsui::UnwatchSocket(n.listener);
  sc::close(n.listener);
  n.listener = -1;
}

void HandleUiNotify() {
  NotifyState& n = N();
  if (n.listener < 0) return;
  DropSilent();
  const int s = sc::accept(n.listener, nullptr, nullptr);
  if (s < 0) return;
  DWORD on = 1;
  if (sc::ioctl(s, static_cast<long>(vostsock::VKFIONBIO), &on) != 0) {
    sc::close(s);
    return;
  }
  if (ReadMessage(s)) {
    sc::close(s);
    return;
  }
  N().waiting.push_back({s, GetTickCount()});
  vsui::WatchSocket(s, WaitingReadable);
}

}  // namespace pcv::ui
