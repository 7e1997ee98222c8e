#include "platform/pc/pc_folder.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/kernel/module.h"

namespace pcv {

namespace fs = std::filesystem;

namespace {

const char kPcIni[] = "pc.ini";
// The default printer: the printer driver stand-in on LPT1.
const char kPrinterDevice[] = "device=PC-Vosta Printer,PCVPRN,LPT1:";

bool WriteText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// DOS text files end their lines with CR LF.
std::string Dos(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string HostDirOf(const std::string& dosDir) {
  std::string rel = dosDir.substr(3);
  for (auto& c : rel) c = c == '\\' ? '/' : c;
  return std::string(1, dosDir[0]) + "/" + rel;
}

}  // namespace

bool CreatePcFolder(const fs::path& dir, const CreateOptions& options, std::string* error) {
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) {
      *error = dir.string() + " exists and is not a folder";
      return false;
    }
    if (!fs::is_empty(dir, ec)) {
      *error = dir.string() + " is not empty";
      return false;
    }
  }
  bool made = !fs::exists(dir, ec);
  fs::create_directories(dir, ec);
  // A folder without write bits counts as read-only even for root.
  auto perms = fs::status(dir, ec).permissions();
  bool readOnly =
      (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
      fs::perms::none;
  if (ec || readOnly || access(dir.c_str(), W_OK) != 0) {
    *error = "cannot write to " + dir.string();
    return false;
  }
  auto fail = [&](const std::string& what) {
    *error = what;
    if (made) {
      fs::remove_all(dir, ec);
    } else {
      for (auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
    }
    return false;
  };
  fs::path c = dir / "C";
  fs::path win = c / "WINDOWS";
  fs::path install = dir / HostDirOf(options.installDir);
  fs::create_directories(win / "SYSTEM", ec);
  fs::create_directories(install, ec);
  if (ec) return fail("cannot make the drives in " + dir.string());

  bool ok = WriteText(dir / kPcIni,
                      "; The emulated PC: drives are the sub-folders named by their letter.\n"
                      "[pc]\n"
                      "memory=32\n"
                      "\n"
                      "[drives]\n"
                      "; D=/some/host/folder     another drive, kept in that host folder\n"
                      "\n"
                      "[settings]\n"
                      "; COM1=/dev/ttyS0         a COM port (COM1-COM9): the host tty or pty it uses\n"
                      "; display.size=640x480    the screen in pixels (64x64 up to 1600x1200)\n"
                      "; display.dpi=96          96, or 120 for large fonts\n"
                      "; xktr.host-display=:0    the host X server that the PC's X display relays\n"
                      ";                         to (\":N\" or a socket path); without one the\n"
                      ";                         display refuses its clients\n"
                      "; xktr.display=0          the number of the PC's own X display\n"
                      "; printer.folder=/x/y     where printed jobs land (PDF, raw jobs as .prn);\n"
                      ";                         default: the PC folder's PRINTER\n"
                      "; the X server draws with a host Xvfb of its own: \"auto\" on a free display\n"
                      "; number, or \":N\"; without it the display relays to xktr.host-display\n"
                      "xktr.xvfb=auto\n"
                      "; xktr.xvfb-screen=640x480 the size of the X server's screen\n"
                      "; clock.hostgrace=250     in virtual time: real milliseconds the watched host\n"
                      ";                         descriptors stay quiet before time jumps\n");
  ok &= WriteText(win / "WIN.INI", Dos("[windows]\nload=\nrun=\n" + std::string(kPrinterDevice) + "\n\n[Desktop]\nWallpaper=(None)\n"));
  ok &= WriteText(win / "SYSTEM.INI",
                  Dos("[boot]\nshell=progman.exe\ndisplay.drv=vga.drv\n\n[386Enh]\n"));
  ok &= WriteText(c / "AUTOEXEC.BAT", Dos("@ECHO OFF\nSET PATH=C:\\WINDOWS;" + options.installDir +
                                          "\nSET TEMP=C:\\TEMP\n"));
  ok &= WriteText(c / "CONFIG.SYS", Dos("FILES=40\nBUFFERS=20\n"));
  fs::create_directories(c / "TEMP", ec);
  // The product as its installer leaves it: VOSTA.INI with the directory
  // in single quotes (the configuration directory is the default
  // <install>\configs, so it is not written), and the X server's defaults
  // in configs\ktr_std.zeb with this PC's files directory and X resources.
  const std::string user = options.installDir + "\\USER\\";
  fs::create_directories(install / "CONFIGS", ec);
  fs::create_directories(install / "USER", ec);
  ok &= WriteText(win / "VOSTA.INI",
                  Dos("[NVRAM]\n"
                      "unit-installation-directory='" + options.installDir + "'\n"
                      "net-network-software-type=NONET\n"
                      "wui-display-startup-banner=false\n"));
  ok &= WriteText(install / "CONFIGS" / "KTR_STD.ZEB",
                  Dos("! The X server's defaults for this PC.\n"
                      "unit-files-directory-local='" + user + "'\n"
                      "xserver-initial-x-resources='#include \"" + user + "xdefault\"'\n"));
  ok &= WriteText(install / "USER" / "XDEFAULT", Dos("! X resources of this PC's clients.\n"));
  // The extender's virtual device, loaded with Windows.
  ok &= WriteText(win / "SYSTEM" / "RORARE.386", "PCVOSTA-DEVICE RORARE\n");
  // The platform's own loadable modules live in the system directory.
  ok &= InstallSystemModules(win / "SYSTEM");
  if (!ok) return fail("cannot write the files of the PC in " + dir.string());

  if (!options.distDir.empty()) {
    if (!fs::is_directory(options.distDir, ec)) {
      return fail("no distribution folder at " + options.distDir.string());
    }
    for (auto& e : fs::directory_iterator(options.distDir, ec)) {
      if (!e.is_regular_file()) continue;
      std::string name = e.path().filename().string();
      for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      fs::copy_file(e.path(), install / name, fs::copy_options::overwrite_existing, ec);
      if (ec) return fail("cannot copy " + e.path().string());
    }
    // With the user interface installed, Windows starts it.
    if (fs::exists(install / "VSUI.EXE")) {
      fs::create_directories(install / "USER", ec);
      const std::string run = options.installDir + "\\VSUI.EXE";
      if (!WriteText(win / "WIN.INI",
                     Dos("[windows]\nload=\nrun=" + run + "\n" + kPrinterDevice + "\n\n[Desktop]\nWallpaper=(None)\n"))) {
        return fail("cannot write the files of the PC in " + dir.string());
      }
    }
  }
  return true;
}

std::optional<PcConfig> LoadPcFolder(const fs::path& dir, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = "no PC folder at " + dir.string();
    return std::nullopt;
  }
  std::ifstream in(dir / kPcIni);
  if (!in) {
    *error = dir.string() + " holds no PC (no " + kPcIni + "; make one with pcvosta create)";
    return std::nullopt;
  }
  PcConfig config;
  config.root = fs::absolute(dir, ec);
  std::string line, section;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    size_t s = line.find_first_not_of(' ');
    if (s == std::string::npos || line[s] == ';') continue;
    line = line.substr(s);
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) {
      *error = (dir / kPcIni).string() + ":" + std::to_string(lineNo) + ": expected key=value";
      return std::nullopt;
    }
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    value.erase(0, value.find_first_not_of(' '));
    if (section == "pc" && key == "memory") {
      config.linearSize = static_cast<uint32_t>(std::stoul(value)) * 1024u * 1024u;
    } else if (section == "drives" && key.size() == 1) {
      config.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])))] = value;
    } else if (section == "settings") {
      config.settings[key] = value;
    }
  }
  return config;
}

}  // namespace pcv
