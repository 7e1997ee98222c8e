#include "platform/pc/pc_session.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos/program.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/user/user.h"

namespace pcv {

using namespace win16;

namespace {

const char* LoadError(UINT code) {
  switch (code) {
    case 0:
      return "out of memory";
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 8:
      return "not enough memory";
    case 11:
      return "not a valid program file";
    default:
      return "cannot be loaded";
  }
}

// Splits a WIN.INI load=/run= value into program names.
std::vector<std::string> Programs(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line + " ") {
    if (c == ' ' || c == ',' || c == '\t') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

// Ctrl+C and SIGTERM end the Windows session the way ExitWindows does:
// every program hears WM_QUERYENDSESSION and WM_ENDSESSION, and the PC
// stops (writing its screenshot).  The handler only writes to a pipe that
// the PC's poll watches.
int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(gSignalPipe[1], &byte, 1);
}

class SignalEnding {
 public:
  explicit SignalEnding(Pc& pc) : pc_(pc) {
    if (pipe(gSignalPipe) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
    watch_ = pc.scheduler().watchFd(gSignalPipe[0], POLLIN, [this](short) {
      char buf[16];
      [[maybe_unused]] ssize_t n = read(gSignalPipe[0], buf, sizeof buf);
      if (ending_) return;
      ending_ = true;
      std::fprintf(stderr, "pcvosta: ending the Windows session\n");
      kernel::SpawnTask("ENDING", [] {
        ExitWindows(0, 0);
        return 0;
      });
    });
    installed_ = true;
  }
  ~SignalEnding() {
    if (!installed_) return;
    pc_.scheduler().unwatchFd(watch_);
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    close(gSignalPipe[0]);
    close(gSignalPipe[1]);
    gSignalPipe[0] = gSignalPipe[1] = -1;
  }

 private:
  Pc& pc_;
  int watch_ = -1;
  struct sigaction oldInt_ {
  }, oldTerm_{};
  bool installed_ = false;
  bool ending_ = false;
};

}  // namespace

int RunDosInPc(const PcConfig& config, const std::string& commandLine) {
  Pc pc(config);
  // DOS output is printed as it comes; other reports go to standard error.
  dos::DosRunResult r = dos::RunDosProgram(commandLine);
  std::fwrite(r.output.data(), 1, r.output.size(), stdout);
  if (!r.ran) {
    std::fprintf(stderr, "pcvosta: %s\n", r.error.c_str());
    return 2;
  }
  std::printf("%sexit code %d%s\n", r.output.empty() || r.output.back() == '\n' ? "" : "\n",
              r.exitCode, r.resident ? " (stays resident)" : "");
  return r.exitCode;
}

int BootPc(const PcConfig& config, const std::vector<std::string>& commands, bool boot) {
  Pc pc(config);
  pc.setReportSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
  if (boot) dos::RunBootPhase();
  SignalEnding signals(pc);
  int result = 0;
  bool failed = false;
  pc.scheduler().onTaskExit([&](Task& t) {
    if (t.exitCode != 0 && result == 0) result = t.exitCode & 0xFF ? t.exitCode & 0xFF : 1;
  });
  kernel::SpawnTask("PCVOSTA", [&]() {
    std::vector<std::string> cmds = commands;
    if (boot) {
      char buf[512];
      for (const char* key : {"load", "run"}) {
        GetProfileString("windows", key, "", buf, sizeof buf);
        for (auto& p : Programs(buf)) cmds.push_back(p);
      }
    }
    for (auto& cmd : cmds) {
      UINT r = WinExec(cmd.c_str(), 1);
      if (r < 32) {
        std::fprintf(stderr, "pcvosta: cannot start %s: %s (%u)\n", cmd.c_str(), LoadError(r), r);
        failed = true;
      }
    }
    return 0;
  });
  pc.run();
  if (failed && result == 0) return 2;
  return result;
}

}  // namespace pcv
