// The tracer's boxes through USER's MessageBox, owned by the frame window.
#pragma once

#include "platform/kernel/types.h"
#include "tools/tracer/tracer_seams.h"

namespace pcv::tracer {

class Win16TracerHost : public TracerHost {
 public:
  explicit Win16TracerHost(win16::HWND owner = 0) : owner_(owner) {}
  void SetOwner(win16::HWND owner) { owner_ = owner; }
  int MessageBox(std::string_view text, std::string_view title, unsigned style) override;
  // The direct link: commands to the X server's window, found anew each time.
  PostResult PostServerCommand(uint16_t code, uint16_t argument) override;
  // Timer 113 on the owner, at 500 ms, for up to 10 ticks.
  bool WaitForServer() override;
  void YieldToTasks(int times) override;

 private:
  win16::HWND owner_;
};

}  // namespace pcv::tracer
