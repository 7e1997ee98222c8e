// The DOS phase of the boot: CONFIG.SYS, AUTOEXEC.BAT and WINSTART.BAT.
#include <cctype>
#include <fstream>

#include "platform/dos/drives.h"
#include "platform/dos/environment.h"
#include "platform/dos/int2f.h"
#include "platform/dos/process_private.h"
#include "platform/dos/program.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

namespace {

constexpr int kMaxCallDepth = 8;
// Batch files one boot runs in all: batch files that call each other more
// than once each would otherwise multiply their runs at every level.
constexpr int kMaxBatchRuns = 100;

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> ReadLines(const std::string& dosPath) {
  std::vector<std::string> lines;
  std::string full = FullPath(dosPath);
  if (full.empty()) return lines;
  auto host = HostPathOf(full);
  if (!host) return lines;
  std::ifstream in(*host, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // A Ctrl-Z ends a text file, as DOS editors leave it.
    size_t z = line.find('\x1A');
    if (z != std::string::npos) {
      line.resize(z);
      lines.push_back(line);
      break;
    }
    lines.push_back(line);
  }
  return lines;
}

// %NAME% becomes the variable's value (nothing when unset); %% is one %.
std::string Expand(const std::string& line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out.push_back(line[i]);
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    size_t end = line.find('%', i + 1);
    if (end == std::string::npos) {
      out.append(line, i, std::string::npos);
      break;
    }
    if (auto v = GetEnv(line.substr(i + 1, end - i - 1))) out += *v;
    i = end;
  }
  return out;
}

// The first word and the rest (with its leading separator dropped).
std::pair<std::string, std::string> SplitWord(const std::string& line) {
  size_t e = line.find_first_of(" \t=");
  if (e == std::string::npos) return {Upper(line), ""};
  return {Upper(line.substr(0, e)), Trim(line.substr(e + 1))};
}

void SetVariable(const std::string& assignment) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos) return;
  std::string name = Upper(Trim(assignment.substr(0, eq)));
  std::string value = assignment.substr(eq + 1);
  if (name.empty()) return;
  // SET takes the line as it stands; SET NAME= removes the variable.
  auto& vars = MasterEnvironment().vars;
  if (value.empty()) {
    vars.erase(name);
    TaskEnvironment().vars.erase(name);
  } else {
    vars[name] = value;
    TaskEnvironment().vars[name] = value;
  }
}

void RunBatch(const std::string& path, int depth, BootPhaseResult& result);

// One batch line; false ends the batch (WIN: Windows starts here).
bool RunBatchLine(std::string line, int depth, BootPhaseResult& result) {
  line = Trim(line);
  if (!line.empty() && line[0] == '@') line = Trim(line.substr(1));
  if (line.empty() || line[0] == ':') return true;
  line = Expand(line);
  auto [word, rest] = SplitWord(line);
  if (word == "REM") return true;
  if (word == "ECHO" || word == "ECHO." ) {
    std::string u = Upper(rest);
    if (word == "ECHO" && (u == "OFF" || u == "ON" || rest.empty())) return true;
    ConsoleWrite(rest + "\r\n");
    return true;
  }
  if (word == "SET") {
    SetVariable(rest);
    return true;
  }
  if (word == "PATH") {
    SetVariable("PATH=" + rest);
    return true;
  }
  if (word == "CD" || word == "CHDIR") {
    if (!SetCurrentDirectory(rest)) ConsoleWrite("Invalid directory\r\n");
    return true;
  }
  if (word.size() == 2 && word[1] == ':' && rest.empty()) {
    if (!SetCurrentDrive(word[0] - 'A')) ConsoleWrite("Invalid drive specification\r\n");
    return true;
  }
  if (word == "WIN") return false;
  if (word == "CALL") {
    if (depth < kMaxCallDepth) RunBatch(rest, depth + 1, result);
    return true;
  }
  if (word == "LH" || word == "LOADHIGH") line = rest;
  // Commands of the shell that have nothing to do here.
  static const char* const kIgnored[] = {"CLS", "PROMPT", "PAUSE", "GOTO", "IF", "SHIFT", "FOR",
                                         "VER", "BREAK", "VERIFY"};
  for (const char* w : kIgnored) {
    if (word == w) return true;
  }
  std::string name = SplitWord(line).first;
  if (name.size() > 4 && name.substr(name.size() - 4) == ".BAT") {
    if (depth < kMaxCallDepth) RunBatch(name, depth + 1, result);
    return false;  // a batch started without CALL does not come back
  }
  DosRunResult run = RunDosProgram(line);
  if (!run.ran) {
    // DOS tries a batch file of that name after .COM and .EXE.
    std::string batch = FullPath(name + ".BAT");
    if (!batch.empty() && HostPathOf(batch)) {
      if (depth < kMaxCallDepth) RunBatch(batch, depth + 1, result);
      return false;
    }
    ConsoleWrite(run.error + "\r\n");
  }
  result.programs.push_back(run);
  return true;
}

void RunBatch(const std::string& path, int depth, BootPhaseResult& result) {
  // Past the limit a batch file is passed over, as one nested too deeply is.
  if (result.batchRuns >= kMaxBatchRuns) return;
  ++result.batchRuns;
  for (auto& line : ReadLines(path)) {
    if (!RunBatchLine(line, depth, result)) break;
  }
}

void RunConfigSys(BootPhaseResult& result) {
  for (auto& raw : ReadLines("C:\\CONFIG.SYS")) {
    std::string line = Trim(raw);
    size_t end = line.find_first_of(" \t=");
    if (end == std::string::npos) continue;
    std::string key = Upper(line.substr(0, end));
    if (key != "DEVICE" && key != "DEVICEHIGH" && key != "INSTALL") continue;
    std::string value = Trim(line.substr(end));
    if (!value.empty() && value[0] == '=') value = Trim(value.substr(1));
    // DEVICEHIGH may carry a SIZE=hex before the driver's path.
    if (key == "DEVICEHIGH" && Upper(value).rfind("SIZE=", 0) == 0) {
      size_t sp = value.find_first_of(" \t");
      value = sp == std::string::npos ? "" : Trim(value.substr(sp));
    }
    if (value.empty()) continue;
    DosRunResult run = RunDosProgram(value);
    if (!run.ran) {
      std::string file = value.substr(0, value.find_first_of(" \t"));
      ConsoleWrite("Bad or missing " + file + "\r\n");
    }
    result.programs.push_back(run);
  }
}

}  // namespace

BootPhaseResult RunBootPhase() {
  BootPhaseResult result;
  Pc& pc = Pc::current();
  bool wasRunning = WindowsRunning();
  SetWindowsRunning(false);
  auto phase = [&] {
    // A boot starts from the configured environment: the SET lines of
    // AUTOEXEC.BAT were taken in when the PC started, and "SET
    // PATH=X;%PATH%" must not apply twice.
    MasterEnvironment() = ConfiguredEnvironment();
    RunConfigSys(result);
    RunBatch("C:\\AUTOEXEC.BAT", 0, result);
    RunBatch(pc.config().windowsDir + "\\WINSTART.BAT", 0, result);
  };
  if (pc.currentTask()) {
    phase();
  } else {
    detail::RunOutsideWindows(phase);
  }
  SetWindowsRunning(wasRunning);
  return result;
}

}  // namespace pcv::dos
