// VSUI's entry: start-up settings, the server launch with its banner, the
// hand-over to a running instance, the waits for the server's services,
// the main window, and the exit.
#include "ui/vsui/program.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/crt/io.h"
#include "platform/dos/drives.h"
#include "platform/dos/int2f.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/menu/menu.h"
#include "platform/resource/resource.h"
#include "platform/stubs/stubs.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "socket/client/sockclient.h"
#include "ui/common/ui_helpers.h"
#include "ui/config/conflib.h"
#include "ui/sessions/session_start.h"
#include "ui/vsui/dialog_table.h"
#include "ui/vsui/engine_state.h"
#include "ui/vsui/ui_classes.h"
#include "ui/vsui/window_procs.h"

namespace pcv::vsui {

namespace sc = pcv::sockclient;

namespace {

constexpr int kBannerWidth = 575, kBannerHeight = 400;
constexpr WORD kRorareDevice = 0x22C6;
inline constexpr const char kNvram[] = "NVRAM";
inline constexpr const char kServerClass[] = "KTR-ZEB-Server";
inline constexpr const char kTitle[] = "PC-Vosta";
constexpr int kFileNameMax = 128;

struct OpenFileState {
  OpenConnectionFileProc open = nullptr;
};

std::string IniPath() {
  char dir[144] = "";
  if (!GetWindowsDirectory(dir, sizeof dir)) std::strcpy(dir, "drive:\\windows");
  return std::string(dir) + "\\vosta.ini";
}

std::string Nvram(const char* key, const char* def, int size) {
  std::string buf(static_cast<size_t>(size), '\0');
  const int n = GetPrivateProfileString(kNvram, key, def, buf.data(), size, IniPath().c_str());
  buf.resize(static_cast<size_t>(n > 0 ? n : 0));
  return buf;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool ContainsNoCase(const std::string& text, const char* word) {
  return Lower(text).find(word) != std::string::npos;
}

// A 100 ms wait that pumps messages (the banner and windows stay live); false
// when the select failed for another reason than its time-out.
bool WaitAMoment() {
  sc::TIMEVAL t{0, 100000};
  vostsock::SocketSet none;
  return sc::select(0, &none, &none, nullptr, &t) >= 0 || sc::sockerrno() == sc::kEINTR;
}

HWND MainWindow() {
  DialogRow* main = DialogAt(DG_MAIN);
  return main ? main->window : 0;
}

LRESULT MenuHook(int code, WPARAM wParam, LPARAM lParam);

}  // namespace

ProgramState& Program() {
  return InstanceData<ProgramState>();
}

void SetOpenConnectionFile(OpenConnectionFileProc proc) {
  InstanceData<OpenFileState>().open = proc;
}

int OpenFileMessage(const char* path) {
  if (OpenConnectionFileProc p = InstanceData<OpenFileState>().open) return p(path);
  ui::ReportError(ui::REPORT_LOG, "connection file %s", path);
  return 0;
}

int ReadStartupSettings(HINSTANCE instance) {
  ProgramState& p = Program();
  std::string dir = Nvram("unit-installation-directory", "", 128);
  if (dir.empty()) {
    ui::ReportError(
        ui::REPORT_BOX,
        "Error reading %s:\nunit-installation-directory=drive:\\pcvosta-directory\nnot set.",
        IniPath().c_str());
    return 0;
  }
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  p.installDir = dir;
  p.changesFile = Nvram("config-named-changes-file", "", 127);
  const std::string type = Lower(Nvram("net-network-software-type", "", 127));
  p.networkName = type == "nonet" ? "" : type;
  char path[144] = "";
  GetModuleFileName(instance, path, sizeof path);
  p.modulePath = path;
  p.moduleName = ui::FileNamePart(path);
  p.iconLibrary = p.installDir + "vsicons.dll";
  return 1;
}

int IsXServerRunning() {
  return FindWindow(kServerClass, nullptr) ? 1 : 0;
}

int LaunchXServer(HINSTANCE instance, const char*) {
  ProgramState& p = Program();
  if (IsXServerRunning()) {
    p.serverState = SERVER_RUNNING;
    return 1;
  }
  dpmi::Regs r{};
  r.ax = 0x1684;
  r.bx = kRorareDevice;
  dos::Int2FProtected(r);
  if (r.es == 0 && r.di == 0) {
    ui::ReportError(ui::REPORT_BOX,
                    "RORARE.386 not loaded.\n\nRestart Windows or reinstall PC-Vosta");
    return 0;
  }
  const std::string banner = Nvram("wui-display-startup-banner", "true", 512);
  if (!banner.empty() && (banner[0] == 't' || banner[0] == 'T')) CreateTitleBanner(instance);
  const std::string server = p.installDir + "srvstart.exe";
  const UINT result = WinExec(server.c_str(), SW_SHOWNORMAL);
  if (result >= 32) {
    p.serverState = SERVER_LAUNCHED;
    return 1;
  }
  ui::ReportError(ui::REPORT_BOX, "Unable to start PC-Vosta: %s.\nError is %u.", server.c_str(),
                  result);
  return 0;
}

LRESULT WND_VSTITLEPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgramState& p = Program();
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      if (HBITMAP bm = p.bannerLibrary >= 32 ? LoadBitmap(p.bannerLibrary, "TITLE_BITMAP") : 0) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bm);
        BitBlt(dc, 0, 0, kBannerWidth, kBannerHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bm);
      }
      HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
      MoveTo(dc, 0, 0);
      LineTo(dc, kBannerWidth - 1, 0);
      LineTo(dc, kBannerWidth - 1, kBannerHeight - 1);
      LineTo(dc, 0, kBannerHeight - 1);
      LineTo(dc, 0, 0);
      SelectObject(dc, pen);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_CLOSE:
      // The user may give up waiting for the server.
      p.quit = true;
      PostInterrupt();
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

