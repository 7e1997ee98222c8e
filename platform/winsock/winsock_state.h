// The data of WINSOCK.DLL (one copy for all tasks, gone with its last
// FreeLibrary) and each task's registration.
#pragma once

#include <poll.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/types.h"
#include "platform/winsock/winsock.h"

namespace pcv::winsock {

constexpr int kMaxSockets = 256;

// What the PC's settings choose (see winsock.h).
struct Settings {
  std::string description = "Host Sockets 1.1";
  WORD highVersion = 0x0101;  // 0: every start-up refused
  bool duplicateAddress = false;
  std::string netDir;         // networking directory of hostname.e0
};
Settings ReadSettings(bool productStack);

struct Sock {
  int fd = -1;
  int type = WS_SOCK_STREAM;
  HTASK task = 0;
  bool nonBlocking = false;
  bool listening = false;
  bool connecting = false;
  int connectError = 0;
  bool shutSend = false;
  // WSAAsyncSelect: where notifications go, and which may go now.
  HWND window = 0;
  UINT message = 0;
  LONG events = 0;
  bool readArmed = false;   // FD_READ / FD_ACCEPT
  bool writeArmed = false;  // FD_WRITE
  bool closePosted = false;
  // NEWT's form of the notification: wParam 0, lParam the handle and the
  // event (see platform/newt/nmpcip.h).
  bool handleInLParam = false;
  int watch = -1;
  short watched = 0;
};

// A WSAAsync look-up in flight.
struct Lookup {
  HTASK task = 0;
  HWND window = 0;
  UINT message = 0;
  char* buffer = nullptr;
  INT length = 0;
};

// Completions of helper threads go through this; it outlives the DLL's
// data, so a thread that ends after the DLL was freed finds it closed.
struct Mailbox {
  std::mutex mutex;
  bool open = true;
};

struct WsState {
  WsState();
  ~WsState();
  WsState(const WsState&) = delete;
  WsState& operator=(const WsState&) = delete;

  Settings settings;
  std::vector<Sock> sockets;  // index = handle; 0 is never used
  bool blocking = false;
  bool cancelBlocking = false;
  FARPROC blockingHook = nullptr;
  std::map<HANDLE, Lookup> lookups;
  HANDLE nextLookup = 1;
  std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
  // The static record of gethostbyname and gethostbyaddr.
  char hostName[256] = {};
  char* hostAliases[36] = {};
  char aliasText[512] = {};
  DWORD hostAddress[8] = {};
  char* hostAddrList[9] = {};
  HOSTENT host{};

  SOCKET add(int fd, int type);
  Sock* find(SOCKET s);
  void remove(SOCKET s);
  // Watches the descriptor for what may be announced now.
  void rearm(Sock& k);
  void postConnect(Sock& k, int hostError);
  void releaseTask(HTASK task);

 private:
  void onReady(SOCKET s, short revents);
  void post(Sock& k, SOCKET s, LONG event, INT error);
};

WsState& S();
WsState* StateIfLoaded();

struct TaskRegistration {
  int startups = 0;
  INT lastError = 0;
};

// The Windows Sockets number of a host errno.
INT WsaErrorOf(int hostErrno);
// Sleeps the running task until the descriptor is ready (or `timeoutMs`
// passes, -1 none) while the other tasks run.
void WaitForDescriptor(int fd, short events, long timeoutMs);
void WaitForDescriptors(const std::vector<pollfd>& fds, long timeoutMs);

}  // namespace pcv::winsock
