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

bool XvfbProcess::spawn(int number, const std::vector<std::string>& options, int* ready,
                        std::string* error) {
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
    argv.push_back("-displayfd");
    argv.push_back("3");
    for (const std::string& o : options) argv.push_back(o.c_str());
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
  *ready = fds[0];
  return true;
}

bool XvfbProcess::setDisplay(const std::string& number) {
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  display_ = ":" + number;
  return true;
}

bool XvfbProcess::exited() {
  if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
  pid_ = -1;
  display_.clear();
  return true;
}

bool XvfbProcess::start(int number, const std::string& screen, std::string* error) {
  int ready = -1;
  if (!spawn(number, {"-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, &ready, error))
    return false;
  // Xvfb writes its display number once it takes connections.
  std::string got;
  char c;
  pollfd p{ready, POLLIN, 0};
  while (true) {
    int r = ::poll(&p, 1, kStartMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ssize_t n = ::read(ready, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || c == '\n') break;
    got += c;
  }
  ::close(ready);
  if (!setDisplay(got)) {
    stop();
    *error = number >= 0 ? "Xvfb did not start on display :" + std::to_string(number)
                         : "Xvfb did not start";
    return false;
  }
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
