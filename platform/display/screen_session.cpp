// What a PC does with its screen at start and end, by its settings:
//   display.window = 1         mirror the screen in an X window ($DISPLAY)
//   display.screenshot = FILE  write the screen as a PNG file when the PC ends
#include <memory>
#include <string>

#include "platform/display/screenshot.h"
#include "platform/display/x11_mirror.h"
#include "platform/pc/pc.h"

namespace pcv::display {
namespace {

struct ScreenSession {
  std::unique_ptr<X11Mirror> mirror;
  std::string screenshot;
  ~ScreenSession() {
    mirror.reset();
    if (!screenshot.empty() && !WritePng(screenshot, CaptureScreen()))
      Pc::current().report("display: cannot write the screenshot " + screenshot);
  }
};

PcInit init(900, [](Pc& pc) {
  auto& settings = pc.config().settings;
  auto shot = settings.find("display.screenshot");
  auto window = settings.find("display.window");
  const bool wantWindow = window != settings.end() && window->second == "1";
  if (shot == settings.end() && !wantWindow) return;
  TheScreen();  // made first, so it outlives the session
  ScreenSession& s = pc.state<ScreenSession>();
  if (shot != settings.end()) s.screenshot = shot->second;
  if (wantWindow) {
    std::string error;
    s.mirror = X11Mirror::Open("", &error);
    if (s.mirror) {
      if (MirrorInputHandler h = RegisteredMirrorInputHandler()) s.mirror->SetInputSink(h);
      s.mirror->Attach(pc);
    } else
      pc.report("display: " + error);
  }
});

MirrorInputHandler& Handler() {
  static MirrorInputHandler h = nullptr;
  return h;
}

}  // namespace

void RegisterMirrorInputHandler(MirrorInputHandler handler) {
  Handler() = handler;
}
MirrorInputHandler RegisteredMirrorInputHandler() {
  return Handler();
}

}  // namespace pcv::display
