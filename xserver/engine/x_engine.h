// The server's connection to its drawing engine: the root window's
// damage as it happens, its pixels, and input made up through XTEST.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pcv::xktr {

struct EngineRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class XEngine {
 public:
  // Connects to the engine at `display` (":N"); null, with the reason,
  // when it cannot be reached or lacks the DAMAGE or XTEST extension.
  static std::unique_ptr<XEngine> Open(const std::string& display, std::string* error);
  ~XEngine();
  XEngine(const XEngine&) = delete;
  XEngine& operator=(const XEngine&) = delete;

  int fd() const;
  int width() const { return width_; }
  int height() const { return height_; }
  // False once the engine has gone (its connection broke).
  bool alive() const;

  // Reads what the engine sent and hands back the parts of the root
  // damaged since the last call, each inside the screen.
  std::vector<EngineRect> takeDamage();
  // The pixels of `r` (inside the screen) as 0x00RRGGBB, row by row;
  // empty when they could not be read.
  std::vector<uint32_t> pixels(const EngineRect& r);

  // Input as if from the engine's own devices.
  void moveTo(int x, int y);
  void button(int number, bool down);  // 1 left, 2 middle, 3 right
  void key(uint32_t keysym, bool down);
  void flush();

 private:
  XEngine() = default;
  void* display_ = nullptr;
  unsigned long damage_ = 0;
  int damageEvent_ = 0;
  int width_ = 0, height_ = 0;
  int shiftR_ = 16, shiftG_ = 8, shiftB_ = 0;
};

}  // namespace pcv::xktr
