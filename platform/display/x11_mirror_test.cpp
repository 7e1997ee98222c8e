#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/display/display.h"
#include "platform/display/x11_mirror.h"
#include "testsupport/pc_fixture.h"

namespace pcv::display {
namespace {

// An Xvfb of our own on a display number no one else uses.
class XvfbTest : public testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    // Xvfb picks a free display number itself and writes it to the pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
    else Stop();
    if (name_.empty()) GTEST_SKIP() << "Xvfb did not start";
  }
  void TearDown() override {
    Stop();
    PcFixture::TearDown();
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  std::unique_ptr<X11Mirror> OpenMirror() {
    std::string error;
    auto m = X11Mirror::Open(name_, &error);
    EXPECT_TRUE(m) << error;
    return m;
  }
  // The colour the mirror's window shows at (x, y), read back from the server.
  uint32_t Shown(const X11Mirror& m, int x, int y) {
    Display* d = XOpenDisplay(name_.c_str());
    if (!d) return 0xDEADu;
    XImage* img = XGetImage(d, m.Window(), x, y, 1, 1, AllPlanes, ZPixmap);
    uint32_t v = img ? static_cast<uint32_t>(XGetPixel(img, 0, 0) & 0xFFFFFF) : 0xDEADu;
    if (img) XDestroyImage(img);
    XCloseDisplay(d);
    return v;
  }
  std::string name_;
  pid_t pid_ = -1;
};

TEST_F(XvfbTest, Mirror_ShowsTheScreenWithItsPalette) {
  auto m = OpenMirror();
  ASSERT_TRUE(m);
  Screen& s = TheScreen();
  s.pixels[10 * s.width + 20] = 249;  // red
  s.pixels[11 * s.width + 20] = 100;
  const BYTE quad[4] = {0x12, 0x34, 0x56, 0};
  SetPalette(100, 1, quad);
  EXPECT_TRUE(m->Refresh());
  EXPECT_FALSE(m->Refresh());  // nothing changed since
  EXPECT_EQ(Shown(*m, 20, 10), 0xFF0000u);
  EXPECT_EQ(Shown(*m, 20, 11), 0x123456u);
  EXPECT_EQ(Shown(*m, 21, 10), 0u);
}

TEST_F(XvfbTest, Mirror_ReportsAClick) {
  auto m = OpenMirror();
  ASSERT_TRUE(m);
  std::vector<MirrorInput> got;
  m->SetInputSink([&](const MirrorInput& in) { got.push_back(in); });
  // The person's click, made by xdotool through the server's XTEST.
  Display* d = XOpenDisplay(name_.c_str());
  ASSERT_NE(d, nullptr);
  const std::string cmd = "DISPLAY=" + name_ + " xdotool mousemove --window " + std::to_string(m->Window()) +
                          " 33 44 click 1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  for (int i = 0; i < 100 && got.empty(); ++i) {
    m->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int i = 0; i < 20; ++i) {
    m->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto down = std::find_if(got.begin(), got.end(), [](const MirrorInput& in) { return in.kind == MirrorInput::ButtonDown; });
  ASSERT_NE(down, got.end());
  EXPECT_EQ(down->x, 33);
  EXPECT_EQ(down->y, 44);
  EXPECT_EQ(down->button, 1);
  EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const MirrorInput& in) { return in.kind == MirrorInput::ButtonUp; }));
  XCloseDisplay(d);
}

TEST_F(XvfbTest, Mirror_SendsOnlyTheChangedRectangles) {
  auto m = OpenMirror();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->SharedMemory());  // a local Xvfb offers MIT-SHM
  Screen& s = TheScreen();
  EXPECT_TRUE(m->Refresh());
  EXPECT_EQ(m->LastFramePixels(), size_t(s.width) * s.height);
  // Two changes far apart: two bands, each as wide as its changes.
  s.pixels[10 * s.width + 20] = 249;
  s.pixels[11 * s.width + 25] = 250;
  s.pixels[300 * s.width + 700] = 251;
  EXPECT_TRUE(m->Refresh());
  EXPECT_EQ(m->LastFrameRects(), 2u);
  EXPECT_EQ(m->LastFramePixels(), 6u * 2 + 1);
  EXPECT_FALSE(m->Refresh());
  EXPECT_EQ(Shown(*m, 20, 10), 0xFF0000u);
  EXPECT_EQ(Shown(*m, 25, 11), 0x00FF00u);
  EXPECT_EQ(Shown(*m, 700, 300), 0xFFFF00u);
}

TEST_F(XvfbTest, Mirror_AttachedInputReachesAWaitingPcAtOnce) {
  // The PC has nothing to do but wait for the window's descriptor: the click
  // reaches it through the poll loop, with no timer of the mirror's pending.
  auto m = OpenMirror();
  ASSERT_TRUE(m);
  m->Attach(pc());
  pcv::Task* waiter = nullptr;
  bool clicked = false;
  m->SetInputSink([&](const MirrorInput& in) {
    if (in.kind != MirrorInput::ButtonDown) return;
    clicked = true;
    pc().scheduler().wake(waiter);
  });
  uint64_t pendingAfterFirstFrame = 0;
  spawn("waiter", [&] {
    waiter = pc().currentTask();
    // Past the first frame the mirror keeps no timer while nothing is drawn.
    pc().clock().after(50, [&] { pc().scheduler().wake(waiter); });
    pc().scheduler().wait();
    pendingAfterFirstFrame = pc().clock().nextWakeDeadline();
    while (!clicked) pc().scheduler().wait();
  });
  const std::string cmd = "DISPLAY=" + name_ + " xdotool mousemove --window " +
                          std::to_string(m->Window()) + " 5 6 click 1";
  std::thread person([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  });
  auto t0 = std::chrono::steady_clock::now();
  run();
  person.join();
  EXPECT_TRUE(clicked);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_EQ(pendingAfterFirstFrame, UINT64_MAX);
  EXPECT_GT(m->LastFrameRects(), 0u);
}

TEST(X11MirrorOpen, NoDisplay_IsAClearError) {
  std::string error;
  EXPECT_FALSE(X11Mirror::Open(":999", &error));
  EXPECT_NE(error.find(":999"), std::string::npos);
}

}  // namespace
}  // namespace pcv::display