HWND CreateTitleBanner(HINSTANCE instance) {
  ProgramState& p = Program();
  p.bannerLibrary = LoadLibrary(p.iconLibrary.c_str());
  if (p.bannerLibrary <= 32) {
    p.bannerLibrary = 0;
    return 0;
  }
  WNDCLASS wc{};
  wc.lpfnWndProc = WND_VSTITLEPROC;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_WAIT));
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = kTitleClass;
  RegisterClass(&wc);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - kBannerWidth) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - kBannerHeight) / 2;
  p.banner = CreateWindow(kTitleClass, kTitle, WS_POPUP, x, y, kBannerWidth, kBannerHeight, 0, 0,
                          instance, nullptr);
  if (p.banner) {
    ShowWindow(p.banner, SW_SHOWNORMAL);
    UpdateWindow(p.banner);
  }
  return p.banner;
}

void DestroyTitleBanner() {
  ProgramState& p = Program();
  if (p.banner) DestroyWindow(p.banner);
  p.banner = 0;
  UnregisterClass(kTitleClass, p.instance);
  if (p.bannerLibrary) FreeLibrary(p.bannerLibrary);
  p.bannerLibrary = 0;
}

char* ConnectionFileArgument(const char* text) {
  if (!text) return nullptr;
  const char* dot = std::strrchr(text, '.');
  if (!dot) return nullptr;
  const std::string ext = Lower(dot + 1);
  if (ext != "cfg" && ext != "xic") return nullptr;
  // The name is the word that ends with the extension: it begins after the
  // blank before it, or at the start of the text.
  const char* begin = dot;
  while (begin > text && begin[-1] != ' ') --begin;
  const size_t n = std::strlen(begin);
  if (n >= kFileNameMax) return nullptr;
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, begin, n + 1);
  return copy;
}

int ForwardToRunningInstance(const char* text) {
  HWND ui = FindWindow(kMainClass, kTitle);
  if (!ui) return 0;
  char* name = ConnectionFileArgument(text);
  if (!name) {
    if (!(Program().uiFlags & UIF_NOMAINWINDOW)) ShowWindow(ui, SW_SHOWNORMAL);
    return 0;
  }
  const size_t n = std::strlen(name) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(n));
  if (char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr) {
    std::memcpy(p, name, n);
    GlobalUnlock(block);
    // The receiver frees the block.
    if (!PostMessage(ui, WM_VSUI_OPENFILE, 0, static_cast<LPARAM>(block))) GlobalFree(block);
  }
  std::free(name);
  return 0;
}

// 1044: the file name is copied out of the block at once and the block
// freed; the file is opened from the queue, never inside a window
// procedure (where a configuration request may be waiting for its reply).
void HandleOpenFileAtOnce(HGLOBAL block) {
  if (!block) return;
  const char* text = static_cast<const char*>(GlobalLock(block));
  std::string name;
  if (text) name.assign(text, strnlen(text, std::min<DWORD>(GlobalSize(block), kFileNameMax)));
  GlobalUnlock(block);
  GlobalFree(block);
  if (name.empty()) return;
  QueuedMessage* node =
      QueueWindowMessage(MainWindow(), WM_VSUI_OPENFILE, 0, 0, static_cast<int>(name.size() + 1));
  if (!node) return;
  std::memcpy(node->data, name.c_str(), name.size() + 1);
  PostQueuedMessage(node);
}

