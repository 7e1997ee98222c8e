#include "services/tftp/tftpsvc.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dialog/dialog.h"
#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/stubs/stubs.h"
#include "platform/user/user.h"
#include "services/service_window.h"
#include "services/tftp/packet.h"
#include "services/tftp/transfer.h"
#include "socket/client/sockclient.h"
#include "ui/config/conflib.h"

namespace pcv::services::tftp {
namespace {

using namespace win16;
namespace sc = pcv::sockclient;

constexpr char kErrorTitle[] = "PC-Vosta File Transfer Services Error";
constexpr int kRootEdit = 256, kOverwriteCheck = 32;
constexpr int kRootMax = 256;
// One wait for the client: 3 to 4 seconds.
constexpr DWORD kTimeoutMs = 3500;
// The file layer's error numbers the service tells apart.
constexpr int kNoSpace = 28;

const resource::ResourceScript kResources{
    R"rc(
#define IDOK 1
#define IDCANCEL 2
TFTPSVC ICON "tftpsvc.ico"

TftpDialog DIALOG 20, 20, 210, 84
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Tftp File Services"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "Enter local tftp root directory", -1, 8, 8, 194, 8
    EDITTEXT 256, 8, 20, 194, 12, ES_AUTOHSCROLL
    AUTOCHECKBOX "O&verwrite Existing Files", 32, 8, 40, 140, 10
    DEFPUSHBUTTON "OK", IDOK, 44, 62, 50, 14
    PUSHBUTTON "Cancel", IDCANCEL, 116, 62, 50, 14
END
)rc",
    {ServiceIcon("tftpsvc.ico", 2, 3)}};


// The program's static data, one per instance.
struct TftpState {
  char root[kRootMax + 1] = {};
  int16_t overwrite = 0;
  bool closing = false;
  HWND window = 0;
  ui::ConfigSession* config = nullptr;
};
TftpState& St() { return InstanceData<TftpState>(); }

void Box(const char* text) { MessageBox(0, text, kErrorTitle, MB_OK | MB_ICONEXCLAMATION); }

void ReadRoot() {
  char* text = nullptr;
  if (ui::Conflib_getString(St().config, kRootKey, &text) == 0 && text)
    lstrcpyn(St().root, text, sizeof St().root);
  std::free(text);
}

void ReadOverwrite() {
  int16_t flag = 0;
  if (ui::Conflib_getBool(St().config, kOverwriteKey, &flag) == 0) St().overwrite = flag;
}

// The transfer socket as the protocol loops see it.
class SocketLink : public Link {
 public:
  explicit SocketLink(int s) : s_(s) {}
  int receive(std::string* out, Peer* from) override {
    const DWORD start = GetTickCount();
    for (;;) {
      char buffer[kMaxDatagram];
      InetAddress a;
      int16_t length = sizeof a;
      const int n = sc::recvfrom(s_, buffer, sizeof buffer, 0, &a, &length);
      if (n >= 0) {
        out->assign(buffer, static_cast<size_t>(n));
        *from = Peer{a.host, a.port};
        return n;
      }
      if (sc::sockerrno() != vostsock::WSAEWOULDBLOCK) return kFailed;
      const DWORD waited = GetTickCount() - start;
      if (waited >= kTimeoutMs) return kTimedOut;
      // select waits for the rest of the time-out while the PC's other
      // tasks run and messages are pumped.
      const DWORD left = kTimeoutMs - waited;
      vostsock::SocketSet readable;
      readable.add(s_);
      const vostsock::TIMEVAL wait{static_cast<LONG>(left / 1000), static_cast<LONG>(left % 1000 * 1000)};
      sc::select(s_ + 1, &readable, nullptr, nullptr, &wait);
    }
  }
  bool send(const Peer& to, const std::string& datagram) override {
    InetAddress a;
    a.host = to.address;
    a.port = to.port;
    const int n = static_cast<int>(datagram.size());
    return sc::sendto(s_, datagram.data(), n, 0, &a, sizeof a) == n;
  }
  void drain() override {
    char buffer[kMaxDatagram];
    InetAddress a;
    for (;;) {
      int16_t length = sizeof a;
      if (sc::recvfrom(s_, buffer, sizeof buffer, 0, &a, &length) < 0) return;
    }
  }

