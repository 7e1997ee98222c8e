#include "services/service_window.h"

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/module.h"
#include "platform/menu/menu.h"
#include "platform/resource/art.h"
#include "platform/resource/resource.h"
#include "platform/stubs/stubs.h"
#include "platform/user/user.h"
#include "socket/client/sockclient.h"

namespace pcv::services {

namespace art = resource::art;

resource::ResourceFile ServiceIcon(const char* fileName, uint8_t colour, int mark) {
  return {fileName, [colour, mark] {
            art::Picture p = art::Blank(32, 32);
            art::FillRect(p, 3, 3, 26, 26, colour);
            art::FrameRect(p, 3, 3, 26, 26, 0);
            for (int i = 0; i < mark; ++i) art::FillRect(p, 8, 8 + i * 6, 16, 3, 15);
            return art::Ico({p});
          }};
}

HWND CreateServiceWindow(HINSTANCE inst, const char* className, const char* iconName,
                         const char* title, WNDPROC proc) {
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hIcon = LoadIcon(inst, iconName);
  wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = className;
  if (!RegisterClass(&wc)) return 0;
  HWND h = CreateWindow(className, title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                        CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, 0, 0, inst, nullptr);
  if (h) ShowWindow(h, SW_SHOWMINNOACTIVE);
  return h;
}

bool ServiceWindowMessage(HWND h, UINT m, WPARAM w, LPARAM, DWORD helpContext, LRESULT* result) {
  *result = 0;
  if (m == WM_QUERYOPEN) return true;
  if (m != WM_SYSCOMMAND) return false;
  if (w == kHelpCommand) {
    WinHelp(h, "pcvosta.hlp", HELP_CONTEXT, helpContext);
    return true;
  }
  const UINT command = static_cast<UINT>(w) & 0xFFF0;
  return command == SC_MAXIMIZE || command == SC_RESTORE;
}

int OpenServiceSocket(int type, int port, const ServiceSocketTexts& t) {
  auto fail = [&](const char* text) {
    MessageBox(0, text, t.title, t.style);
    return -1;
  };
  char network[64] = {};
  GetPrivateProfileString("NVRAM", "net-network-software-type", "", network, sizeof network, "vosta.ini");
  if (!network[0]) return fail("Cannot get network type");
  sockclient::VKDATA info{};
  if (!sockclient::vostsockstart(2, network, nullptr, &info)) return fail(t.noStart);
  const int s = sockclient::socket(vostsock::VKAF_INET, type, 0);
  if (s < 0) return fail(t.noSocket);
  InetAddress a;
  a.port = sockclient::htons(static_cast<WORD>(port));
  if (sockclient::bind(s, &a, sizeof a) != 0) return fail(t.noBind);
  if (type == vostsock::VKSOCK_STREAM && sockclient::listen(s, 1) != 0) return fail(t.noListen);
  return s;
}

void ServeUntilClosing(int s, const std::function<bool()>& closing, const std::function<void()>& serve) {
  while (!closing()) {
    vostsock::SocketSet readable;
    readable.add(s);
    if (sockclient::select(s + 1, &readable, nullptr, nullptr, nullptr) > 0 && readable.has(s)) serve();
  }
}

namespace {

struct CatchPoint {
  CATCHBUF buf{};
  bool armed = false;
};

int16_t ThrowBack() {
  CatchPoint& c = InstanceData<CatchPoint>();
  if (!c.armed) return 0;
  Throw(c.buf, 1);
}

}  // namespace

bool RunInterruptible(const std::function<void()>& loop) {
  sockclient::setintrhook(ThrowBack);
  InstanceData<CatchPoint>().armed = true;
  const int code = Catch(InstanceData<CatchPoint>().buf, loop);
  InstanceData<CatchPoint>().armed = false;
  sockclient::setintrhook(nullptr);
  return code != 0;
}

}  // namespace pcv::services