void HandleStartArgument(HGLOBAL block) {
  if (!block) return;
  const char* text = static_cast<const char*>(GlobalLock(block));
  const std::string arg =
      text ? std::string(text, strnlen(text, GlobalSize(block))) : std::string();
  GlobalUnlock(block);
  GlobalFree(block);
  ForwardToRunningInstance(arg.c_str());
}

void HandleColormapAtOnce(HGLOBAL block) {
  ProgramState& p = Program();
  if (p.colormap > 0) GlobalFree(static_cast<HGLOBAL>(p.colormap));
  p.colormap = kColormapNotDelivered;
  const auto* from = block ? static_cast<const BYTE*>(GlobalLock(block)) : nullptr;
  const DWORD size = from ? GlobalSize(block) : 0;
  if (size >= 2) {
    // The count is the server's word: never more entries than its block holds.
    const DWORD count = std::min<DWORD>(from[0] | (from[1] << 8), (size - 2) / 6);
    const DWORD bytes = count * 6 + 2;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (auto* to = copy ? static_cast<BYTE*>(GlobalLock(copy)) : nullptr) {
      std::memcpy(to, from, bytes);
      to[0] = static_cast<BYTE>(count);
      to[1] = static_cast<BYTE>(count >> 8);
      GlobalUnlock(copy);
      p.colormap = copy;
    } else if (copy) {
      GlobalFree(copy);
    }
  }
  if (from) GlobalUnlock(block);
  PostInterrupt();
}

void SetServerState(int16_t state) {
  Program().serverState = state;
}

int WaitForServerReady() {
  ProgramState& p = Program();
  while (p.serverState != SERVER_RUNNING) {
    if (p.quit || !WaitAMoment()) return 0;
    if (IsXServerRunning() && p.serverState == SERVER_BUSY) {
      // The server's ready message may have gone before the window knew it.
    }
  }
  return 1;
}

void OpenStartupArgument(const char* commandLine, int show) {
  ProgramState& p = Program();
  if (char* name = ConnectionFileArgument(commandLine)) {
    const bool ready = WaitForServerReady();
    if (ready && OpenFileMessage(name)) show = SW_MINIMIZE;
    std::free(name);
    if (!ready) return;
  }
  if (!(p.uiFlags & UIF_NOMAINWINDOW) && MainWindow()) ShowWindow(MainWindow(), show);
}

int CreateMainDialog() {
  ProgramState& p = Program();
  DialogRow* main = DialogAt(DG_MAIN);
  main->flags |= DF_NOSHOW;
  if (p.uiFlags & UIF_TWOTABS) {
    if (ControlRow* tabs = FindTabControl(DG_MAIN)) TabRowsOf(tabs)[2].page = -1;
  }
  if (!OpenDialog(DG_MAIN)) return 0;
  SetWindowText(main->window, kTitle);
  EngineState& e = Engine();
  e.menuHook = SetWindowsHookEx(WH_MSGFILTER, MenuHook, p.instance, GetCurrentTask());
  return 1;
}

int SockStartup(const char* networkName) {
  ProgramState& p = Program();
  p.vkdata.accelTable = p.accelerators;
  const bool named = networkName && *networkName;
  const int ok =
      sc::vostsockstart(named ? 0x1303 : 0x1301, named ? networkName : nullptr, nullptr, &p.vkdata);
  if (ok) {
    p.socketsStarted = true;
    SetInterruptMessage(p.vkdata.interruptMessage);
  }
  return ok;
}

void SockCleanup() {
  ProgramState& p = Program();
  if (p.socketsStarted) sc::vostsockstop();
  p.socketsStarted = false;
}

int StartNetwork() {
  ProgramState& p = Program();
  if (SockStartup(p.networkName.empty() ? nullptr : p.networkName.c_str())) return 0;
  ui::ReportError(ui::REPORT_BOX, "couldn't start vostsock with network %s", p.networkName.c_str());
  p.ip = false;
  return -1;
}

