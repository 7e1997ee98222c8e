// A host Xvfb run as a child process: the X server's drawing engine.  It
// listens on its local socket only; the display number is a free one that
// Xvfb picks itself (-displayfd), or the one the caller names.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pcv::xktr {

class XvfbProcess {
 public:
  XvfbProcess() = default;
  ~XvfbProcess() { stop(); }
  XvfbProcess(const XvfbProcess&) = delete;
  XvfbProcess& operator=(const XvfbProcess&) = delete;

  // Starts Xvfb with one screen ("640x480x24") on display `number`, or on
  // a free one when `number` is negative, and waits until it takes
  // connections.  False, with the reason, when it did not come up.
  bool start(int number, const std::string& screen, std::string* error);
  // Starts Xvfb on display `number` (a free one when negative) with
  // `options` after it and returns at once: `*ready` is a pipe's read end
  // (the caller's to close) where Xvfb writes its display number, a line,
  // once it takes connections.  Give that number to `setDisplay`.
  bool spawn(int number, const std::vector<std::string>& options, int* ready, std::string* error);
  // The display number Xvfb wrote; false when it is not one.
  bool setDisplay(const std::string& number);
  // Whether it has ended by itself (then it is reaped and not running).
  bool exited();
  // Ends it (SIGTERM, then reaped).
  void stop();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // ":N"; empty while not running.
  const std::string& display() const { return display_; }
  // Its local socket's path.
  std::string socketPath() const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace pcv::xktr
