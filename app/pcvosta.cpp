// pcvosta: makes, boots and runs emulated PCs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/pc/pc.h"
#include "platform/pc/pc_folder.h"
#include "platform/pc/pc_session.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: pcvosta COMMAND ...\n"
               "\n"
               "  create DIR              make a new PC in DIR (a missing or empty folder):\n"
               "                          drives C: (and others named in DIR/pc.ini), a\n"
               "                          Windows directory with WIN.INI and SYSTEM.INI, and\n"
               "                          the product's files in C:\\VOSTA\n"
               "  boot DIR                start the PC in DIR and run the programs that its\n"
               "                          WIN.INI load= and run= lines name; exits when they\n"
               "                          have all ended\n"
               "  run DIR PROGRAM [ARGS]  start one program of the PC in DIR with ARGS as its\n"
               "                          command line; exits with its exit code\n"
               "  dos DIR PROGRAM [ARGS]  run one DOS program in the PC in DIR, outside\n"
               "                          Windows; prints its output and exit code\n"
               "  --help                  this text\n"
               "\n"
               "Options (before or after the command; for run and dos, before PROGRAM):\n"
               "  --virtual-time          run the PC's clock in virtual time\n"
               "  --screenshot FILE       write the PC's screen as a PNG file when it ends\n"
               "  --window                mirror the screen in an X window (needs DISPLAY)\n"
               "\n"
               "What the PC reports is printed on standard error.  The exit code is the\n"
               "PC's result: 0, a program's own exit code, or 2 for a usage or set-up error.\n"
               "Ctrl+C (SIGINT) or SIGTERM ends the Windows session as ExitWindows does: the\n"
               "programs hear that it ends, and the screenshot is written.\n");
}

std::filesystem::path DistDir() {
  if (const char* d = std::getenv("PCV_DIST_DIR")) return d;
#ifdef PCV_DEFAULT_DIST_DIR
  return PCV_DEFAULT_DIST_DIR;
#else
  return {};
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    Usage(stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    Usage(stdout);
    return 0;
  }
  // Options may come before or after the command, up to the program a
  // "run" or "dos" starts (whose own arguments are left alone).
  bool virtualTime = false;
  std::map<std::string, std::string> screen;  // display settings for the PC
  std::string cmd;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool programStarted = (cmd == "run" || cmd == "dos") && rest.size() >= 2;
    if (programStarted || a.rfind("--", 0) != 0) {
      if (cmd.empty())
        cmd = a;
      else
        rest.push_back(a);
      continue;
    }
    if (a == "--virtual-time") {
      virtualTime = true;
    } else if (a == "--window") {
      if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "pcvosta: --window needs an X display (DISPLAY is not set)\n");
        return 2;
      }
      screen["display.window"] = "1";
    } else if (a == "--screenshot" && i + 1 < args.size()) {
      screen["display.screenshot"] = args[++i];
    } else if (a == "--help") {
      Usage(stdout);
      return 0;
    } else {
      std::fprintf(stderr, "pcvosta: unknown option %s (see pcvosta --help)\n", a.c_str());
      return 2;
    }
  }
  if (cmd.empty()) {
    Usage(stderr);
    return 2;
  }
  args = rest;
  std::string error;
  if (cmd == "create") {
    if (args.size() != 1) {
      std::fprintf(stderr, "pcvosta: usage: pcvosta create DIR\n");
      return 2;
    }
    pcv::CreateOptions options;
    options.distDir = DistDir();
    if (!pcv::CreatePcFolder(args[0], options, &error)) {
      std::fprintf(stderr, "pcvosta: %s\n", error.c_str());
      return 2;
    }
    std::printf("made a PC in %s\n", args[0].c_str());
    return 0;
  }
  if (cmd == "boot" || cmd == "run" || cmd == "dos") {
    if ((cmd == "boot" && args.size() != 1) || (cmd != "boot" && args.size() < 2)) {
      std::fprintf(stderr, "pcvosta: usage: pcvosta %s\n",
                   cmd == "boot" ? "boot DIR" : (cmd + " DIR PROGRAM [ARGS]").c_str());
      return 2;
    }
    auto config = pcv::LoadPcFolder(args[0], &error);
    if (!config) {
      std::fprintf(stderr, "pcvosta: %s\n", error.c_str());
      return 2;
    }
    config->virtualTime = virtualTime;
    for (auto& [key, value] : screen) config->settings[key] = value;
    std::string line;
    if (cmd != "boot") {
      line = args[1];
      for (size_t i = 2; i < args.size(); ++i) line += " " + args[i];
    }
    if (cmd == "dos") return pcv::RunDosInPc(*config, line);
    std::vector<std::string> commands;
    if (cmd == "run") commands.push_back(line);
    return pcv::BootPc(*config, commands, cmd == "boot");
  }
  std::fprintf(stderr, "pcvosta: unknown command '%s' (see pcvosta --help)\n", cmd.c_str());
  return 2;
}
