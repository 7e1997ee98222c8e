// The X server's drawing engine: a host Xvfb whose root shows in the
// server's main window, and the PC's input reaching its clients.
#include "xserver/engine/engine_display.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/display/screenshot.h"
#include "platform/gdi/gdi.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "testsupport/host_peer.h"
#include "testsupport/xvfb.h"
#include "xhost/vosta16/vosta16.h"
#include "xserver/testing/xktr_fixture.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace pcv::xktr::testing {
namespace {

using display::Picture;

TEST(EngineOptionsTest, SettingsAsTheyAreGiven) {
  struct Case {
    const char* xvfb;
    const char* screen;
    bool ok;
    bool enabled;
    int number, width, height;
  };
  // clang-format off
  const Case cases[] = {
    {"",      "",         true,  false, -1, 640, 480},
    {"auto",  "",         true,  true,  -1, 640, 480},
    {":7",    "800x600",  true,  true,   7, 800, 600},
    {"12",    "64x64",    true,  true,  12,  64,  64},
    {"x",     "",         false, true,  -1, 640, 480},
    {":",     "",         false, true,  -1, 640, 480},
    {"99999", "",         false, true,  -1, 640, 480},
    {"auto",  "800",      false, true,  -1, 640, 480},
    {"auto",  "10x10",    false, true,  -1, 640, 480},
    {"auto",  "800x-5",   false, true,  -1, 640, 480},
  };
  // clang-format on
  for (const Case& c : cases) {
    EngineOptions o;
    std::string error;
    EXPECT_EQ(ParseEngineOptions(c.xvfb, c.screen, &o, &error), c.ok) << c.xvfb << " " << c.screen;
    EXPECT_EQ(error.empty(), c.ok) << c.xvfb << " " << c.screen;
    if (!c.ok) continue;
    EXPECT_EQ(o.enabled, c.enabled) << c.xvfb;
    EXPECT_EQ(o.number, c.number) << c.xvfb;
    EXPECT_EQ(o.width, c.width) << c.screen;
    EXPECT_EQ(o.height, c.height) << c.screen;
  }
}

// Waits in real time, letting the PC's other tasks run, until `done`.
template <class F>
bool WaitFor(F done, int ms = 10000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    Yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The engine's display name, as the server logs it at its start.
std::string EngineName() {
  const std::string mark = "%XKTR-I-ENGINE, drawing engine on ";
  for (const std::string& line : ServerLog()) {
    if (line.rfind(mark, 0) == 0) return line.substr(mark.size());
  }
  return {};
}

// One pixel of the PC's screen as 0xRRGGBB.
uint32_t PcPixel(int x, int y) {
  Picture p = display::CaptureScreen(display::RECT16{static_cast<int16_t>(x), static_cast<int16_t>(y),
                                                     static_cast<int16_t>(x + 1),
                                                     static_cast<int16_t>(y + 1)});
  if (p.rgb.size() < 3) return 0xFFFFFFFF;
  return static_cast<uint32_t>(p.rgb[0]) << 16 | p.rgb[1] << 8 | p.rgb[2];
}

POINT ServerOrigin() {
  POINT o{0, 0};
  ClientToScreen(FindWindow(kServerClass, nullptr), &o);
  return o;
}

// A server with the settings of `configure`, and `body` run in a task of
// its own once the server serves; the server is stopped after it.
class ServerTest : public XktrTest {
 protected:
  void WithServer(const std::function<void()>& body) {
    spawnServer();
    spawn("client", [&] {
      Start();
      INT cfg = ConnectWhenUp("wincfg");
      ASSERT_GE(cfg, 0);
      VKCLOSESOCKET(cfg);
      body();
      StopServer();
      VKCLEANUP();
    });
    run();
  }
};

class EngineTest : public ServerTest {
 protected:
  void configure(PcConfig& c) override {
    c.settings["xktr.xvfb"] = "auto";
    // More than 64 KB of pixels: the bitmap bits go in bands.
    c.settings["xktr.xvfb-screen"] = "400x200";
  }
  void SetUp() override {
    XktrTest::SetUp();
    installModule(vosta16::Vosta16Module());
  }
};

// The engine's events for `d`, as they come, until `count` arrived.
std::vector<XEvent> TakeEvents(Display* d, size_t count) {
  std::vector<XEvent> got;
  WaitFor([&] {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      got.push_back(e);
    }
    return got.size() >= count;
  });
  return got;
}

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

TEST_F(EngineTest, ClientDrawingShowsAndThePcsInputReachesTheClient) {
  WithServer([&] {
    const HWND server = FindWindow(kServerClass, nullptr);
    RECT client{};
    GetClientRect(server, &client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 200);
    const POINT o = ServerOrigin();
    // The display relays to the engine.
    INT s = ConnectWhenUp("/tmp/.X11-unix/X0");
    ASSERT_GE(s, 0);
    std::string reply = ExchangeSetup(s);
    ASSERT_GE(reply.size(), 8u);
    EXPECT_EQ(reply[0], 1) << "setup accepted";
    VKCLOSESOCKET(s);

    const std::string name = EngineName();
    ASSERT_FALSE(name.empty());
    Display* d = XOpenDisplay(name.c_str());
    ASSERT_NE(d, nullptr) << name;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 20, 30, 100, 60, 0, 0, 0xFF0000);
    XSelectInput(d, w, ButtonPressMask | ButtonReleaseMask | KeyPressMask);
    XMapWindow(d, w);
    XSync(d, False);
    // Red inside the window on the PC's screen; the engine's black around it.
    EXPECT_TRUE(WaitFor([&] { return PcPixel(o.x + 70, o.y + 60) == 0xFF0000; }))
        << std::hex << PcPixel(o.x + 70, o.y + 60);
    EXPECT_EQ(PcPixel(o.x + 10, o.y + 10), 0x000000u);
    EXPECT_EQ(PcPixel(o.x + 20, o.y + 30), 0xFF0000u);
    EXPECT_EQ(PcPixel(o.x + 19, o.y + 30), 0x000000u);

    // A PC window over part of it: what the engine draws there stays under
    // that window, and shows once the window goes.
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "COVER";
    RegisterClass(&wc);
    HWND cover = CreateWindow("COVER", "", WS_POPUP | WS_VISIBLE, o.x + 60, o.y + 40, 40, 40, 0, 0,
                              0, nullptr);
    UpdateWindow(cover);
    XSetWindowBackground(d, w, 0x00FF00);
    XClearWindow(d, w);
    XSync(d, False);
    EXPECT_TRUE(WaitFor([&] { return PcPixel(o.x + 30, o.y + 35) == 0x00FF00; }));
    EXPECT_EQ(PcPixel(o.x + 70, o.y + 50), 0xFFFFFFu) << "the cover stays";
    DestroyWindow(cover);
    EXPECT_TRUE(WaitFor([&] { return PcPixel(o.x + 70, o.y + 50) == 0x00FF00; }))
        << std::hex << PcPixel(o.x + 70, o.y + 50);

    // A click over the window, and outside the server's window one that
    // goes nowhere.
    user::InjectMouse(o.x + 50, o.y + 40, 0);
    user::InjectMouse(o.x + 50, o.y + 40, MK_LBUTTON);
    user::InjectMouse(o.x + 50, o.y + 40, 0);
    user::InjectMouse(o.x - 50, o.y + 40, MK_RBUTTON);
    user::InjectMouse(o.x - 50, o.y + 40, 0);
    std::vector<XEvent> got = TakeEvents(d, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].type, ButtonPress);
    EXPECT_EQ(got[0].xbutton.button, 1u);
    EXPECT_EQ(got[0].xbutton.x, 30);
    EXPECT_EQ(got[0].xbutton.y, 10);
    EXPECT_EQ(got[1].type, ButtonRelease);

    // Keys reach the engine while the server's window is active, as the
    // keysyms of the keys themselves.
    struct Key {
      BYTE vk, scan;
      bool extended;
      KeySym keysym;
    };
    // clang-format off
    const Key keys[] = {
      {'A',       0x1E, false, 'a'},
      {'7',       0x08, false, '7'},
      {0xBA,      0x27, false, ';'},         // punctuation, by its character
      {VK_RETURN, 0x1C, false, 0xFF0D},
      {VK_F1,     0x3B, false, 0xFFBE},
      {VK_UP,     0x48, true,  0xFF52},
      {VK_CONTROL, 0x1D, true, 0xFFE4},      // the right-hand Ctrl
    };
    // clang-format on
    const HWND other = CreateWindow("COVER", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0,
                                    nullptr);
    SetActiveWindow(other);
    user::InjectKey('B', 0x30, true);  // not for the engine
    user::InjectKey('B', 0x30, false);
    WaitFor([] { return false; }, 100);  // the server takes them meanwhile
    SetActiveWindow(server);
    for (const Key& k : keys) {
      user::InjectKey(k.vk, k.scan, true, k.extended);
      user::InjectKey(k.vk, k.scan, false, k.extended);
    }
    DestroyWindow(other);
    got = TakeEvents(d, std::size(keys));
    ASSERT_EQ(got.size(), std::size(keys));
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, KeyPress) << i;
      EXPECT_EQ(XLookupKeysym(&got[i].xkey, 0), keys[i].keysym) << i;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(XPending(d), 0);
    XCloseDisplay(d);
  });
}

