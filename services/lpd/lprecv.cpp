// LPRECV.EXE: the line printer daemon.  A window kept as an icon, a TCP
// listener on port 515 served one connection at a time, and the printing of
// each received job: raw files through Print Manager, plain text through
// GDI.  The X server asks it by window message to change its spool
// directory and to print its terminal's temporary files.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/crt/io.h"
#include "platform/crt/stdio.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/menu/menu.h"
#include "platform/pc/pc.h"
#include "platform/printer/printer.h"
#include "platform/resource/art.h"
#include "platform/resource/rc.h"
#include "platform/resource/resource.h"
#include "platform/stubs/stubs.h"
#include "platform/user/user.h"
#include "services/lpd/control.h"
#include "services/lpd/session.h"
#include "services/print/text_print.h"
#include "socket/client/sockclient.h"

namespace pcv::services::lpd {
namespace {

using namespace win16;
namespace sc = pcv::sockclient;

constexpr UINT WM_LPRECV_SET_SPOOL_DIR = WM_USER + 11;
constexpr UINT WM_LPRECV_PRINT_TEMP = WM_USER + 12;
constexpr WORD kLpdPort = 515;
constexpr char kClass[] = "KTR_LprecvWClass";

resource::art::Picture IconPicture() {
  using namespace resource::art;
  Picture p = Blank(32, 32);
  FillRect(p, 6, 14, 20, 10, 7);   // the printer's body
  FrameRect(p, 6, 14, 20, 10, 0);
  FillRect(p, 10, 4, 12, 10, 15);  // paper going in
  FrameRect(p, 10, 4, 12, 10, 0);
  FillRect(p, 10, 24, 12, 5, 15);  // and coming out
  FrameRect(p, 10, 24, 12, 5, 0);
  Line(p, 12, 26, 19, 26, 1);
  FillRect(p, 21, 17, 2, 2, 10);   // its lamp
  return p;
}

const resource::ResourceScript kResources{"LPRECV ICON lprecv.ico\n" PCV_ABORTDLG_RC,
                                          {{"lprecv.ico", [] { return resource::art::Ico({IconPicture()}); }}}};

struct LprecvState {
  HINSTANCE inst = 0;
  HWND window = 0;
  std::string spoolDir;
  bool closing = false;
  DWORD spoolerJobs = 0;  // as Print Manager last told
};

LprecvState& State() { return Pc::current().currentTask()->state_of<LprecvState>(); }

int Box(const std::string& text) {
  return MessageBox(State().window, text.c_str(), kPrintErrorTitle, MB_OKCANCEL);
}

// An interrupt ends a waiting call only when the program is closing; any
// other (a message of ours posted while serving) lets the call go on.
int16_t OnInterrupt() { return State().closing ? 0 : 1; }

// The connection over the socket library.
class SocketConnection : public Connection {
 public:
  explicit SocketConnection(int s) : s_(s) {}
  // The wait is a select, which the program's closing interrupts (a
  // receive goes on through interrupts); the closing ends the connection as
  // broken, not as the sender's end of data.
  int read(char* buffer, int size) override {
    for (;;) {
      if (State().closing) return -1;
      sc::SocketSet readable;
      readable.add(s_);
      if (sc::select(s_ + 1, &readable, nullptr, nullptr, nullptr) > 0) break;
    }
    const int n = sc::recv(s_, buffer, size, 0);
    return n < 0 || State().closing ? -1 : n;
  }
  bool write(std::string_view bytes) override {
    for (size_t at = 0; at < bytes.size();) {
      const int n = sc::send(s_, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int s_;
};

// A spool directory through the PC's files.
class DosSpool : public Spool {
 public:
  explicit DosSpool(std::string dir) : dir_(std::move(dir)) {}
  bool create(const std::string& name) override {
    const int fd = crt::open(path(name).c_str(), crt::kO_CREAT | crt::kO_EXCL | crt::kO_WRONLY | crt::kO_BINARY,
                             crt::kS_IREAD | crt::kS_IWRITE);
    if (fd < 0) return false;
    crt::close(fd);
    return true;
  }
  bool append(const std::string& name, std::string_view bytes) override {
    const int fd = crt::open(path(name).c_str(), crt::kO_WRONLY | crt::kO_APPEND | crt::kO_BINARY);
    if (fd < 0) return false;
    const int n = crt::write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
    return crt::close(fd) == 0 && n == static_cast<int>(bytes.size());
  }
  std::string contents(const std::string& name, size_t limit) override {
    std::string out;
    crt::FILE* f = crt::fopen(path(name).c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while (out.size() < limit && (n = crt::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    crt::fclose(f);
    if (out.size() > limit) out.resize(limit);
    return out;
  }
  void remove(const std::string& name) override { crt::unlink(path(name).c_str()); }

 private:
  std::string path(const std::string& name) const { return JoinPrintPath(name, dir_); }
  std::string dir_;
};

// Print Manager takes the file unchanged; it is started when it is not
// running.
void PrintRaw(const std::string& name, const std::string& jobName, const std::string& dir) {
  const auto printer = DefaultPrinter();
  if (!printer) return;
  std::string path = JoinPrintPath(name, dir);
  for (auto& c : path) c = c == '\\' ? '/' : c;
  if (crt::access(path.c_str(), 0) != 0) {
    Box("Cannot access " + path);
    return;
  }
  HWND manager = FindWindow("PrintManager", nullptr);
  if (!manager) {
    WinExec("PRINTMAN.EXE", SW_SHOWMINNOACTIVE);
    // Waits of 0.1 s, for at most 10 s.
    for (int i = 0; i < 100 && !(manager = FindWindow("PrintManager", nullptr)); ++i) {
      sc::TIMEVAL tenth{0, 100000};
      sc::select(0, nullptr, nullptr, nullptr, &tenth);
    }
  }
  SpoolFile(printer->device.c_str(), printer->port.c_str(), jobName.c_str(), path.c_str());
  if (manager) PostMessage(manager, WM_NULL, 0, 0);
}

// The printing of the jobs in one spool directory.
class LprecvPrinter : public Printer {
 public:
  explicit LprecvPrinter(std::string dir) : dir_(std::move(dir)) {}
  void raw(const std::string& file, const std::string& jobName) override { PrintRaw(file, jobName, dir_); }
  void text(const std::string& file, const std::string& title) override {
    print_text_file(State().inst, file.c_str(), dir_.c_str(), title.c_str());
  }

 private:
  std::string dir_;
};

// A file of the X server's terminal: the raw test decides how it prints.
void PrintTemp(WPARAM number) {
  char name[16];
  std::snprintf(name, sizeof name, "pr%04u.tmp", static_cast<unsigned>(number));
  const std::string job = "lprecv - temp file from KTRterm";
  LprecvPrinter printer(State().spoolDir);
  if (IsRaw(DosSpool(State().spoolDir).contents(name, 80))) {
    printer.raw(name, job);
  } else {
    printer.text(name, job);
  }
}

void SetSpoolDir(HGLOBAL block) {
  const char* dir = static_cast<const char*>(GlobalLock(block));
  if (dir && crt::chdir(dir) == 0) {
    State().spoolDir = dir;
  } else {
    Box("unable to cd to specified directory");
  }
  GlobalUnlock(block);
  GlobalFree(block);
}

LRESULT LprecvWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LPRECV_SET_SPOOL_DIR:
      SetSpoolDir(static_cast<HGLOBAL>(wParam));
      return 0;
    case WM_LPRECV_PRINT_TEMP:
      PrintTemp(wParam);
      PostAppMessage(GetCurrentTask(), vostsock::WM_VK_INTERRUPT, 0, 0);
      return 0;
    case WM_SPOOLERSTATUS:
      State().spoolerJobs = static_cast<DWORD>(lParam);
      return 0;
    case WM_QUERYOPEN:
      return 0;
    case WM_SYSCOMMAND:
      if (wParam == 0) {
        WinHelp(hwnd, "pcvosta.hlp", HELP_CONTEXT, 164);
        return 0;
      }
      if ((wParam & 0xFFF0) == SC_MAXIMIZE || (wParam & 0xFFF0) == SC_RESTORE) return 0;
      break;
    case WM_CLOSE:
      State().closing = true;
      PostAppMessage(GetCurrentTask(), vostsock::WM_VK_INTERRUPT, 0, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

std::string StartSpoolDir() {
  for (const char* var : {"TEMP", "TMP"}) {
    const char* v = crt::getenv(var);
    if (v && *v) return v;
  }
  char cwd[256] = "";
  return crt::getcwd(cwd, sizeof cwd) ? cwd : "";
}

// Accepts and serves connections until the program closes; false when the
// listening socket cannot be made.
bool ServeLoop() {
  LprecvState& s = State();
  const int listener = sc::socket(vostsock::VKAF_INET, vostsock::VKSOCK_STREAM, 0);
  if (listener < 0) {
    Box("Cannot get socket for incoming Local Print requests");
    return false;
  }
  struct {
    WORD family;
    WORD port;
    DWORD host;
    BYTE zero[8];
  } address{static_cast<WORD>(vostsock::VKAF_INET), sc::htons(kLpdPort), 0, {}};
  static_assert(sizeof address == 16);
  bool ok = true;
  if (sc::bind(listener, &address, sizeof address) < 0) {
    Box("Cannot bind socket for incoming Local Print requests");
    ok = false;
  } else if (sc::listen(listener, 1) < 0) {
    Box("Cannot listen for incoming Local Print requests");
    ok = false;
  }
  while (ok && !s.closing) {
    sc::SocketSet readable;
    readable.add(listener);
    if (sc::select(listener + 1, &readable, nullptr, nullptr, nullptr) <= 0) continue;
    const int connection = sc::accept(listener, nullptr, nullptr);
    if (connection < 0) {
      if (!s.closing) Box("Cannot accept Local Print request");
      continue;
    }
    SocketConnection link(connection);
    // A connection's jobs stay in the directory they began in: a new one
    // (the X server's, while this one is served) applies from the next.
    DosSpool spool(s.spoolDir);
    LprecvPrinter printer(s.spoolDir);
    const Outcome out = Serve(link, spool, printer);
    sc::close(connection);
    for (const std::string& line : out.log) Pc::current().report("lprecv: " + line);
    // A broken connection ends itself only; the service listens again.  A
    // connection cut by the program's own closing needs no box.
    if (!out.fault.empty() && !s.closing) Box(out.fault);
  }
  sc::close(listener);
  return ok;
}

int LprecvMain(HINSTANCE inst, HINSTANCE prev, LPSTR, int) {
  LprecvState& s = State();
  s.inst = inst;
  if (!prev) {
    WNDCLASS wc{};
    wc.lpfnWndProc = LprecvWndProc;
    wc.hInstance = inst;
    wc.hIcon = LoadIcon(inst, "LPRECV");
    wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClass;
    if (!RegisterClass(&wc)) return 0;
  }
  s.window = CreateWindow(kClass, "PC-Vosta LPRECV", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                          CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, 0, 0, inst, nullptr);
  if (!s.window) return 0;
  ShowWindow(s.window, SW_SHOWMINNOACTIVE);
  HMENU menu = GetSystemMenu(s.window, FALSE);
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_STRING, 0, "&Help...");

  char type[32] = "";
  GetPrivateProfileString("NVRAM", "net-network-software-type", "", type, sizeof type, "vosta.ini");
  if (!*type) {
    Box("Cannot get network type");
    DestroyWindow(s.window);
    return 0;
  }
  s.spoolDir = StartSpoolDir();
  sc::VKDATA data{};
  if (sc::vostsockstart(2, type, nullptr, &data) != 1) {
    Box("Cannot start VostSock");
    DestroyWindow(s.window);
    return 0;
  }
  sc::setintrhook(OnInterrupt);
  ServeLoop();
  sc::vostsockstop();
  DestroyWindow(s.window);
  return 0;
}

const ModuleDef kLprecv{.name = "LPRECV",
                        .fileName = "LPRECV.EXE",
                        .kind = ModuleKind::Program,
                        .exports = {{1, "ABORTPROC", reinterpret_cast<FARPROC>(&PrintAbortProc)},
                                    {2, "ABORTDLG", reinterpret_cast<FARPROC>(&AbortDlgProc)}},
                        .imports = {"VOSTSOCK"},
                        .winMain = LprecvMain,
                        .heapSize = 4096,
                        .resources = &kResources};
const ModuleRegistration kRegistration(kLprecv);

}  // namespace
}  // namespace pcv::services::lpd
