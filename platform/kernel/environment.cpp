#include "platform/kernel/environment.h"

#include <cstring>
#include <string>

#include "platform/dos/environment.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace win16 {

using namespace pcv;

namespace {
struct EnvBlock {
  HGLOBAL handle = 0;
  DWORD size = 0;
};

struct HostEnvBlock {
  EnvBlock block;
};
}  // namespace

FARPTR GetDOSEnvironment() {
  Pc& pc = Pc::current();
  EnvBlock& b = pc.currentTask() ? pc.currentTask()->state_of<EnvBlock>() : pc.state<HostEnvBlock>().block;
  std::string bytes = dos::BuildEnvironmentBlock(dos::TaskEnvironment());
  if (!b.handle || b.size < bytes.size()) {
    if (b.handle) GlobalFree(b.handle);
    // Room to grow a little before the block must move.
    DWORD size = static_cast<DWORD>((bytes.size() + 256) & ~DWORD(15));
    b.handle = GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size);
    b.size = b.handle ? size : 0;
    if (!b.handle) return 0;
  }
  auto* p = static_cast<char*>(GlobalLock(b.handle));
  if (!p) return 0;
  std::memset(p, 0, b.size);
  std::memcpy(p, bytes.data(), bytes.size());
  return FarPtrOf(p);
}

}  // namespace win16
