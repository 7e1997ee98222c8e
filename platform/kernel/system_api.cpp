// KERNEL's error mode and the free-resource figures.
#include <algorithm>

#include "platform/kernel/kernel.h"
#include "platform/kernel/tasks.h"
#include "platform/pc/pc.h"

namespace pcv::kernel {
namespace {
struct ErrorModeState {
  win16::UINT mode = 0;
};
}  // namespace

win16::UINT CurrentErrorMode() {
  Task* t = Pc::current().currentTask();
  return t ? t->state_of<ErrorModeState>().mode : 0;
}

}  // namespace pcv::kernel

namespace win16 {

using namespace pcv;

UINT SetErrorMode(UINT mode) {
  Task* t = Pc::current().currentTask();
  if (!t) return 0;
  auto& s = t->state_of<kernel::ErrorModeState>();
  UINT old = s.mode;
  s.mode = mode;
  return old;
}

UINT GetFreeSystemResources(UINT which) {
  auto& config = Pc::current().config();
  auto percent = [&](const char* key) {
    return static_cast<UINT>(std::min<uint32_t>(config.numberSetting(key).value_or(90), 100));
  };
  UINT gdi = percent("gdi-resources");
  UINT user = percent("user-resources");
  switch (which) {
    case GFSR_GDIRESOURCES:
      return gdi;
    case GFSR_USERRESOURCES:
      return user;
    default:
      return std::min(gdi, user);
  }
}

}  // namespace win16