class EngineRefusedTest : public ServerTest {
 protected:
  void configure(PcConfig& c) override { c.settings["xktr.xvfb"] = "not a number"; }
};

TEST_F(EngineRefusedTest, BadSettingIsLoggedAndTheDisplayRefused) {
  WithServer([&] {
    EXPECT_LT(Connect("/tmp/.X11-unix/X0"), 0);
    bool logged = false;
    for (const std::string& l : ServerLog()) logged |= l.find("%XKTR-E-ENGINE, xktr.xvfb") == 0;
    EXPECT_TRUE(logged);
  });
}

// A display number whose TCP port (6000 + n) nobody uses on any address.
int FreeDisplayNumber() {
  for (int n = 100 + getpid() % 400; n < 1000; ++n) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(6000 + n));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (free) return n;
  }
  return -1;
}

// End to end: xeyes, a host program, against the PC's display over TCP
// (the network back end is the host's sockets); its window is found on
// the PC's screen, shown in an X window, and a click there reaches it.
class XeyesTest : public EngineTest {
 protected:
  void configure(PcConfig& c) override {
    EngineTest::configure(c);
    outer_ = std::make_unique<pcv::testing::Xvfb>("1024x768x24");
    if (outer_->display().empty()) return;
    if (const char* old = std::getenv("DISPLAY")) oldDisplay_ = old;
    setenv("DISPLAY", outer_->display().c_str(), 1);
    c.settings["display.window"] = "1";
    number_ = FreeDisplayNumber();
    c.settings["xktr.display"] = std::to_string(number_);
  }
  void SetUp() override {
    EngineTest::SetUp();
    installModule(winsock::WinsockModule());
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=winsock\n");
  }
  void TearDown() override {
    EngineTest::TearDown();
    if (oldDisplay_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", oldDisplay_.c_str(), 1);
    outer_.reset();
  }
  std::unique_ptr<pcv::testing::Xvfb> outer_;
  std::string oldDisplay_;
  int number_ = -1;
};

// The top-level window of the engine named `name`.
Window FindTopLevel(Display* d, const char* name) {
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    char* title = nullptr;
    if (XFetchName(d, children[i], &title) && title) {
      if (std::string(title) == name) found = children[i];
      XFree(title);
    }
  }
  if (children) XFree(children);
  return found;
}

