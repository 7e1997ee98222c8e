// The drawing engine as the PC shows it.  A host Xvfb draws what the X
// clients ask for; the server's main window shows the engine's root,
// redrawn from its damage reports through VOSTA16's bitmap bits, blit and
// palette services, and the PC's keyboard and mouse reach the engine from
// VOSTA16's event queue, made up there through XTEST.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/types.h"
#include "xhost/vosta16/event_queue.h"
#include "xserver/engine/vosta16_calls.h"
#include "xserver/engine/x_engine.h"
#include "xserver/engine/xvfb_process.h"

namespace pcv::xktr {

using namespace win16;

// What the PC's settings ask of the engine.
struct EngineOptions {
  bool enabled = false;
  int number = -1;  // the engine's display number; -1 picks a free one
  int width = 640, height = 480;
};
// "xktr.xvfb" ("auto", or a display number ":N" or "N") and
// "xktr.xvfb-screen" ("WxH"); false with the reason for a bad value.
bool ParseEngineOptions(const std::string& xvfb, const std::string& screen, EngineOptions* out,
                        std::string* error);

class EngineDisplay {
 public:
  EngineDisplay() = default;
  ~EngineDisplay() { stop(); }
  EngineDisplay(const EngineDisplay&) = delete;
  EngineDisplay& operator=(const EngineDisplay&) = delete;

  // Starts the engine and connects to it; false, with the reason, when it
  // cannot be had.  Runs in the server's task.
  bool start(const EngineOptions& options, std::string* error);
  // The window that shows the engine's root from its client area's corner;
  // registers this task with VOSTA16's event queue, waking it with `wake`.
  bool attach(HWND window, UINT wake, std::string* error);
  void stop();

  bool running() const { return engine_ != nullptr; }
  // Where X clients are relayed to: the engine's local socket.
  std::string socketPath() const { return xvfb_.socketPath(); }
  const std::string& display() const { return xvfb_.display(); }
  int fd() const { return engine_ ? engine_->fd() : -1; }
  // The main window's size for a client area of the engine's screen.
  int width() const { return engine_ ? engine_->width() : 0; }
  int height() const { return engine_ ? engine_->height() : 0; }

  // Redraws what was damaged and hands queued input to the engine.  True
  // when more may wait already (the next wait should not block).
  bool serve();
  // WM_PAINT of the main window.
  void paint(HWND window);

  // The palette index the window shows for an engine colour (0xRRGGBB).
  BYTE indexOf(uint32_t rgb);

 private:
  void redraw(const std::vector<EngineRect>& rects);
  void show(const EngineRect& r);
  void refreshPalette();
  void drainInput();
  void key(const vosta16::EventRecord& r);

  XvfbProcess xvfb_;
  std::unique_ptr<XEngine> engine_;
  Vosta16Calls v16_;
  HWND window_ = 0;
  HBITMAP bitmap_ = 0;
  HGLOBAL block_ = 0;   // the engine's screen as palette indices
  DWORD rowBytes_ = 0;
  BYTE* queue_ = nullptr;  // VOSTA16's event queue
  bool hooked_ = false;
  std::array<BYTE, 1024> palette_{};  // the physical palette the map was made for
  std::vector<int16_t> map_;  // 15-bit colour -> palette index, -1 not yet looked up
  int buttonsFromInside_ = 0;  // buttons that went down over the window
};

}  // namespace pcv::xktr
