#include "platform/dos/bios.h"

#include <time.h>

#include <cstdlib>

#include "platform/dos/interrupts.h"
#include "platform/dos/realmode.h"
#include "platform/kernel/descriptors.h"
#include "platform/pc/pc.h"

namespace pcv::bios {

namespace {

constexpr uint64_t kMsPerDay = 86400000;
constexpr uint16_t kComBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

struct BiosClock {
  uint64_t startTicks = 0;  // ticks since some midnight when the clock read 0
  uint64_t lastDay = 0;
  bool timerArmed = false;
};

BiosClock& Ticks() { return Pc::current().state<BiosClock>(); }
LinearMemory& Mem() { return Pc::current().memory(); }

uint64_t TotalTicks(BiosClock& c) {
  return c.startTicks + Pc::current().clock().nowMs() * kTicksPerDay / kMsPerDay;
}

void ArmTimer();
void WriteTicks();

// Runs at every tick of virtual or real time, so that code reading 006Ch
// directly between task switches sees it move.  When every task waits and
// nothing else is pending, the timer stops, so that an idle PC is still seen
// as idle; the next refresh starts it again.
void OnTick() {
  auto& c = Ticks();
  c.timerArmed = false;
  WriteTicks();
  Pc& pc = Pc::current();
  auto& s = pc.scheduler();
  bool anyReady = false;
  for (auto& t : s.tasks()) anyReady |= t->state == TaskState::Ready;
  bool stuck = s.liveCount() > 0 && !anyReady && s.watchedFds() == 0 &&
               pc.clock().nextDeadline() == UINT64_MAX;
  if (!stuck) ArmTimer();
}

void ArmTimer() {
  auto& c = Ticks();
  if (c.timerArmed) return;
  c.timerArmed = true;
  uint64_t next = TotalTicks(c) + 1 - c.startTicks;
  uint64_t at = (next * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay;
  Pc::current().clock().at(at, OnTick, /*background=*/true);
}

uint64_t StartTicks(Pc& pc) {
  auto& s = pc.config().settings;
  auto it = s.find("BIOS.Ticks");
  if (it != s.end()) return std::strtoull(it->second.c_str(), nullptr, 10) % kTicksPerDay;
  if (pc.config().virtualTime) return 0;
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  uint64_t ms = (uint64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000;
  return ms * kTicksPerDay / kMsPerDay;
}

void FillDataArea(Pc& pc) {
  auto& mem = pc.memory();
  auto& settings = pc.config().settings;
  int coms = 0;
  for (int i = 0; i < 4; ++i) {
    bool present = settings.count("COM" + std::to_string(i + 1)) != 0;
    mem.write16(kDataArea + kComPorts + 2 * i, present ? kComBases[i] : 0);
    coms += present ? 1 : 0;
  }
  // Equipment: 80x25 colour (bits 4-5 = 10b), a coprocessor when the PC has
  // one, the floppies that have drive folders, the number of serial ports.
  uint16_t equipment = 0x0020;
  if (pc.config().winFlags & 0x0400) equipment |= 0x0002;
  int floppies = (!pc.driveFolder('A').empty() ? 1 : 0) + (!pc.driveFolder('B').empty() ? 1 : 0);
  if (floppies) equipment |= static_cast<uint16_t>(0x0001 | ((floppies - 1) << 6));
  equipment |= static_cast<uint16_t>(coms << 9);
  mem.write16(kDataArea + kEquipment, equipment);
  mem.write16(kDataArea + kMemoryKb, 640);
  mem.write8(kDataArea + kShiftFlags, 0);
  mem.write16(kDataArea + kKeyHead, kKeyBuffer);
  mem.write16(kDataArea + kKeyTail, kKeyBuffer);
  mem.write16(kDataArea + kKeyBufferStart, kKeyBuffer);
  mem.write16(kDataArea + kKeyBufferStop, kKeyBufferEnd);
  mem.write8(kDataArea + kMidnight, 0);
}

uint16_t NextKeySlot(uint16_t p) {
  p = static_cast<uint16_t>(p + 2);
  return p >= kKeyBufferEnd ? kKeyBuffer : p;
}

// INT 1Ah: 00h get tick count (CX:DX, AL = midnight flag, cleared), 01h set.
void Int1A(dos::RealModeRegs& r) {
  auto& mem = Mem();
  switch (r.ah()) {
    case 0x00: {
      uint32_t t = TickCount();
      r.setCx(static_cast<uint16_t>(t >> 16));
      r.setDx(static_cast<uint16_t>(t));
      r.setAl(mem.read8(kDataArea + kMidnight));
      mem.write8(kDataArea + kMidnight, 0);
      break;
    }
    case 0x01: {
      auto& c = Ticks();
      uint64_t want = ((uint32_t(r.cx()) << 16) | r.dx()) % kTicksPerDay;
      uint64_t now = TotalTicks(c);
      uint64_t day = now / kTicksPerDay;
      // Keep the day count; move the time of day.
      c.startTicks = c.startTicks + day * kTicksPerDay + want - now;
      RefreshTicks();
      break;
    }
    default:
      break;
  }
}

// INT 16h: 00h/10h read a key (waits), 01h/11h peek (ZF set when none),
// 02h/12h shift flags.
void Int16(dos::RealModeRegs& r) {
  uint16_t key = 0;
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      while (!PopKey(&key)) {
        if (!Pc::current().currentTask()) break;
        Pc::current().scheduler().yield(true);
      }
      r.setAx(key);
      break;
    case 0x01:
    case 0x11: {
      auto& mem = Mem();
      uint16_t head = mem.read16(kDataArea + kKeyHead);
      bool empty = head == mem.read16(kDataArea + kKeyTail);
      r.setZero(empty);
      if (!empty) r.setAx(mem.read16(kDataArea + head));
      break;
    }
    case 0x02:
    case 0x12:
      r.setAl(Mem().read8(kDataArea + kShiftFlags));
      break;
    default:
      break;
  }
}

PcInit init(6, [](Pc& pc) {
  // The BIOS data area as a protected-mode selector (base 400h, 64 KB as
  // Windows gives it, so that DOS-style offsets past 0100h still resolve).
  pc.ldt().defineSystem(win16::__0040H, kDataArea, 0xFFFF, kAccessData);
  FillDataArea(pc);
  Ticks().startTicks = StartTicks(pc);
  RefreshTicks();
  dos::RegisterInterrupt(0x1A, Int1A);
  dos::RegisterInterrupt(0x16, Int16);
});

}  // namespace

namespace {
void WriteTicks() {
  auto& c = Ticks();
  uint64_t total = TotalTicks(c);
  uint64_t day = total / kTicksPerDay;
  auto& mem = Mem();
  if (day > c.lastDay) {
    mem.write8(kDataArea + kMidnight, 1);
    c.lastDay = day;
  }
  mem.write32(kDataArea + kTicks, static_cast<uint32_t>(total % kTicksPerDay));
}
}  // namespace

void RefreshTicks() {
  WriteTicks();
  ArmTimer();
}

uint32_t TickCount() {
  RefreshTicks();
  return Mem().read32(kDataArea + kTicks);
}

bool PushKey(uint8_t scan, uint8_t ascii) {
  auto& mem = Mem();
  uint16_t tail = mem.read16(kDataArea + kKeyTail);
  uint16_t next = NextKeySlot(tail);
  if (next == mem.read16(kDataArea + kKeyHead)) return false;
  mem.write16(kDataArea + tail, static_cast<uint16_t>((scan << 8) | ascii));
  mem.write16(kDataArea + kKeyTail, next);
  return true;
}

bool PopKey(uint16_t* key) {
  auto& mem = Mem();
  uint16_t head = mem.read16(kDataArea + kKeyHead);
  if (head == mem.read16(kDataArea + kKeyTail)) return false;
  if (key) *key = mem.read16(kDataArea + head);
  mem.write16(kDataArea + kKeyHead, NextKeySlot(head));
  return true;
}

void SetShiftFlags(uint8_t flags) { Mem().write8(kDataArea + kShiftFlags, flags); }

}  // namespace pcv::bios
