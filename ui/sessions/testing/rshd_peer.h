// Debian's in.rshd on 127.0.0.1:514, started the inetd way: a listener of
// the test's own accepts each connection, notes the client's port and
// starts one in.rshd with the connection as its standard input, output and
// error.  The daemon lets the test user in from this host without a
// password (its ~/.rhosts).  A handler of the test's own can answer in its
// place, on 514 or the rexec port 512.  Those ports are one for the whole
// machine, so a lock file keeps every user of them (tests and benchmarks of
// every working copy) one at a time.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pcv::ui::testing {

inline constexpr const char kRshUser[] = "pcvrsh";
inline constexpr const char kRshd[] = "/usr/sbin/in.rshd";

class RshdPeer {
 public:
  // What to do with an accepted connection; the default starts in.rshd.
  using Handler = std::function<void(int fd)>;

  explicit RshdPeer(Handler handler = {}, int port = 514) : handler_(std::move(handler)) {
    if (::geteuid() != 0) {
      why_ = "port 514 and the test user need root";
      return;
    }
    if (!handler_ && ::access(kRshd, X_OK) != 0) {
      why_ = "in.rshd is not installed (rsh-redone-server)";
      return;
    }
    lock_ = ::open("/tmp/pcvosta-rsh-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) {
      why_ = "no lock file for the rsh ports";
      return;
    }
    if (!handler_ && !PrepareUser()) return;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 8) != 0) {
      why_ = "127.0.0.1:" + std::to_string(port) + " is taken";
      return;
    }
    if (::pipe2(stop_, O_CLOEXEC) != 0) {
      why_ = "no pipe";
      return;
    }
    thread_ = std::thread([this] { Serve(); });
  }

  ~RshdPeer() {
    if (thread_.joinable()) {
      char c = 0;
      (void)!::write(stop_[1], &c, 1);
      thread_.join();
    }
    for (int fd : {stop_[0], stop_[1], listener_}) {
      if (fd >= 0) ::close(fd);
    }
    for (pid_t p : children_) ::waitpid(p, nullptr, 0);
    if (lock_ >= 0) ::close(lock_);
  }
  RshdPeer(const RshdPeer&) = delete;
  RshdPeer& operator=(const RshdPeer&) = delete;

  // Empty when the peer runs, else why it cannot.
  const std::string& whyNot() const { return why_; }

  // The client ports of the connections so far.
  std::vector<int> ports() {
    std::lock_guard<std::mutex> g(mutex_);
    return ports_;
  }

 private:
  // The test user, made once for the machine, and its ~/.rhosts letting
  // in the same user name (and root, which Debian's rsh client sends as
  // the local user when root runs it) from this host.
  bool PrepareUser() {
    if (!::getpwnam(kRshUser)) {
      std::string cmd = std::string("useradd --system --no-create-home --home-dir "
                                    "/var/tmp/pcvosta-rsh --shell /bin/sh ") +
                        kRshUser + " >/dev/null 2>&1";
      if (std::system(cmd.c_str()) != 0 || !::getpwnam(kRshUser)) {
        why_ = "cannot make the test user";
        return false;
      }
    }
    const passwd* pw = ::getpwnam(kRshUser);
    const std::string home = pw->pw_dir;
    ::mkdir(home.c_str(), 0755);
    const std::string rhosts = home + "/.rhosts";
    {
      std::ofstream f(rhosts, std::ios::trunc);
      f << "localhost " << kRshUser << "\n127.0.0.1 " << kRshUser << "\nlocalhost root\n";
    }
    if (::chown(home.c_str(), pw->pw_uid, pw->pw_gid) != 0 ||
        ::chown(rhosts.c_str(), pw->pw_uid, pw->pw_gid) != 0 || ::chmod(rhosts.c_str(), 0600) != 0) {
      why_ = "cannot set up the test user's home";
      return false;
    }
    return true;
  }

  void Serve() {
    for (;;) {
      pollfd p[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[1].revents) return;
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        std::lock_guard<std::mutex> g(mutex_);
        ports_.push_back(ntohs(peer.sin_port));
      }
      if (handler_) {
        handler_(fd);
        ::close(fd);
        continue;
      }
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      for (int target = 0; target < 3; ++target) posix_spawn_file_actions_adddup2(&actions, fd, target);
      char* argv[] = {const_cast<char*>(kRshd), nullptr};
      pid_t pid = -1;
      if (posix_spawn(&pid, kRshd, &actions, nullptr, argv, environ) == 0) children_.push_back(pid);
      posix_spawn_file_actions_destroy(&actions);
      ::close(fd);
      // Reaps the daemons that are done.
      std::erase_if(children_, [](pid_t c) { return ::waitpid(c, nullptr, WNOHANG) == c; });
    }
  }

  Handler handler_;
  std::string why_;
  int lock_ = -1;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> ports_;
  std::vector<pid_t> children_;
};

}  // namespace pcv::ui::testing
