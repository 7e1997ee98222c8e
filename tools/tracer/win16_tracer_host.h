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

 private:
  win16::HWND owner_;
};

}  // namespace pcv::tracer
