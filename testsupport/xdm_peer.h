// Debian's xdm of a test's own: XDMCP on 127.0.0.1 at a free UDP port,
// every display host accepted, no displays of its own, its files in a
// temporary folder.  port() is 0 when it did not start.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace pcv::testing {

class XdmPeer {
 public:
  XdmPeer() {
    if (access("/usr/bin/xdm", X_OK) != 0) return;
    char dir[] = "/tmp/pcv-xdm-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    const int port = FreeUdpPort();
    if (port <= 0) return;
    std::ofstream(dir_ + "/Xaccess") << "LISTEN 127.0.0.1\n*\n";
    std::ofstream(dir_ + "/Xservers");
    std::ofstream(dir_ + "/xdm-config")
        << "DisplayManager.requestPort: " << port << "\n"
        << "DisplayManager.accessFile: " << dir_ << "/Xaccess\n"
        << "DisplayManager.servers: " << dir_ << "/Xservers\n"
        << "DisplayManager.authDir: " << dir_ << "\n"
        << "DisplayManager.pidFile: " << dir_ << "/xdm.pid\n"
        << "DisplayManager.errorLogFile: " << dir_ << "/xdm.log\n"
        << "DisplayManager.keyFile: " << dir_ << "/xdm-keys\n"
        << "DisplayManager*resources: /etc/X11/xdm/Xresources\n"
        << "DisplayManager*authorize: false\n"
        << "DisplayManager*setup: /bin/true\n"
        << "DisplayManager*startup: /bin/true\n"
        << "DisplayManager*reset: /bin/true\n";
    pid_ = fork();
    if (pid_ == 0) {
      const std::string config = dir_ + "/xdm-config";
      execl("/usr/bin/xdm", "xdm", "-nodaemon", "-config", config.c_str(), nullptr);
      _exit(127);
    }
    // Ready once its request port is bound.
    for (int i = 0; i < 100 && pid_ > 0; ++i) {
      if (!PortFree(port)) {
        port_ = port;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~XdmPeer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  XdmPeer(const XdmPeer&) = delete;
  XdmPeer& operator=(const XdmPeer&) = delete;

  int port() const { return port_; }
  std::string log() const {
    std::ifstream in(dir_ + "/xdm.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  static bool PortFree(int port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return free;
  }
  static int FreeUdpPort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    close(s);
    return port;
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string dir_;
};

}  // namespace pcv::testing