int WaitForConfigService() {
  ProgramState& p = Program();
  while (ui::OpenConfigService() != 0) {
    if (p.quit || ui::ConfigQuitRequested() || !WaitAMoment() || p.quit) return 0;
  }
  while (!ui::ConnectDiagInput()) {
    if (p.quit || !WaitAMoment() || p.quit) return 0;
  }
  return 1;
}

void LookupNetworkDescription(const char* name) {
  ProgramState& p = Program();
  if (!name || !*name) {
    p.networkDescription = "none";
    return;
  }
  const auto host = dos::HostPathOf(p.installDir + "network.lst");
  std::ifstream in;
  if (host) in.open(*host);
  if (!in) {
    p.networkDescription = "network.lst file not found - no description available";
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 256) line.resize(256);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
      line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t t1 = line.find('\t');
    if (t1 == std::string::npos || Lower(line.substr(0, t1)) != Lower(name)) continue;
    const size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string::npos || t2 + 1 >= line.size()) continue;
    const std::string flags = line.substr(t2 + 1);
    p.ip = flags.find('I') != std::string::npos;
    p.decnet = flags.find('D') != std::string::npos;
    p.networkDescription = line.substr(t1 + 1, t2 - t1 - 1);
    return;
  }
}

std::string PrepareInitialXResources() {
  ProgramState& p = Program();
  char* value = nullptr;
  if (ui::GetConfigString("xserver-initial-x-resources", &value) != 0 || !value || !*value) {
    std::free(value);
    return {};
  }
  std::string v = value;
  std::free(value);
  if (v.find("#include") != std::string::npos) {
    const size_t quote = v.find('"');
    std::string name = quote == std::string::npos ? std::string() : v.substr(quote + 1);
    if (!name.empty()) name.pop_back();  // the closing quote
    if (name.find(':') == std::string::npos && (name.empty() || name[0] != '\\'))
      name = p.installDir + name;
    if (name.find('.') == std::string::npos) name += ".";
    return name;
  }
  std::string dir = p.installDir;
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  const std::string temp = dir + "user\\xres.tmp";
  const std::string defaults = dir + "user\\xdefault.";
  std::string text;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\n')
      text += "\r\n";
    else if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == 'n')
      text += "\r\n", ++i;
    else
      text += v[i];
  }
  text += "\r\n";
  // The old defaults file is replaced only once the new one is complete.
  bool ok = false;
  const int fd =
      crt::open(temp.c_str(), crt::kO_WRONLY | crt::kO_CREAT | crt::kO_TRUNC | crt::kO_BINARY);
  if (fd >= 0) {
    ok = crt::write(fd, text.data(), static_cast<unsigned>(text.size())) ==
         static_cast<int>(text.size());
    const int old = crt::open(defaults.c_str(), crt::kO_RDONLY | crt::kO_BINARY);
    if (old >= 0) {
      char buf[512];
      for (int n; ok && (n = crt::read(old, buf, sizeof buf)) > 0;) {
        ok = crt::write(fd, buf, static_cast<unsigned>(n)) == n;
      }
      crt::close(old);
    }
    ok = crt::close(fd) == 0 && ok;
  }
  if (!ok) {
    crt::unlink(temp.c_str());
    ui::ReportError(ui::REPORT_LOG, "could not write %s; the X defaults stay as they were",
                    temp.c_str());
    return {};
  }
  crt::unlink(defaults.c_str());
  if (crt::rename(temp.c_str(), defaults.c_str()) != 0) return {};
  const std::string include = "#include \"" + defaults + "\"";
  ui::SetConfigString("xserver-initial-x-resources", include.c_str());
  return defaults;
}

int LoadUiFlags() {
  ProgramState& p = Program();
  LookupNetworkDescription(p.networkName.empty() ? nullptr : p.networkName.c_str());
  int16_t flags = 0;
  char* files = nullptr;
  if (ui::GetConfigInt("wui-ui-flags", &flags) != 0 ||
      ui::GetConfigString("unit-files-directory-local", &files) != 0) {
    std::free(files);
    return 0;
  }
  p.uiFlags = static_cast<WORD>(flags);
  p.filesDir = files ? files : "";
  std::free(files);
  if (!p.filesDir.empty() && p.filesDir[0] != '\\' &&
      !(p.filesDir.size() > 1 && p.filesDir[1] == ':')) {
    p.filesDir = p.installDir + p.filesDir;
  }
  ui::SetConfigReadOnly(p.uiFlags & UIF_READONLY);
  p.xresPath = PrepareInitialXResources();
  return 1;
}

