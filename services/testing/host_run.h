// Host programs run from a PC task while the PC goes on, and whether a
// host port is bound: for the tests and benchmarks of the network services.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/winsock/winsock_state.h"

extern char** environ;

namespace pcv::services::testing {

struct HostResult {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs `argv` on the host to its end, from a PC task: the task waits on the
// program's output while the PC's other tasks run.
inline HostResult RunOnHost(const std::vector<std::string>& argv, const std::string& input = "") {
  HostResult r;
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(in[0]);
  if (started && !input.empty()) (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  for (;;) {
    char buf[4096];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n > 0) {
      r.output.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0 || errno != EAGAIN) break;
    winsock::WaitForDescriptor(out[0], POLLIN, -1);
  }
  ::close(out[0]);
  if (started) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

// Whether a host socket of `type` is bound to `port` on any address.
inline bool HostPortBound(int port, int type) {
  char want[24];
  std::snprintf(want, sizeof want, ":%04X ", port);
  std::ifstream f(type == SOCK_STREAM ? "/proc/net/tcp" : "/proc/net/udp");
  std::string line;
  while (std::getline(f, line)) {
    const size_t at = line.find(want);
    // The local address is the second field; the remote one follows it.
    if (at != std::string::npos && at < 30) return true;
  }
  return false;
}

}  // namespace pcv::services::testing
