#include "services/rprint/rprintd.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/crt/io.h"
#include "platform/kernel/file.h"
#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock.h"
#include "services/print/text_print.h"
#include "services/rprint/request.h"
#include "services/rprint/session.h"
#include "services/rprint/text_printer.h"
#include "services/service_window.h"
#include "setup/productini/product_ini.h"
#include "socket/client/sockclient.h"

namespace pcv::services::rprint {

namespace {

using namespace win16;
namespace sc = pcv::sockclient;

constexpr char kErrorTitle[] = "PC-Vosta Print Services Error";
constexpr int kDirMax = 256;

const resource::ResourceScript kResources{"RPRINTD ICON \"rprintd.ico\"\n" PCV_ABORTDLG_RC,
                                          {ServiceIcon("rprintd.ico", 4, 2)}};


struct PrintdState {
  char printDirectory[kDirMax + 1] = {};
  bool closing = false;
  HWND window = 0;
  HINSTANCE instance = 0;
};
PrintdState& St() { return InstanceData<PrintdState>(); }

struct PrinterSetting {
  TextPrinter printer = print_text_file;
};

void Box(const std::string& text) { MessageBox(0, text.c_str(), kErrorTitle, MB_OKCANCEL); }

// TMP, else TEMP, else the temporary-file drive's root.
void SetPrintDirectory() {
  const char* dir = crt::getenv("TMP");
  if (!dir) dir = crt::getenv("TEMP");
  std::string d = dir ? dir : std::string(1, static_cast<char>(GetTempDrive(0))) + ":\\";
  lstrcpyn(St().printDirectory, d.c_str(), sizeof St().printDirectory);
}

// The allow-list, and the peer's address checked against it.
bool Allowed(DWORD peer) {
  std::string list = setup::ReadProductIni(kAllowSection, kAllowKey, "\x01");
  if (list == "\x01") list = "127.0.0.1 " + setup::ReadProductIni(setup::kSectionNvram, setup::kKeyDefaultHost);
  return PeerAllowed(list, peer, [](const std::string& name) {
    std::vector<uint32_t> out;
    auto* h = static_cast<const winsock::HOSTENT*>(sc::gethostbyname(name.c_str()));
    if (h && h->h_length == 4)
      for (char** a = h->h_addr_list; a && *a; ++a) {
        uint32_t v;
        std::memcpy(&v, *a, 4);
        out.push_back(v);
      }
    return out;
  });
}

// The accepted connection: each read waits with select first.
class SocketConnection : public Connection {
 public:
  explicit SocketConnection(int s) : s_(s) {}
  int read(char* buffer, int size) override {
    vostsock::SocketSet readable;
    readable.add(s_);
    if (sc::select(s_ + 1, &readable, nullptr, nullptr, nullptr) < 0) {
      Box("select() failed");
      return -1;
    }
    return sc::recv(s_, buffer, size, 0);
  }
  bool write(std::string_view bytes) override {
    const int n = static_cast<int>(bytes.size());
    return sc::send(s_, bytes.data(), n, 0) == n;
  }

 private:
  int s_;
};

// What a request does, on the PC.
class PcHost : public Host {
 public:
  ~PcHost() override { closeFile(); }
  bool changeDirectory(const std::string& dir) override { return crt::chdir(dir.c_str()) == 0; }
  bool exists(const std::string& path) override { return crt::access(path.c_str(), 0) == 0; }
  bool create(const std::string& path) override {
    closeFile();
    fd_ = crt::open(path.c_str(), crt::kO_WRONLY | crt::kO_CREAT | crt::kO_TRUNC | crt::kO_BINARY);
    return fd_ >= 0;
  }
  bool append(const std::string&, const std::string& bytes) override {
    return fd_ >= 0 && crt::write(fd_, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                           static_cast<int>(bytes.size());
  }
  void printText(const std::string& path, const std::string& title) override {
    closeFile();
    if (TextPrinter p = CurrentTextPrinter()) p(St().instance, path.c_str(), St().printDirectory, title.c_str());
  }
  int exec(const std::string& command) override {
    return static_cast<int>(WinExec(command.c_str(), SW_SHOWNORMAL));
  }
  void box(const std::string& message) override { Box(message); }

 private:
  void closeFile() {
    if (fd_ >= 0) crt::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

void ServeConnection(int listener) {
  InetAddress peer;
  int16_t length = sizeof peer;
  const int s = sc::accept(listener, &peer, &length);
  if (s < 0) {
    Box("Cannot accept Local Print request");
    return;
  }
  if (!Allowed(peer.host)) {
    OutputDebugString((std::string("rprintd: refused ") + sc::inet_ntoa(peer.host) + "\n\r").c_str());
    sc::close(s);
    return;
  }
  SocketConnection connection(s);
  PcHost host;
  std::string dir = St().printDirectory;
  Serve(connection, host, &dir);
  lstrcpyn(St().printDirectory, dir.c_str(), sizeof St().printDirectory);
  sc::close(s);
}

void ServiceLoop() {
  const int listener = OpenServiceSocket(vostsock::VKSOCK_STREAM, 128,
                                         {kErrorTitle, MB_OKCANCEL, "Cannot start VostSock",
                                          "Cannot get socket for incoming Local Print requests",
                                          "Cannot bind socket for incoming Local Print requests",
                                          "Cannot listen for incoming Local Print requests"});
  if (listener < 0) return;
  ServeUntilClosing(listener, [] { return St().closing; }, [listener] { ServeConnection(listener); });
}

LRESULT WndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT result = 0;
  if (ServiceWindowMessage(h, m, w, l, 163, &result)) return result;
  if (m == WM_CLOSE) {
    St().closing = true;
    if (!PostAppMessage(GetCurrentTask(), vostsock::WM_VK_INTERRUPT, 0, 0)) Box("unable to post interrupt message");
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

int RprintdMain(HINSTANCE inst, HINSTANCE prev, LPSTR, int) {
  if (prev) return 0;
  St().instance = inst;
  St().window = CreateServiceWindow(inst, kServiceClass, "RPRINTD", "Print Services", WndProc);
  if (!St().window) return 0;
  SetPrintDirectory();
  HMENU menu = GetSystemMenu(St().window, FALSE);
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_STRING, kHelpCommand, "&Help...");
  RunInterruptible(ServiceLoop);
  sc::vostsockstop();
  DestroyWindow(St().window);
  return 0;
}

const ModuleDef kRprintd{.name = "RPRINTD",
                         .fileName = "RPRINTD.EXE",
                         .kind = ModuleKind::Program,
                         .winMain = RprintdMain,
                         .heapSize = 4096,
                         .resources = &kResources};
const ModuleRegistration kRegistration(kRprintd);

}  // namespace

TextPrinter SetTextPrinter(TextPrinter printer) {
  TextPrinter& p = Pc::current().state<PrinterSetting>().printer;
  TextPrinter old = p;
  p = printer;
  return old;
}

TextPrinter CurrentTextPrinter() { return Pc::current().state<PrinterSetting>().printer; }

const ModuleDef& RprintdModule() { return kRprintd; }

}  // namespace pcv::services::rprint
