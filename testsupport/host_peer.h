// Real peers on the host's loopback for network tests: a free port, and
// Debian's own programs (socat...) started as child processes and ended by
// their process id.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pcv::testing {

// 127.0.0.1 and a port, as the host's socket calls take them.
inline sockaddr_in LoopbackV4(int port = 0) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The port a host socket is bound to.
inline int BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A loopback port nobody listens on now.
inline int FreePort(int type = SOCK_STREAM) {
  int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a = LoopbackV4();
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const int port = BoundPort(fd);
  ::close(fd);
  return port;
}

// A host socket listening on 127.0.0.1 at `port`, or at a free port when 0:
// its descriptor (-1 when it could not listen) and the port.
struct HostListener {
  int fd = -1;
  int port = 0;
};
inline HostListener ListenOnLoopback(int backlog, int port = 0) {
  HostListener l;
  l.fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = LoopbackV4(port);
  if (::bind(l.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l.fd, backlog) != 0) {
    ::close(l.fd);
    l.fd = -1;
    return l;
  }
  l.port = BoundPort(l.fd);
  return l;
}

// A host client's connection to 127.0.0.1:port, tried every 10 ms until the
// PC listens there (at most `tries` times): the descriptor, or -1.
inline int ConnectWhenListening(int port, int tries = 500) {
  const sockaddr_in a = LoopbackV4(port);
  for (int i = 0; i < tries; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    ::usleep(10000);
  }
  return -1;
}

inline bool TcpAnswers(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = LoopbackV4(port);
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A child process of the test, ended (SIGTERM, then reaped) with the object.
class HostProcess {
 public:
  explicit HostProcess(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~HostProcess() { stop(); }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;
  bool started() const { return pid_ > 0; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // Whether the process has ended (without waiting); its status is kept.
  bool finished() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  int status() const { return status_; }
  // Waits for the process to end by itself; its exit status, or -1.
  int wait() {
    if (pid_ <= 0) return status_;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Whether a socket listens on TCP `port` of every address now (one look
// at the host's table, no wait, no connection made).
inline bool Listening(int port) {
  char want[40];
  std::snprintf(want, sizeof want, ":%04X 00000000:0000 0A", port);
  std::ifstream f("/proc/net/tcp");
  std::string line;
  while (std::getline(f, line))
    if (line.find(want) != std::string::npos) return true;
  return false;
}

// Until a host process listens on the loopback port (TCP) or has bound it
// (UDP), without connecting to it: a probe could be a one-shot listener's
// only connection.  False after two seconds.
inline bool WaitForBound(int port, int type = SOCK_STREAM) {
  char want[40];
  std::snprintf(want, sizeof want, "0100007F:%04X 00000000:0000 %s", port,
                type == SOCK_STREAM ? "0A" : "07");
  for (int i = 0; i < 200; ++i) {
    std::ifstream f(type == SOCK_STREAM ? "/proc/net/tcp" : "/proc/net/udp");
    std::string line;
    while (std::getline(f, line)) {
      if (line.find(want) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// socat echoing on a loopback TCP port; ready once it answers.
inline bool WaitForTcp(int port) {
  for (int i = 0; i < 200; ++i) {
    if (TcpAnswers(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace pcv::testing
