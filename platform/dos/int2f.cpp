#include "platform/dos/int2f.h"

#include <map>
#include <vector>

#include "platform/dos/interrupts.h"
#include "platform/dos/realmode.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

namespace {

// Virtual-device entries live at a system code selector, 4 bytes apart,
// each a RETF byte (the call returns at once if anything ever ran it).
constexpr uint16_t kDeviceSel = 0x0030;
constexpr uint16_t kSlotSize = 4;
constexpr uint16_t kSlots = sysarea::kVxdEntrySize / kSlotSize;

struct Multiplex {
  bool windowsRunning = true;
  std::map<uint16_t, uint16_t> slotOf;            // device id -> slot
  std::map<uint16_t, VirtualDeviceEntry> bySlot;  // slot -> entry
  std::vector<std::pair<int, MultiplexHandler>> chain;
  int nextId = 1;
};

Multiplex& State() { return Pc::current().state<Multiplex>(); }

void EnhancedModeCheck(uint16_t& ax) {
  if (!State().windowsRunning) return;  // AL stays 00h: not running
  uint16_t winVersion = static_cast<uint16_t>(Pc::current().config().version);
  // GetVersion's low word: major in the low byte, minor in the high byte,
  // as 1600h returns them in AL and AH.
  ax = winVersion;
}

// 1684h from protected mode: BX = device id.
void DeviceEntry(dpmi::Regs& r) {
  auto& s = State();
  auto it = s.slotOf.find(r.bx);
  if (!s.windowsRunning || it == s.slotOf.end()) {
    r.es = 0;
    r.di = 0;
    return;
  }
  r.es = kDeviceSel;
  r.di = static_cast<uint16_t>(it->second * kSlotSize);
}

bool RunChain(RealModeRegs& r) {
  // A copy: a handler may add or remove handlers.
  auto chain = State().chain;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it->second(r)) return true;
  }
  return false;
}

// The system's INT 2Fh in real mode.
void Int2F(RealModeRegs& r) {
  if (r.ax() == 0x1600) {
    uint16_t ax = r.ax();
    EnhancedModeCheck(ax);
    r.setAx(ax);
    return;
  }
  if (r.ax() == 0x1684) {
    // Virtual devices here offer protected-mode entries only.
    r.es = 0;
    r.setDi(0);
    return;
  }
  RunChain(r);
}

PcInit init(20, [](Pc& pc) {
  pc.ldt().defineSystem(kDeviceSel, sysarea::kVxdEntryBase, sysarea::kVxdEntrySize - 1,
                        kAccessCode);
  for (uint32_t a = 0; a < sysarea::kVxdEntrySize; a += kSlotSize) {
    pc.memory().write8(sysarea::kVxdEntryBase + a, 0xCB);
  }
  RegisterInterrupt(0x2F, Int2F);
});

}  // namespace

win16::FARPTR RegisterVirtualDevice(uint16_t id, VirtualDeviceEntry entry) {
  auto& s = State();
  auto it = s.slotOf.find(id);
  uint16_t slot;
  if (it != s.slotOf.end()) {
    slot = it->second;
  } else {
    slot = 0;
    while (slot < kSlots && s.bySlot.count(slot)) ++slot;
    if (slot == kSlots) return 0;
    s.slotOf[id] = slot;
  }
  s.bySlot[slot] = std::move(entry);
  return win16::MAKELP(kDeviceSel, static_cast<uint16_t>(slot * kSlotSize));
}

void UnregisterVirtualDevice(uint16_t id) {
  auto& s = State();
  auto it = s.slotOf.find(id);
  if (it == s.slotOf.end()) return;
  s.bySlot.erase(it->second);
  s.slotOf.erase(it);
}

bool CallVirtualDevice(win16::FARPTR entry, dpmi::Regs& regs) {
  if (win16::SELECTOROF(entry) != kDeviceSel || win16::OFFSETOF(entry) % kSlotSize) return false;
  auto& s = State();
  auto it = s.bySlot.find(static_cast<uint16_t>(win16::OFFSETOF(entry) / kSlotSize));
  if (it == s.bySlot.end()) return false;
  VirtualDeviceEntry fn = it->second;
  fn(regs);
  return true;
}

int AddMultiplexHandler(MultiplexHandler handler) {
  auto& s = State();
  int id = s.nextId++;
  s.chain.emplace_back(id, std::move(handler));
  return id;
}

void RemoveMultiplexHandler(int id) {
  auto& c = State().chain;
  std::erase_if(c, [id](const auto& p) { return p.first == id; });
}

void Int2FProtected(dpmi::Regs& regs) {
  if (regs.ax == 0x1600) return EnhancedModeCheck(regs.ax);
  if (regs.ax == 0x1684) return DeviceEntry(regs);
  RealModeRegs rm{};
  rm.setAx(regs.ax);
  rm.setBx(regs.bx);
  rm.setCx(regs.cx);
  rm.setDx(regs.dx);
  rm.setSi(regs.si);
  rm.setDi(regs.di);
  CallInterrupt(0x2F, rm);
  regs.ax = rm.ax();
  regs.bx = rm.bx();
  regs.cx = rm.cx();
  regs.dx = rm.dx();
  regs.si = rm.si();
  regs.di = rm.di();
  regs.carry = rm.carry();
}

bool WindowsRunning() { return State().windowsRunning; }
void SetWindowsRunning(bool running) { State().windowsRunning = running; }

}  // namespace pcv::dos
