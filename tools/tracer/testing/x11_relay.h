// Real X11 traffic for tests and the benchmark: an Xvfb on a Unix socket, a
// loopback TCP relay that hands every byte to a callback, the x11-utils
// clients run through it, and a pcap of the same bytes for an independent
// decoder.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace pcv::tracer::testing {

// The path of a program on PATH, or "".
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find(':', i);
    if (j == std::string::npos) j = p.size();
    std::filesystem::path cand = std::filesystem::path(p.substr(i, j - i)) / name;
    if (::access(cand.c_str(), X_OK) == 0) return cand.string();
    i = j + 1;
  }
  return "";
}

// Starts a program with extra environment entries; stdin and stderr go to
// /dev/null.  The child gets SIGTERM when this process dies, so that a test
// that aborts leaves no server behind.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   int stdoutFd = -1) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStore(extraEnv);
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) envStore.emplace_back(*e);
  }
  std::vector<char*> env;
  for (auto& e : envStore) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  int devnull = ::open("/dev/null", O_RDWR);
  ::dup2(devnull, 0);
  ::dup2(stdoutFd >= 0 ? stdoutFd : devnull, 1);
  ::dup2(devnull, 2);
  ::execve(argv[0].c_str(), args.data(), env.data());
  ::_exit(127);
}

// An Xvfb on a free display, listening on its Unix socket only.
class Xvfb {
 public:
  // Takes the first free display from 70 up, clear of the low numbers
  // that desktops and other tests use.
  bool Start() {
    std::string exe = FindProgram("Xvfb");
    if (exe.empty()) return false;
    for (int d = 70; d < 100; ++d) {
      if (std::filesystem::exists(std::string("/tmp/.X").append(std::to_string(d)) + "-lock") ||
          std::filesystem::exists(std::string("/tmp/.X11-unix/X").append(std::to_string(d))))
        continue;
      if (StartOn(exe, d)) return true;
    }
    return false;
  }

  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string SocketPath() const {
    return std::string("/tmp/.X11-unix/X").append(std::to_string(display_));
  }
  int Display() const { return display_; }

 private:
  bool StartOn(const std::string& exe, int display) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_ = Spawn({exe, std::string(":").append(std::to_string(display)), "-displayfd",
                  std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", "640x480x24"},
                 {});
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return false;
    }
    // Xvfb writes its display number once it accepts connections; a server
    // that cannot take the display exits and closes the pipe.
    std::string num;
    pollfd p{fds[0], POLLIN, 0};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && ::poll(&p, 1, 200) >= 0) {
      char buf[16];
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      num.append(buf, static_cast<size_t>(n));
      if (num.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    if (num.empty()) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return false;
    }
    display_ = std::atoi(num.c_str());
    return true;
  }

  pid_t pid_ = -1;
  int display_ = -1;
};

struct Chunk {
  bool fromClient;
  std::vector<uint8_t> bytes;
};

// Listens on 127.0.0.1:6000+M for one X client at a time and relays it to
// the Xvfb's socket; every slice read goes to `onChunk` before it is passed on.
class Relay {
 public:
  bool Listen() {
    for (int m = 40; m < 64 && listenFd_ < 0; ++m) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      int one = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(6000 + m));
      if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0) {
        listenFd_ = fd;
        display_ = m;
      } else {
        ::close(fd);
      }
    }
    return listenFd_ >= 0;
  }
  ~Relay() {
    if (listenFd_ >= 0) ::close(listenFd_);
  }
  int Display() const { return display_; }
  uint16_t Port() const { return static_cast<uint16_t>(6000 + display_); }

  // Runs one client program through the relay; false when it did not connect
  // or did not finish within the time limit.
  // With maxBytes set, the client is stopped once that many bytes went by.
  bool RunClient(const std::vector<std::string>& argv, const std::string& serverSocket,
                 const std::function<void(const Chunk&)>& onChunk, int seconds = 30,
                 size_t maxBytes = SIZE_MAX) {
    size_t relayed = 0;
    pid_t pid = Spawn(argv, {std::string("DISPLAY=127.0.0.1:").append(std::to_string(display_))});
    if (pid < 0) return false;
    int client = -1, server = -1;
    bool exited = false, ok = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (true) {
      if (!exited) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) exited = true;
      }
      if (exited && client < 0) break;
      if (relayed >= maxBytes) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ok = false;
        break;
      }
      pollfd p[3] = {
          {listenFd_, POLLIN, 0},
          {client,    POLLIN, 0},
          {server,    POLLIN, 0}
      };
      if (::poll(p, 3, 50) <= 0) continue;
      if ((p[0].revents & POLLIN) && client < 0) {
        client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un u{};
        u.sun_family = AF_UNIX;
        std::snprintf(u.sun_path, sizeof u.sun_path, "%s", serverSocket.c_str());
        if (::connect(server, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) ok = false;
        continue;
      }
      for (int i = 1; i <= 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        uint8_t buf[4096];
        ssize_t n = ::read(p[i].fd, buf, sizeof buf);
        if (n <= 0) {
          // Either side closing ends the pair.
          ::close(client);
          ::close(server);
          client = server = -1;
          break;
        }
        Chunk c{i == 1, std::vector<uint8_t>(buf, buf + n)};
        relayed += c.bytes.size();
        onChunk(c);
        int to = i == 1 ? server : client;
        for (ssize_t done = 0; done < n;) {
          ssize_t w = ::write(to, buf + done, static_cast<size_t>(n - done));
          if (w <= 0) break;
          done += w;
        }
      }
    }
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
    if (!exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    return ok && relayed > 0;
  }

 private:
  int listenFd_ = -1;
  int display_ = -1;
};