 private:
  int s_;
};

// The open file through the socket library's file sockets.
class FileStore : public Store {
 public:
  explicit FileStore(int fd) : fd_(fd) {}
  int read(char* buffer, int size, int* error) override {
    const int n = sc::read(fd_, buffer, size);
    if (n < 0) *error = sc::sockerrno();
    return n;
  }
  int write(const char* buffer, int size, int* error) override {
    const int n = sc::write(fd_, buffer, size);
    if (n >= 0) return n;
    const int e = sc::sockerrno();
    *error = e == kNoSpace ? 0 : e;
    return 0;
  }

 private:
  int fd_;
};

void SendError(int s, const InetAddress& to, int code) {
  const std::string packet = ErrorPacket(code);
  sc::sendto(s, packet.data(), static_cast<int>(packet.size()), 0, &to, sizeof to);
}

void HandleRequest(int listener) {
  char datagram[kMaxDatagram];
  InetAddress client;
  int16_t length = sizeof client;
  const int n = sc::recvfrom(listener, datagram, sizeof datagram, 0, &client, &length);
  if (n < 4) return;
  Request request;
  const Parse parse = ParseRequest(std::string_view(datagram, static_cast<size_t>(n)), &request);
  if (parse == Parse::kIgnore) return;

  const int s = sc::socket(vostsock::VKAF_INET, vostsock::VKSOCK_DGRAM, 0);
  if (s < 0) return;
  DWORD on = 1;
  InetAddress any;
  if (sc::ioctl(s, static_cast<long>(vostsock::VKFIONBIO), &on) != 0 || sc::bind(s, &any, sizeof any) != 0) {
    sc::close(s);
    return;
  }
  if (parse == Parse::kIllegal) {
    SendError(s, client, 4);
    sc::close(s);
    return;
  }
  // Only plain files under the root: anything else is refused as an access
  // violation before it reaches the file system.
  const auto path = ResolvePath(St().root, request.name);
  if (!path) {
    SendError(s, client, 2);
    sc::close(s);
    return;
  }
  int flags = 0x8000;
  if (request.opcode == WRQ) flags = St().overwrite ? 0x8302 : 0x8502;
  const int fd = sc::open(path->c_str(), flags, 0x180);
  if (fd < 0) {
    SendError(s, client, CodeForOpenError(sc::sockerrno()));
    sc::close(s);
    return;
  }
  SocketLink link(s);
  FileStore file(fd);
  const Peer peer{client.host, client.port};
  if (request.opcode == RRQ) SendFile(link, file, peer);
  else ReceiveFile(link, file, peer);
  sc::close(fd);
  sc::close(s);
}

void ServiceLoop() {
  const int listener = OpenServiceSocket(
      vostsock::VKSOCK_DGRAM, 69,
      {kErrorTitle, MB_OK | MB_ICONEXCLAMATION, "vostsockstart() failed", "socket() failed", "bind() failed", ""});
  if (listener < 0) return;
  ServeUntilClosing(listener, [] { return St().closing; }, [listener] { HandleRequest(listener); });
  OutputDebugString("tftpsvc: closing daemon\n\r");
}

BOOL SettingsProc(HWND dialog, UINT m, WPARAM w, LPARAM) {
  TftpState& s = St();
  if (m == WM_INITDIALOG) {
    CheckDlgButton(dialog, kOverwriteCheck, s.overwrite == 1);
    SetDlgItemText(dialog, kRootEdit, s.root);
    return TRUE;
  }
  if (m != WM_COMMAND) return FALSE;
  if (w == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  if (w != IDOK) return FALSE;
  char root[kRootMax + 1] = {};
  GetDlgItemText(dialog, kRootEdit, root, sizeof root);
  const int overwrite = IsDlgButtonChecked(dialog, kOverwriteCheck) ? 1 : 0;
  // The service's session stores both (a store the server refuses says so
  // in its own box), and the service goes on with what was stored.
  const bool rootStored = !root[0] || ui::Conflib_setString(s.config, kRootKey, root) == 0;
  const bool flagStored = ui::Conflib_setBool(s.config, kOverwriteKey, overwrite) == 0;
  ui::Conflib_apply(s.config);
  if (root[0] && rootStored) lstrcpyn(St().root, root, sizeof St().root);
  if (flagStored) St().overwrite = static_cast<int16_t>(overwrite);
  EndDialog(dialog, IDOK);
  return TRUE;
}

LRESULT WndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  LRESULT result = 0;
  if (ServiceWindowMessage(h, m, w, l, 162, &result)) return result;
  switch (m) {
    case WM_TFTPSVC_RELOAD_ROOT:
      ReadRoot();
      return 0;
    case WM_TFTPSVC_RELOAD_OVERWRITE:
      ReadOverwrite();
      return 0;
    case WM_SYSCOMMAND:
      if (w == kSettingsCommand) {
        DialogBox(static_cast<HINSTANCE>(GetWindowWord(h, GWW_HINSTANCE)), "TftpDialog", h,
                  SettingsProc);
        return 0;
      }
      break;
    case WM_CLOSE:
      St().closing = true;
      PostAppMessage(GetCurrentTask(), vostsock::WM_VK_INTERRUPT, 0, 0);
      Ctl3dUnregister(static_cast<HINSTANCE>(GetWindowWord(h, GWW_HINSTANCE)));
      return 0;
    default:
      break;
  }
  return DefWindowProc(h, m, w, l);
}

int TftpsvcMain(HINSTANCE inst, HINSTANCE prev, LPSTR, int) {
  if (prev) return 0;
  Ctl3dRegister(inst);
  Ctl3dAutoSubclass(inst);
  TftpState& s = St();
  ui::SetConflibBuild(ui::ConflibBuild::Tftp);
  sc::VKDATA info{};
  int16_t status = 0;
  if (sc::vostsockstart(ui::ConflibStartFlags(false), nullptr, nullptr, &info))
    s.config = ui::Conflib_connect(nullptr, 0, &status, "configd");
  if (!s.config) {
    MessageBox(0, "PC-Vosta's Server must be running to utilize the TFTP program.", kErrorTitle,
               MB_OK | MB_ICONEXCLAMATION);
    sc::vostsockstop();
    Ctl3dUnregister(inst);
    return 0;
  }
  ReadRoot();
  ReadOverwrite();
  s.window = CreateServiceWindow(inst, kServiceClass, "TFTPSVC", "File Transfer Services", WndProc);
  if (s.window) {
    HMENU menu = GetSystemMenu(s.window, FALSE);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, kSettingsCommand, "&Local Tftp Root Directory...");
    AppendMenu(menu, MF_STRING, kHelpCommand, "&Help...");
    RunInterruptible(ServiceLoop);
  }
  ui::Conflib_quit(St().config);
  St().config = nullptr;
  sc::vostsockstop();
  if (St().window) DestroyWindow(St().window);
  return 0;
}

const ModuleDef kTftpsvc{.name = "TFTPSVC",
                         .fileName = "TFTPSVC.EXE",
                         .kind = ModuleKind::Program,
                         .imports = {"ZEB3DV2"},
                         .winMain = TftpsvcMain,
                         .heapSize = 4096,
                         .resources = &kResources};
const ModuleRegistration kRegistration(kTftpsvc);

}  // namespace

const ModuleDef& TftpsvcModule() { return kTftpsvc; }

}  // namespace pcv::services::tftp
