#include "platform/dos/realmode.h"

#include <algorithm>
#include <map>

#include "platform/dos/interrupts.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

using namespace sysarea;

namespace {

constexpr uint32_t kIretLinear = win16::RealToLinear(kCodeSeg, kIretOff);
constexpr uint32_t kStubLinear = win16::RealToLinear(kCodeSeg, kStubOff);

// A stub is "0F FF vv CF": an undefined opcode as the trap into the host,
// the vector it serves, and an IRET.
constexpr uint8_t kStubTrap0 = 0x0F;
constexpr uint8_t kStubTrap1 = 0xFF;
constexpr uint8_t kIret = 0xCF;
constexpr uint8_t kRetf = 0xCB;

struct RealModeState {
  RealModeState() {
    auto& mem = Pc::current().memory();
    mem.write8(kIretLinear, kIret);
    for (int v = 0; v < 256; ++v) {
      uint32_t a = kStubLinear + uint32_t(v) * kStubSize;
      mem.write8(a + 0, kStubTrap0);
      mem.write8(a + 1, kStubTrap1);
      mem.write8(a + 2, static_cast<uint8_t>(v));
      mem.write8(a + 3, kIret);
      mem.write16(uint32_t(v) * 4, kIretOff);
      mem.write16(uint32_t(v) * 4 + 2, kCodeSeg);
    }
  }
  std::map<uint32_t, InterruptService> entries;  // by linear address
};

RealModeState& State() { return Pc::current().state<RealModeState>(); }

// The vector table is made with the PC, before any module registers.
PcInit init(5, [](Pc&) { State(); });

}  // namespace

uint32_t RealModeRoom(uint16_t seg, uint16_t off, uint32_t len) {
  const uint32_t lin = win16::RealToLinear(seg, off);
  uint32_t room = std::min<uint32_t>(len, 0x10000u - off);
  const uint32_t reach = std::min<uint32_t>(LinearMemory::kRealModeReach, Pc::current().memory().size());
  room = lin >= reach ? 0 : std::min(room, reach - lin);
  return room;
}

uint8_t* RealModeBytes(uint16_t seg, uint16_t off, uint32_t len) {
  if (RealModeRoom(seg, off, len ? len : 1) < (len ? len : 1)) return nullptr;
  return Pc::current().memory().host(win16::RealToLinear(seg, off), len);
}

std::string RealModeString(uint16_t seg, uint16_t off, uint32_t max, char end) {
  const uint32_t room = RealModeRoom(seg, off, max);
  std::string s;
  if (!room) return s;
  const auto* p = reinterpret_cast<const char*>(Pc::current().memory().host(win16::RealToLinear(seg, off), room));
  for (uint32_t i = 0; p && i < room && p[i] != end; ++i) s.push_back(p[i]);
  return s;
}

win16::SEGPTR GetVector(uint8_t vector) {
  State();
  auto& mem = Pc::current().memory();
  return MakeSegPtr(mem.read16(uint32_t(vector) * 4 + 2), mem.read16(uint32_t(vector) * 4));
}

void SetVector(uint8_t vector, win16::SEGPTR handler) {
  State();
  auto& mem = Pc::current().memory();
  mem.write16(uint32_t(vector) * 4, static_cast<uint16_t>(handler & 0xFFFF));
  mem.write16(uint32_t(vector) * 4 + 2, static_cast<uint16_t>(handler >> 16));
}

win16::SEGPTR IretAddress() { return MakeSegPtr(kCodeSeg, kIretOff); }

win16::SEGPTR SystemStubAddress(uint8_t vector) {
  return MakeSegPtr(kCodeSeg, static_cast<uint16_t>(kStubOff + vector * kStubSize));
}

void InstallSystemVector(uint8_t vector) {
  if (GetVector(vector) == IretAddress()) SetVector(vector, SystemStubAddress(vector));
}

void RegisterRealModeEntry(uint16_t seg, uint16_t off, InterruptService fn, std::string_view bytes) {
  uint32_t lin = win16::RealToLinear(seg, off);
  auto& mem = Pc::current().memory();
  if (!bytes.empty()) mem.copyIn(lin, bytes.data(), static_cast<uint32_t>(bytes.size()));
  State().entries[lin] = std::move(fn);
}

void UnregisterRealModeEntry(uint16_t seg, uint16_t off) {
  State().entries.erase(win16::RealToLinear(seg, off));
}

void DropRealModeEntriesIn(uint32_t linear, uint32_t len) {
  auto& e = State().entries;
  e.erase(e.lower_bound(linear), e.lower_bound(linear + len));
}

bool HasRealModeEntry(uint16_t seg, uint16_t off) {
  return State().entries.count(win16::RealToLinear(seg, off)) != 0;
}

namespace {
int StubVectorAt(uint32_t lin) {
  if (lin < kStubLinear || lin >= kStubLinear + 256u * kStubSize) return -1;
  if ((lin - kStubLinear) % kStubSize != 0) return -1;
  return static_cast<int>((lin - kStubLinear) / kStubSize);
}
}  // namespace

RealModeCode CodeAt(uint16_t seg, uint16_t off) {
  uint32_t lin = win16::RealToLinear(seg, off);
  if (State().entries.count(lin)) return RealModeCode::Native;
  if (StubVectorAt(lin) >= 0) return RealModeCode::SystemStub;
  uint8_t b = Pc::current().memory().read8(lin);
  if (b == kIret || b == kRetf) return RealModeCode::Return;
  return RealModeCode::None;
}

bool CallRealMode(uint16_t seg, uint16_t off, RealModeRegs& regs) {
  uint32_t lin = win16::RealToLinear(seg, off);
  auto& entries = State().entries;
  auto it = entries.find(lin);
  if (it != entries.end()) {
    // A copy: the handler may unregister itself (an unload) while it runs.
    InterruptService fn = it->second;
    fn(regs);
    return true;
  }
  int v = StubVectorAt(lin);
  if (v >= 0) return RunSystemService(static_cast<uint8_t>(v), regs);
  return false;
}

}  // namespace pcv::dos