TEST_F(XeyesTest, XeyesShowsOnThePcsScreenAndTakesAClick) {
  if (!outer_ || outer_->display().empty()) GTEST_SKIP() << "Xvfb did not start";
  ASSERT_GE(number_, 0);
  const std::string outer = outer_->display();
  const int number = number_;
  const std::string shot = (root_ / "screen.png").string();
  WithServer([&] {
    const std::string name = EngineName();
    ASSERT_FALSE(name.empty());
    Display* d = XOpenDisplay(name.c_str());
    ASSERT_NE(d, nullptr);
    pcv::testing::HostProcess xeyes({"xeyes", "-display", "127.0.0.1:" + std::to_string(number)});
    ASSERT_TRUE(xeyes.started());
    Window eyes = 0;
    ASSERT_TRUE(WaitFor([&] { return (eyes = FindTopLevel(d, "xeyes")) != 0; }, 20000));
    XWindowAttributes at{};
    ASSERT_TRUE(XGetWindowAttributes(d, eyes, &at));
    XSelectInput(d, eyes, ButtonPressMask);
    XSync(d, False);

    // The PC's screen shows the engine's picture of xeyes: nearly every
    // pixel within the palette's step of the engine's own.
    const POINT o = ServerOrigin();
    const display::RECT16 area{static_cast<int16_t>(o.x + at.x), static_cast<int16_t>(o.y + at.y),
                               static_cast<int16_t>(o.x + at.x + at.width),
                               static_cast<int16_t>(o.y + at.y + at.height)};
    int close = 0, dark = 0, light = 0;
    const int total = at.width * at.height;
    auto compare = [&] {
      XImage* img = XGetImage(d, DefaultRootWindow(d), at.x, at.y, static_cast<unsigned>(at.width),
                              static_cast<unsigned>(at.height), AllPlanes, ZPixmap);
      if (!img) return false;
      if (!display::WritePng(shot, display::CaptureScreen(area))) {
        XDestroyImage(img);
        return false;
      }
      const std::optional<Picture> pic = display::ReadPng(shot);
      close = dark = light = 0;
      for (int y = 0; pic && y < at.height; ++y) {
        for (int x = 0; x < at.width; ++x) {
          const unsigned long p = XGetPixel(img, x, y);
          const int want[3] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                               static_cast<int>(p & 0xFF)};
          const uint8_t* got = &pic->rgb[3 * (static_cast<size_t>(y) * at.width + x)];
          bool near = true;
          for (int k = 0; k < 3; ++k) near &= std::abs(got[k] - want[k]) <= 40;
          close += near;
          dark += got[0] + got[1] + got[2] < 90;
          light += got[0] + got[1] + got[2] > 600;
        }
      }
      XDestroyImage(img);
      // xeyes draws white eyes outlined in black.
      return close * 100 >= total * 98 && dark > total / 50 && light > total / 4;
    };
    EXPECT_TRUE(WaitFor(compare)) << close << " of " << total << " pixels match; dark " << dark
                                  << ", light " << light;

    // A person clicks the left eye in the X window that shows the PC's
    // screen (between the eyes the window has no shape, so no input).
    const int ex = at.x + at.width / 4, ey = at.y + at.height / 2;
    const int cx = o.x + ex, cy = o.y + ey;
    const std::string cmd = "DISPLAY=" + outer +
                            " xdotool search --sync --name '^PC-Vosta$' mousemove --window %1 " +
                            std::to_string(cx) + " " + std::to_string(cy) + " click 1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    XEvent e{};
    EXPECT_TRUE(WaitFor([&] {
      while (XPending(d)) {
        XNextEvent(d, &e);
        if (e.type == ButtonPress) return true;
      }
      return false;
    }));
    EXPECT_EQ(e.type, ButtonPress);
    EXPECT_EQ(e.xbutton.button, 1u);
    EXPECT_EQ(e.xbutton.x_root, ex);
    EXPECT_EQ(e.xbutton.y_root, ey);
    XCloseDisplay(d);
    xeyes.stop();
  });
}

}  // namespace
}  // namespace pcv::xktr::testing
