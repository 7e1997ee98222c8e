#include "xserver/engine/xvfb_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace pcv::xktr {

namespace {

// How long Xvfb may take to come up.
constexpr int kStartMs = 20000;

}  // namespace

bool XvfbProcess::start(int number, const std::string& screen, std::string* error) {
  stop();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *error = "no pipe for Xvfb";
    return false;
  }
  const std::string numberArg = ":" + std::to_string(number);
  pid_ = ::fork();
  if (pid_ == 0) {
    // The child keeps only its standard descriptors and the pipe (as 3):
    // none of the PC's sockets or files stay open in Xvfb.  It ends with
    // the PC, however the PC ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(fds[1], 3);
    ::closefrom(4);
    std::vector<const char*> argv = {"Xvfb"};
    if (number >= 0) argv.push_back(numberArg.c_str());
    for (const char* a : {"-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                          "-noreset"})
      argv.push_back(a);
    argv.push_back(nullptr);
    ::execvp("Xvfb", const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid_ < 0) {
    ::close(fds[0]);
    *error = "cannot start Xvfb";
    return false;
  }
  // Xvfb writes its display number once it takes connections.
  std::string got;
  char c;
  pollfd p{fds[0], POLLIN, 0};
  while (true) {
    int r = ::poll(&p, 1, kStartMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = ::read(fds[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || c == '\n') break;
    got += c;
  }
  ::close(fds[0]);
  if (got.empty() || got.find_first_not_of("0123456789") != std::string::npos) {
    stop();
    *error = number >= 0 ? "Xvfb did not start on display " + numberArg : "Xvfb did not start";
    return false;
  }
  display_ = ":" + got;
  return true;
}

void XvfbProcess::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  display_.clear();
}

std::string XvfbProcess::socketPath() const {
  return display_.empty() ? std::string() : "/tmp/.X11-unix/X" + display_.substr(1);
}

}  // namespace pcv::xktr