void ConfirmQuit() {
  ProgramState& p = Program();
  if (!IsXServerRunning()) {
    p.quit = true;
    return;
  }
  int16_t count = 0;
  ui::GetConfigInt("exec-real-client-count", &count);
  char text[128];
  if (count > 0) {
    std::snprintf(text, sizeof text,
                  "Do you wish to terminate PC-Vosta with your %d active connection%s?", count,
                  count > 1 ? "s" : "");
  } else {
    std::snprintf(text, sizeof text, "Do you wish to terminate PC-Vosta?");
  }
  ConfirmDialog(text, QuitConfirmed, 0);
}

void QuitConfirmed(DWORD, WORD button) {
  ProgramState& p = Program();
  if (!IsXServerRunning()) {
    p.quit = true;
    return;
  }
  if (button != 1 && button != 6) return;
  if (p.standalone) {
    p.quit = true;
    return;
  }
  CloseDialog(DG_MAIN);
  p.quit = true;
  ui::SetConfigBypass(true);
  ui::SetConfigInt("exec-server-state", 0);
  ui::ApplyConfig();
  ui::SetConfigBypass(false);
}

namespace {

LRESULT MenuHook(int code, WPARAM wParam, LPARAM lParam) {
  constexpr int kMsgfMenu = 2;
  if (code == kMsgfMenu) {
    if (const MSG* m =
            static_cast<const MSG*>(HostPtrOf(static_cast<FARPTR>(lParam), sizeof(MSG)))) {
      if (m->message == WM_MENUSELECT && m->hwnd == MainWindow()) {
        ShowMenuHelp(static_cast<WORD>(m->wParam), LOWORD(m->lParam));
      }
    }
  }
  return CallNextHookEx(Engine().menuHook, code, wParam, lParam);
}

}  // namespace

int VsuiWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  ProgramState& p = Program();
  p.instance = instance;
  p.startTime = static_cast<int32_t>(std::time(nullptr));
  const std::string line = commandLine ? commandLine : "";
  if (!SetMessageQueue(16)) {
    ui::ReportError(ui::REPORT_BOX, "Failed to Allocate Message Queue");
    return 0;
  }
  p.standalone = line.find("standalone") != std::string::npos;
  if (!ReadStartupSettings(instance)) return 0;
  if (!LaunchXServer(instance, line.c_str())) return 0;
  if (previous) {
    ForwardToRunningInstance(line.c_str());
    DestroyTitleBanner();
    return 0;
  }
  int result = 0;
  bool threeDRegistered = false;
  p.tabsLibrary = LoadLibrary("ktrtabs.dll");
  p.accelerators = LoadAccelerators(instance, MAKEINTRESOURCE(1002));
  InitDialogEngine(instance, p.accelerators);
  if (p.tabsLibrary > 32 && RegisterUiClasses(instance)) {
    StartNetwork();
    if (WaitForConfigService()) {
      if (p.serverState != SERVER_RUNNING) p.serverState = SERVER_BUSY;
      if (LoadUiFlags()) {
        if (!(p.uiFlags & UIF_NO3D)) threeDRegistered = Ctl3dRegister(instance);
        p.threeD = threeDRegistered;
        SetDialog3dLook(p.threeD);
        InstallMainLoopHandlers();
        if (CreateMainDialog()) {
          ui::ListenUiNotify();
          if (IsXServerRunning()) p.serverState = SERVER_RUNNING;
          DestroyTitleBanner();
          ui::ReportError(ui::REPORT_LOG, "running\n");
          OpenStartupArgument(line.c_str(), show);
          DispatchQueuedMessages();
          if (!p.quit) {
            RunMainLoop();
            result = 1;
          }
          WinHelp(0, "pcvosta.hlp", HELP_QUIT, 0);
          ui::CloseUiNotify();
          CloseAllDialogs();
          if (!p.standalone && IsXServerRunning()) {
            ui::SetConfigBypass(true);
            ui::SetConfigInt("exec-server-state", 0);
            ui::ApplyConfig();
            ui::SetConfigBypass(false);
          }
          FreeMessageQueue();
        }
      }
    }
    ui::CloseConfigService();
    ui::CloseDiagInput();
    SockCleanup();
  }
  if (threeDRegistered) Ctl3dUnregister(instance);
  UnregisterUiClasses(instance);
  if (p.tabsLibrary > 32) FreeLibrary(p.tabsLibrary);
  p.tabsLibrary = 0;
  DestroyTitleBanner();
  return result;
}

}  // namespace pcv::vsui
