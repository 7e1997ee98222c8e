// The SYSTEM driver module.  Ordinals follow SYSTEM.DRV of Windows 3.1.
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/system/system.h"

namespace pcv::system {
namespace {

using namespace win16;

// The counter's linear address, once SYSTEM is loaded.
struct Counter {
  uint32_t linear = 0;
};

int SystemLibMain(HINSTANCE, WORD dataSeg, WORD, LPSTR) {
  Pc::current().state<Counter>().linear = GetSelectorBase(dataSeg) + kCounterOffset;
  MirrorTicks(GetTickCount());
  return 1;
}

const ModuleDef kSystem{
    .name = "SYSTEM",
    .fileName = "SYSTEM.DRV",
    .kind = ModuleKind::Library,
    .exports =
        {
            // clang-format off
            // ordinal, name, entry
            {6,    "GetSystemMSecCount",  PCV_PROC(GetSystemMSecCount)},
            // clang-format on
        },
    .libMain = SystemLibMain,
    .heapSize = 0,
    .boot = true,
};
ModuleRegistration reg(kSystem);

}  // namespace

void MirrorTicks(uint32_t ticks) {
  if (const uint32_t at = Pc::current().state<Counter>().linear) Pc::current().memory().write32(at, ticks);
}

}  // namespace pcv::system

namespace win16 {

DWORD GetSystemMSecCount() { return GetTickCount(); }

}  // namespace win16
