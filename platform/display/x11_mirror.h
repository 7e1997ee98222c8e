// A window on an X display that mirrors the PC's screen, palette applied,
// and reports the person's mouse and keyboard there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pcv {
class Pc;
}

namespace pcv::display {

// What the person did in the window, in screen pixels.
struct MirrorInput {
  enum Kind { Move, ButtonDown, ButtonUp, KeyDown, KeyUp } kind = Move;
  int x = 0, y = 0;
  int button = 0;        // 1 left, 2 middle, 3 right
  uint32_t keysym = 0;   // the X keysym of a key
  unsigned keycode = 0;  // the X key code
};

// Where the input of the window a PC opens by its settings goes: USER
// registers its translation into the PC's hardware events (static
// registration, like a module's).
using MirrorInputHandler = void (*)(const MirrorInput&);
void RegisterMirrorInputHandler(MirrorInputHandler handler);
MirrorInputHandler RegisteredMirrorInputHandler();

class X11Mirror {
 public:
  // Opens the window on display `name` (empty: $DISPLAY); null with `error`
  // set when there is no display.
  static std::unique_ptr<X11Mirror> Open(const std::string& name, std::string* error);
  ~X11Mirror();
  X11Mirror(const X11Mirror&) = delete;
  X11Mirror& operator=(const X11Mirror&) = delete;

  // Copies what changed on the screen since the last copy into the window,
  // as the rectangles that changed (everything with force or after a
  // palette change); returns whether it copied anything.
  bool Refresh(bool force = false);
  // Serves the window from the PC's poll loop: X events as soon as the
  // connection has them, and a frame `ms` milliseconds of the PC's clock
  // after the screen is drawn on; nothing while the screen stays as it is.
  // Ends with the PC.
  void Attach(Pc& pc, int ms = 15);
  // Handles the X events that are waiting (exposures, input).
  void Pump();
  void SetInputSink(std::function<void(const MirrorInput&)> sink) { sink_ = std::move(sink); }

  unsigned long Window() const { return window_; }
  // Whether frames go through MIT-SHM (the server offered it and could
  // attach our segment), and the pixels and rectangles the last frame sent.
  bool SharedMemory() const { return shm_ != nullptr; }
  size_t LastFramePixels() const { return lastPixels_; }
  size_t LastFrameRects() const { return lastRects_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  X11Mirror() = default;
  void ScheduleFrame();
  void MakeImage();
  void Send(int x, int y, int w, int h, const uint32_t* lut);

  void* display_ = nullptr;  // Display*
  unsigned long window_ = 0;
  void* gc_ = nullptr;     // GC
  void* image_ = nullptr;  // XImage*
  void* shm_ = nullptr;    // XShmSegmentInfo*, when the image is shared
  int width_ = 0, height_ = 0;
  int shiftR_ = 16, shiftG_ = 8, shiftB_ = 0;
  std::vector<uint8_t> shown_;
  uint64_t shownPalette_ = ~0ull;
  std::function<void(const MirrorInput&)> sink_;
  int watch_ = -1;
  uint64_t timer_ = 0;
  int frameMs_ = 15;
  size_t lastPixels_ = 0, lastRects_ = 0;
  Pc* pc_ = nullptr;
};

}  // namespace pcv::display
