// INT 31h dispatch, the vector functions and the real-mode calls.
#include "platform/dpmi/dpmi.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <sstream>

#include "platform/dos/bios.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/realmode.h"
#include "platform/dpmi/dpmi_private.h"
#include "platform/pc/pc.h"

namespace pcv::dpmi {

using namespace detail;
using dos::RealModeRegs;

namespace {

using Handler = void (*)(Regs&);

// One table per function group (AH), indexed by AL; empty rows are
// functions this host does not offer.
constexpr std::array<Handler, 0x0C> kGroup00 = {
    /* 00 */ AllocateDescriptors, FreeDescriptor, SegmentToDescriptor, GetSelectorIncrement,
    /* 04 */ nullptr, nullptr, GetSegmentBase, SetSegmentBase,
    /* 08 */ SetSegmentLimit, SetAccessRights, CreateAlias, GetDescriptor,
};
constexpr std::array<Handler, 0x03> kGroup01 = {AllocateDosMemory, FreeDosMemory, ResizeDosMemory};
constexpr std::array<Handler, 0x06> kGroup02 = {
    GetRealModeVector, SetRealModeVector, nullptr, nullptr, GetProtectedModeVector,
    SetProtectedModeVector,
};
constexpr std::array<Handler, 0x03> kGroup03 = {SimulateInterrupt, CallFarProc, CallIretProc};
constexpr std::array<Handler, 0x01> kGroup04 = {GetVersion};
constexpr std::array<Handler, 0x03> kGroup05 = {GetFreeMemoryInfo, AllocateMemory, FreeMemory};
constexpr std::array<Handler, 0x05> kGroup06 = {nullptr, nullptr, nullptr, nullptr, GetPageSize};

constexpr std::array<std::span<const Handler>, 7> kGroups = {
    std::span<const Handler>(kGroup00), std::span<const Handler>(kGroup01),
    std::span<const Handler>(kGroup02), std::span<const Handler>(kGroup03),
    std::span<const Handler>(kGroup04), std::span<const Handler>(kGroup05),
    std::span<const Handler>(kGroup06),
};

Handler Lookup(uint16_t function) {
  uint8_t group = static_cast<uint8_t>(function >> 8);
  uint8_t index = static_cast<uint8_t>(function);
  if (group >= kGroups.size()) return nullptr;
  auto rows = kGroups[group];
  if (index >= rows.size()) return nullptr;
  return rows[index];
}

// settings["DPMI.Unsupported"]: functions this PC's host refuses.
bool Refused(uint16_t function) {
  auto& s = Pc::current().config().settings;
  auto it = s.find("DPMI.Unsupported");
  if (it == s.end()) return false;
  std::stringstream list(it->second);
  std::string item;
  while (std::getline(list, item, ',')) {
    char* end = nullptr;
    unsigned long v = std::strtoul(item.c_str(), &end, 16);
    if (end != item.c_str() && v == function) return true;
  }
  return false;
}

// Protected-mode vectors: the host's default handlers sit at the system
// code selector, one stub per vector, as the real-mode ones do.
constexpr uint16_t kSystemCodeSel = 0x0028;

struct VectorState {
  VectorState() {
    for (int v = 0; v < 256; ++v) {
      pm[v] = win16::MAKELP(kSystemCodeSel,
                            static_cast<uint16_t>(dos::sysarea::kStubOff + v * dos::sysarea::kStubSize));
    }
  }
  std::array<win16::FARPTR, 256> pm;
};

PcInit init(7, [](Pc& pc) {
  pc.ldt().defineSystem(kSystemCodeSel, win16::RealToLinear(dos::sysarea::kCodeSeg, 0), 0x0FFF,
                        kAccessCode);
});

enum class CallKind { Interrupt, FarProc, IretProc };

// The real-mode side of 0300h-0302h.  SS:SP of zero asks for the host's
// stack; the record keeps the values it came with.
bool RunRealMode(CallKind kind, uint8_t vector, RealModeRegs& regs) {
  uint16_t ss = regs.ss, sp = regs.sp;
  if (ss == 0 && sp == 0) {
    regs.ss = dos::sysarea::kHostStackSeg;
    regs.sp = dos::sysarea::kHostStackTop;
  }
  bool ok = true;
  if (kind == CallKind::Interrupt) {
    dos::CallInterrupt(vector, regs);
  } else {
    auto code = dos::CodeAt(regs.cs, regs.ip);
    if (code == dos::RealModeCode::None) {
      ok = false;
    } else {
      dos::CallRealMode(regs.cs, regs.ip, regs);
    }
  }
  regs.ss = ss;
  regs.sp = sp;
  return ok;
}

// 0300h-0302h: the 50-byte record at ES:DI; CX words of stack to copy.
void RealModeCall(Regs& r, CallKind kind) {
  // Native code has no protected-mode stack to copy words from.
  if (r.cx != 0) return Fail(r, kInvalidValue);
  uint8_t* rec = BufferAt(r.es, r.di, sizeof(RealModeRegs));
  if (!rec) return Fail(r, kInvalidValue);
  RealModeRegs regs;
  std::memcpy(&regs, rec, sizeof regs);
  if (kind != CallKind::Interrupt && dos::CodeAt(regs.cs, regs.ip) == dos::RealModeCode::None) {
    char where[48];
    std::snprintf(where, sizeof where, "DPMI: no real-mode code at %04X:%04X", regs.cs, regs.ip);
    Pc::current().report(where);
    return Fail(r, kInvalidValue);
  }
  RunRealMode(kind, r.bl(), regs);
  // The handler may have freed or moved the record's block; look again.
  rec = BufferAt(r.es, r.di, sizeof(RealModeRegs));
  if (rec) std::memcpy(rec, &regs, sizeof regs);
  Succeed(r);
}

}  // namespace

namespace detail {

uint8_t* BufferAt(uint16_t sel, uint16_t off, uint32_t len) {
  return static_cast<uint8_t*>(Pc::current().ldt().host(win16::MAKELP(sel, off), len));
}

void GetRealModeVector(Regs& r) {
  win16::SEGPTR v = dos::GetVector(r.bl());
  SetPair(r.cx, r.dx, v);
  Succeed(r);
}

void SetRealModeVector(Regs& r) {
  dos::SetVector(r.bl(), Pair(r.cx, r.dx));
  Succeed(r);
}

void GetProtectedModeVector(Regs& r) {
  SetPair(r.cx, r.dx, Pc::current().state<VectorState>().pm[r.bl()]);
  Succeed(r);
}

void SetProtectedModeVector(Regs& r) {
  if (!Pc::current().ldt().valid(r.cx)) return Fail(r, kInvalidSelector);
  Pc::current().state<VectorState>().pm[r.bl()] = Pair(r.cx, r.dx);
  Succeed(r);
}

void SimulateInterrupt(Regs& r) { RealModeCall(r, CallKind::Interrupt); }
void CallFarProc(Regs& r) { RealModeCall(r, CallKind::FarProc); }
void CallIretProc(Regs& r) { RealModeCall(r, CallKind::IretProc); }

void GetVersion(Regs& r) {
  r.ax = 0x005A;  // 0.90
  r.bx = 0x0005;  // 32-bit host, virtual memory
  r.cx = (r.cx & 0xFF00) | 0x03;  // 386
  r.dx = 0x0870;  // master PIC at 08h, slave at 70h
  Succeed(r);
}

}  // namespace detail

void Int31(Regs& regs) {
  bios::RefreshTicks();
  uint16_t function = regs.ax;
  Handler h = Lookup(function);
  if (!h || Refused(function)) return Fail(regs, kUnsupportedFunction);
  h(regs);
}

bool SimulateRealModeInterrupt(int vector, RealModeRegs& regs) {
  if (vector < 0 || vector > 0xFF || Refused(0x0300)) return false;
  return RunRealMode(CallKind::Interrupt, static_cast<uint8_t>(vector), regs);
}

bool CallRealModeProc(RealModeRegs& regs) {
  if (Refused(0x0301)) return false;
  return RunRealMode(CallKind::FarProc, 0, regs);
}

bool CallRealModeProcIret(RealModeRegs& regs) {
  if (Refused(0x0302)) return false;
  return RunRealMode(CallKind::IretProc, 0, regs);
}

}  // namespace pcv::dpmi