// A pcap (Ethernet, IPv4, TCP) of one connection's slices, with its handshake.
// With `append` the connection is added to the end of an existing capture
// (give each its own client port), so one file can hold several.
class PcapWriter {
 public:
  PcapWriter(const std::string& path, uint16_t serverPort, uint16_t clientPort = 45000,
             bool append = false)
      : out_(path, append ? std::ios::binary | std::ios::app : std::ios::binary),
        port_(serverPort),
        clientPort_(clientPort) {
    uint32_t hdr[6] = {0xa1b2c3d4, 0x00040002, 0, 0, 262144, 1};
    if (!append) out_.write(reinterpret_cast<const char*>(hdr), sizeof hdr);
    Segment(true, 0x02, {});   // SYN
    Segment(false, 0x12, {});  // SYN ACK
    Segment(true, 0x10, {});   // ACK
  }
  void Data(bool fromClient, const std::vector<uint8_t>& bytes) {
    Segment(fromClient, 0x18, bytes);
  }

 private:
  void Segment(bool fromClient, uint8_t flags, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f(14 + 20 + 20 + payload.size(), 0);
    f[12] = 0x08;  // IPv4
    uint8_t* ip = f.data() + 14;
    uint16_t total = static_cast<uint16_t>(20 + 20 + payload.size());
    ip[0] = 0x45;
    ip[2] = total >> 8;
    ip[3] = total & 0xFF;
    ip[8] = 64;
    ip[9] = 6;
    ip[12] = 127, ip[15] = 1, ip[16] = 127, ip[19] = 1;
    uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) sum += (ip[i] << 8) | ip[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    ip[10] = static_cast<uint8_t>(~sum >> 8);
    ip[11] = static_cast<uint8_t>(~sum);
    uint8_t* tcp = ip + 20;
    uint16_t sport = fromClient ? clientPort_ : port_, dport = fromClient ? port_ : clientPort_;
    uint32_t& seq = fromClient ? clientSeq_ : serverSeq_;
    uint32_t ack = fromClient ? serverSeq_ : clientSeq_;
    auto put32 = [](uint8_t* p, uint32_t v) {
      p[0] = v >> 24, p[1] = v >> 16, p[2] = v >> 8, p[3] = static_cast<uint8_t>(v);
    };
    tcp[0] = sport >> 8, tcp[1] = sport & 0xFF, tcp[2] = dport >> 8, tcp[3] = dport & 0xFF;
    put32(tcp + 4, seq);
    put32(tcp + 8, (flags & 0x10) ? ack : 0);
    tcp[12] = 0x50;
    tcp[13] = flags;
    tcp[14] = 0xFF, tcp[15] = 0xFF;
    if (!payload.empty()) std::memcpy(tcp + 20, payload.data(), payload.size());
    seq += static_cast<uint32_t>(payload.size()) + ((flags & 0x02) ? 1 : 0);
    uint32_t rec[4] = {++time_, 0, static_cast<uint32_t>(f.size()),
                       static_cast<uint32_t>(f.size())};
    out_.write(reinterpret_cast<const char*>(rec), sizeof rec);
    out_.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
  }
  std::ofstream out_;
  uint16_t port_, clientPort_;
  uint32_t clientSeq_ = 1000, serverSeq_ = 5000, time_ = 1000000;
};

}  // namespace pcv::tracer::testing
