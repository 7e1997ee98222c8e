// The back-end DLL shell's entries.
#include "netback/shell/dll_shell.h"

#include <stdexcept>
#include <utility>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace pcv::net {

namespace {

struct Lock {
  explicit Lock(DllShellData& d) : d_(d) {
    // NetLock: the test-and-set is one exchange; tasks only switch in Yield.
    while (std::exchange(d_.busy, BYTE{1}) == 1) win16::Yield();
  }
  ~Lock() { d_.busy = 0; }  // NetUnlock
  DllShellData& d_;
};

void Run(const BackEnd& b, DllShellData& d, FARPTR record, bool clearError) {
  auto* rec = static_cast<NetConfigTable*>(win16::HostPtrOf(record, sizeof(NetConfigTable)));
  if (!rec) return;
  if (clearError) rec->error = 0;
  auto* own = static_cast<uint8_t*>(win16::GlobalLock(d.ownTextBlock));
  NetCall call(*rec, false, d.backEndState.get(), own, win16::GlobalLockFar(d.ownTextBlock));
  NetRunHandler(b, call);
  if (own) {
    win16::GlobalUnlock(d.ownTextBlock);
    win16::GlobalUnlock(d.ownTextBlock);
  }
}

}  // namespace

DllShellData& ShellData(const BackEnd& b) {
  if (!b.dll) throw std::logic_error("back end without a DLL build");
  return DllData<DllShellData>(*b.dll);
}

WORD ShellInitNet(const BackEnd& b, FARPTR record) {
  DllShellData& d = ShellData(b);
  if (d.useCount++ > 0) return 1;
  auto* rec = static_cast<NetConfigTable*>(win16::HostPtrOf(record, sizeof(NetConfigTable)));
  if (!d.ownTextBlock) {
    d.ownTextBlock = win16::GlobalAlloc(win16::GMEM_FIXED | win16::GMEM_DDESHARE | win16::GMEM_ZEROINIT,
                                        kOwnTextSize);
  }
  if (b.newState && !d.backEndState) d.backEndState = b.newState();
  bool ready = rec && d.ownTextBlock;
  if (ready && b.initBackEnd) {
    auto* own = static_cast<uint8_t*>(win16::GlobalLock(d.ownTextBlock));
    NetCall call(*rec, false, d.backEndState.get(), own, win16::GlobalLockFar(d.ownTextBlock));
    win16::GlobalUnlock(d.ownTextBlock);
    ready = b.initBackEnd(call);
    win16::GlobalUnlock(d.ownTextBlock);
  }
  if (!ready) {
    win16::MessageBox(0,
                      "Network software cannot be accessed.  Please install the necessary "
                      "network software.",
                      nullptr, win16::MB_TASKMODAL | win16::MB_ICONEXCLAMATION);
    // A failed start is undone, so that a later INITNET initialises again
    // instead of reporting success on nothing.
    --d.useCount;
    return 0;
  }
  d.record = record;
  rec->signature = kNetSignature;
  rec->size = kNetRecordSize;
  rec->hooked = 1;  // as a module that hooked its vector: nothing to free
  rec->typeCode = b.info.typeCode;
  return 1;
}

WORD ShellNetEntry(const BackEnd& b) {
  DllShellData& d = ShellData(b);
  if (!d.record) return 0xFFFF;
  Lock lock(d);
  Run(b, d, d.record, true);
  auto* rec = static_cast<NetConfigTable*>(win16::HostPtrOf(d.record, sizeof(NetConfigTable)));
  return rec ? rec->result : 0xFFFF;
}

WORD ShellAuxEntry(const BackEnd& b, FARPTR record) {
  DllShellData& d = ShellData(b);
  Lock lock(d);
  FARPTR saved = d.record;
  d.record = record;
  Run(b, d, record, false);
  d.record = saved;
  return 0;
}

void ShellCloseNet(const BackEnd& b) { --ShellData(b).useCount; }

int ShellWep(const BackEnd& b) {
  if (!b.dll || !kernel::FindLoadedByDef(*b.dll)) return 1;
  DllShellData& d = ShellData(b);
  if (d.ownTextBlock) win16::GlobalFree(d.ownTextBlock);
  d.ownTextBlock = 0;
  return 1;
}

}  // namespace pcv::net
