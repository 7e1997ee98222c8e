#include "platform/dos/dos3call.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dos/dta.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/mcb.h"
#include "platform/dos/process_private.h"
#include "platform/dos/realmode.h"
#include "platform/kernel/far_string.h"
#include "platform/kernel/fault.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::dos {
namespace {

using win16::FARPTR;
using win16::MAKELP;

constexpr uint16_t kChunk = 0x1000;     // bytes of a read or write moved at a time
constexpr uint16_t kSecondName = 0x80;  // where a second file name goes (56h)
constexpr uint16_t kFindRecord = 0x100;
constexpr uint16_t kFindRecordSize = 43;

// The protected-mode DTA set through DOS3Call 1Ah, per task.
struct ProtectedDta {
  FARPTR dta = 0;
};
ProtectedDta& PmDta() {
  Pc& pc = Pc::current();
  if (Task* t = pc.currentTask()) return t->state_of<ProtectedDta>();
  return pc.state<ProtectedDta>();
}

// One call's buffers in conventional memory, gone when the call is done.
class Transfer {
 public:
  Transfer() : seg_(Pc::current().state<McbChain>().allocate(kChunk / 16, McbChain::kOwnerDos)) {}
  ~Transfer() {
    if (seg_) Pc::current().state<McbChain>().free(seg_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  uint16_t seg() const { return seg_; }
  uint8_t* at(uint16_t off, uint32_t len) const { return RealModeBytes(seg_, off, len); }

 private:
  uint16_t seg_;
};

void Fail(RealModeRegs& r, uint16_t err) {
  r.setAx(err);
  r.setCarry(true);
}

// The bytes behind a protected-mode pointer; a pointer that does not reach
// `len` bytes faults the caller, as the processor would.
uint8_t* Pm(uint16_t sel, uint16_t off, uint32_t len) {
  return static_cast<uint8_t*>(win16::MustHostPtr(MAKELP(sel, off), len ? len : 1));
}

// Copies the name at sel:off to the transfer block at `to`.
void Name(const Transfer& t, uint16_t sel, uint16_t off, uint16_t to) {
  std::string s;
  if (!ReadFarString(MAKELP(sel, off), &s, kSecondName - 1)) {
    RaiseGpFault("DOS3Call: a file name without its NUL within reach");
  }
  std::memcpy(t.at(to, static_cast<uint32_t>(s.size() + 1)), s.c_str(), s.size() + 1);
}

// INT 21h with DS and ES pointing at the transfer block; the caller's own
// segment registers come back afterwards.
void Call(RealModeRegs& r, const Transfer& t) {
  const uint16_t ds = r.ds, es = r.es;
  r.ds = r.es = t.seg();
  if (!CallInterrupt(0x21, r)) Fail(r, 1);
  r.ds = ds;
  r.es = es;
}

// A function with one file name at DS:(the register `reg` names).
void OneName(RealModeRegs& r, const Transfer& t, uint32_t RealModeRegs::*reg) {
  const uint32_t keep = r.*reg;
  Name(t, r.ds, static_cast<uint16_t>(keep), 0);
  r.*reg = keep & 0xFFFF0000u;
  Call(r, t);
  r.*reg = (r.*reg & 0xFFFF0000u) | (keep & 0xFFFF);
}

// 3Fh and 40h in pieces, the count first clipped to DS:DX's limit.
void ReadWrite(RealModeRegs& r, const Transfer& t, bool read) {
  const uint32_t want = std::min<uint32_t>(r.cx(), FarRoom(MAKELP(r.ds, r.dx())));
  if (r.cx() && !want) Pm(r.ds, r.dx(), 1);  // faults
  uint8_t* buf = want ? Pm(r.ds, r.dx(), want) : nullptr;
  if (!read && want == 0) {  // a write of 0 bytes sets the file's size
    return Call(r, t);
  }
  uint32_t done = 0;
  const uint16_t handle = r.bx();
  while (done < want) {
    const auto n = static_cast<uint16_t>(std::min<uint32_t>(kChunk, want - done));
    RealModeRegs x = r;
    x.setAh(read ? 0x3F : 0x40);
    x.setBx(handle);
    x.setCx(n);
    x.setDx(0);
    if (!read) std::memcpy(t.at(0, n), buf + done, n);
    Call(x, t);
    if (x.carry()) {
      if (done == 0) return Fail(r, x.ax());
      break;
    }
    if (read) std::memcpy(buf + done, t.at(0, x.ax()), x.ax());
    done += x.ax();
    if (x.ax() < n) break;
  }
  r.setAx(static_cast<uint16_t>(done));
  r.setCarry(false);
}

// 4Eh/4Fh through the protected-mode DTA, when the caller set one.
void Find(RealModeRegs& r, const Transfer& t) {
  const FARPTR dta = PmDta().dta;
  const uint16_t dx = r.dx();
  if (!dta) {
    if (r.ah() == 0x4E) Name(t, r.ds, dx, 0);
    r.setDx(0);
    Call(r, t);
    r.setDx(dx);
    return;
  }
  uint8_t* pm = Pm(win16::SELECTOROF(dta), win16::OFFSETOF(dta), kFindRecordSize);
  auto& task = detail::TaskDos();
  const detail::DosTaskState keep = task;
  std::memcpy(t.at(kFindRecord, kFindRecordSize), pm, kFindRecordSize);
  SetDta(t.seg(), kFindRecord);
  if (r.ah() == 0x4E) Name(t, r.ds, dx, 0);
  r.setDx(0);
  Call(r, t);
  r.setDx(dx);
  task.dtaSet = keep.dtaSet;
  task.dtaSeg = keep.dtaSeg;
  task.dtaOff = keep.dtaOff;
  std::memcpy(pm, t.at(kFindRecord, kFindRecordSize), kFindRecordSize);
}

// Functions with no pointer in their registers: DOS gets them as they are.
bool PointerFree(const RealModeRegs& r) {
  switch (r.ah()) {
    case 0x01: case 0x02: case 0x06: case 0x07: case 0x08: case 0x0B: case 0x0C:
    case 0x0D: case 0x0E: case 0x19: case 0x2A: case 0x2B: case 0x2C: case 0x2D:
    case 0x2E: case 0x30: case 0x33: case 0x36: case 0x3E: case 0x42: case 0x45:
    case 0x46: case 0x4C: case 0x4D: case 0x54: case 0x57: case 0x59: case 0x62:
    case 0x67: case 0x68:
      return true;
    case 0x44:  // IOCTL, but not the reads and writes of control data
      return r.al() != 0x02 && r.al() != 0x03 && r.al() != 0x04 && r.al() != 0x05;
    default:
      return false;
  }
}

}  // namespace
}  // namespace pcv::dos

namespace win16 {

using namespace pcv::dos;

void DOS3Call(RealModeRegs& r) {
  if (PointerFree(r)) {
    if (!pcv::dos::CallInterrupt(0x21, r)) Fail(r, 1);
    return;
  }
  const uint8_t ah = r.ah();
  if (ah == 0x1A) {  // the DTA stays the caller's far pointer
    PmDta().dta = MAKELP(r.ds, r.dx());
    return;
  }
  if (ah == 0x2F) {
    const FARPTR dta = PmDta().dta;
    r.es = dta ? SELECTOROF(dta) : static_cast<uint16_t>(GetCurrentPDB());
    r.setBx(dta ? OFFSETOF(dta) : 0x80);
    return;
  }
  Transfer t;
  if (!t.seg()) return Fail(r, 8);  // no conventional memory for the transfer
  switch (ah) {
    case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x41: case 0x43: case 0x5B:
      return OneName(r, t, &RealModeRegs::edx);
    case 0x6C:
      return OneName(r, t, &RealModeRegs::esi);
    case 0x56: {
      const uint16_t dx = r.dx(), di = r.di();
      Name(t, r.ds, dx, 0);
      Name(t, r.es, di, kSecondName);
      r.setDx(0);
      r.setDi(kSecondName);
      Call(r, t);
      r.setDx(dx);
      r.setDi(di);
      return;
    }
    case 0x47: {  // 64 bytes of current directory at DS:SI
      uint8_t* out = Pm(r.ds, r.si(), 64);
      const uint16_t si = r.si();
      r.setSi(0);
      Call(r, t);
      r.setSi(si);
      if (!r.carry()) std::memcpy(out, t.at(0, 64), 64);
      return;
    }
    case 0x3F:
    case 0x40:
      return ReadWrite(r, t, ah == 0x3F);
    case 0x4E:
    case 0x4F:
      return Find(r, t);
    case 0x09: {
      const uint32_t room = std::min<uint32_t>(pcv::FarRoom(MAKELP(r.ds, r.dx())), kChunk - 1);
      const uint8_t* s = Pm(r.ds, r.dx(), room);
      const void* end = std::memchr(s, '$', room);
      if (!end) pcv::RaiseGpFault("DOS3Call: a text without its '$' within reach");
      const auto n = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - s) + 1;
      std::memcpy(t.at(0, n), s, n);
      const uint16_t dx = r.dx();
      r.setDx(0);
      Call(r, t);
      r.setDx(dx);
      return;
    }
    default:
      return Fail(r, 1);
  }
}

}  // namespace win16
