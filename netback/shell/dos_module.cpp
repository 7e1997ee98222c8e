// The DOS network module core (see dos_module.h).
#include "netback/shell/dos_module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/dos/bios.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"
#include "platform/pc/pc.h"

namespace pcv::net {

namespace {

using dos::RealModeRegs;
namespace L = modlayout;

constexpr char kSignature[] = "peltonet";  // 9 bytes with the NUL
constexpr uint16_t kChunk = 512;
constexpr uint16_t kNearHeap = 0x4000;     // what the module's near heap starts with

// The vectors of PopupHookTable, in row order.
constexpr uint8_t kHookVectors[L::kHookRows] = {0x08, 0x09, 0x10, 0x16, 0x21, 0x28, 0x33};
enum HookRow { ROW_TIMER, ROW_KEYBOARD, ROW_VIDEO, ROW_KBDBIOS, ROW_DOS, ROW_IDLE, ROW_MOUSE };

// One resident module: what its data segment holds besides the record.
struct Resident {
  const BackEnd* backEnd = nullptr;
  uint16_t psp = 0;
  uint16_t seg = 0;          // the record's segment
  uint8_t vector = 0;
  bool debug = false;        // PLDEBUG
  int mallocCount = 0;
  uint16_t heapFree = kNearHeap;
  uint16_t heapLow = 0xFFFF;
  bool inDispatch = false;
  std::shared_ptr<void> state;
  // Pop-up state (request 17 and the hook routines).
  uint16_t popupPsp = 0, popupDta = 0, popupDtaSeg = 0;
  uint32_t inDos = 0;        // linear address of the InDOS flag
  uint8_t hotShift = 0, hotScan = 0;
  bool pending = false;
  int active = 0;
  int busy[L::kHookRows] = {};
  int timerEntered = 0;
};

struct Residents {
  std::map<uint16_t, Resident> bySegment;
};

Resident* Find(uint16_t seg) {
  auto& all = Pc::current().state<Residents>().bySegment;
  auto it = all.find(seg);
  return it == all.end() ? nullptr : &it->second;
}

LinearMemory& Mem() { return Pc::current().memory(); }

NetConfigTable* Record(uint16_t seg) {
  return reinterpret_cast<NetConfigTable*>(Mem().host(win16::RealToLinear(seg, 0), sizeof(NetConfigTable)));
}

NetCall CallOn(Resident& m) {
  return NetCall(*Record(m.seg), true, m.state.get(),
                 Mem().host(win16::RealToLinear(m.seg, L::kOwnText), kOwnTextSize),
                 dos::MakeSegPtr(m.seg, L::kOwnText));
}

RealModeRegs Int21(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0, uint16_t es = 0, uint16_t ds = 0) {
  RealModeRegs r = dos::CallRegs(ax, bx, dx, es, ds);
  dos::CallInterrupt(0x21, r);
  return r;
}

void Raise(uint8_t vector, RealModeRegs& regs) { dos::CallInterrupt(vector, regs); }

// A number as the module's C run-time reads it: blanks, a sign, digits.
long ReadNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000) v = v * 10 + (s[i++] - '0');
  return negative ? -v : v;
}

std::optional<std::string> EnvOf(const dos::DosProgramContext& ctx, const std::string& name) {
  uint32_t a = win16::RealToLinear(ctx.envSegment, 0);
  std::string entry;
  for (uint32_t i = 0; i < 0x8000 && ctx.envSegment; ++i) {
    uint8_t* p = Mem().host(a + i);
    if (!p) break;
    if (*p) {
      entry.push_back(static_cast<char>(*p));
      continue;
    }
    if (entry.empty()) break;
    size_t eq = entry.find('=');
    if (eq != std::string::npos && entry.substr(0, eq) == name) return entry.substr(eq + 1);
    entry.clear();
  }
  return std::nullopt;
}

// --- Requests of the DOS build ---

// NetWriteAll (request 6): the back end's write in chunks of 512 bytes.
void NetWriteAll(const BackEnd& b, NetCall& call) {
  NetConfigTable& r = call.rec();
  NetHandler write = b.handlers[NET_WRITE];
  if (!write) return NetNullService(call);
  const FARPTR first = r.buffer;
  const uint16_t total = r.writeLength;
  uint16_t sent = 0;
  while (sent < total) {
    r.writeLength = std::min<uint16_t>(static_cast<uint16_t>(total - sent), kChunk);
    r.buffer = first + sent;  // the offset half moves on
    write(call);
    // A text the write left names its own place at byte 102.
    if (!r.errorText) r.buffer = first;
    auto n = static_cast<int16_t>(r.result);
    if (n < 0) {
      if (r.error != NETE_WOULDBLOCK) return;
      break;
    }
    if (n == 0) {
      r.error = NETE_WOULDBLOCK;
      break;
    }
    sent = static_cast<uint16_t>(sent + n);
  }
  r.writeLength = total;
  r.result = sent > 0 ? sent : 0xFFFF;
}

void DebugReport(Resident& m) {
  if (!m.debug) return;
  std::string t = "available near heap memory: " + std::to_string(m.heapFree) + " bytes\r\n";
  if (m.mallocCount > 0) t += "minimum near heap size: " + std::to_string(m.heapLow) + " bytes\r\n";
  t += "number of malloc calls: " + std::to_string(m.mallocCount) + "\r\n";
  dos::ConsoleWrite(t);
}

// NetShutdown (request 12).
void NetShutdown(const BackEnd& b, Resident& m, NetCall& call) {
  NetConfigTable& r = call.rec();
  uint32_t freeAsked = r.freeBuffer | (uint32_t(r.zero42) << 16);
  if (freeAsked != 0 && r.bufferSegment) {
    Int21(0x4900, 0, 0, r.bufferSegment);
    r.bufferKb = 0;
    r.bufferSegment = 0;
  }
  DebugReport(m);
  if (NetHandler h = b.handlers[NET_CLOSEALL]) h(call);
  else call.succeed(0);
}

// NetHookMouse (request 13): every mouse event raises interrupt N.
void NetHookMouse(Resident& m, NetCall& call) {
  RealModeRegs r{};
  r.setAx(0x000C);
  r.setCx(0x7F);
  r.es = m.seg;
  r.setDx(L::kMouseStub);
  dos::CallInterrupt(0x33, r);
  call.succeed(0);
}

// NetHookKeyboard (request 14): the keyboard interrupt raises N with the
// scan code in AH; the previous handler is not chained.
void NetHookKeyboard(Resident& m, NetCall& call) {
  Int21(static_cast<uint16_t>(0x2500 | 0x09), 0, L::kKeyboard, 0, m.seg);
  call.succeed(0);
}

// NetInitPopup (request 17).
void NetInitPopup(Resident& m, NetCall& call) {
  NetConfigTable& r = call.rec();
  m.popupPsp = Int21(0x5100).bx();
  RealModeRegs dta = Int21(0x2F00);
  m.popupDtaSeg = dta.es;
  m.popupDta = dta.bx();
  RealModeRegs indos = Int21(0x3400);
  m.inDos = win16::RealToLinear(indos.es, indos.bx());
  m.hotShift = r.hotKeyShift;
  m.hotScan = r.hotKeyScan;
  if (uint8_t* out = call.buffer(4)) {
    FARPTR table = dos::MakeSegPtr(m.seg, L::kHookTable);
    std::memcpy(out, &table, 4);
  }
  call.succeed(1);
}

// --- The pop-up hooks ---

FARPTR PreviousOf(const Resident& m, int row) {
  return Mem().read32(win16::RealToLinear(m.seg, static_cast<uint16_t>(L::kHookTable + row * 10 + 6)));
}

void CallPrevious(const Resident& m, int row, RealModeRegs& regs) {
  FARPTR prev = PreviousOf(m, row);
  if (prev) dos::CallRealMode(win16::SELECTOROF(prev), win16::OFFSETOF(prev), regs);
}

// The 8259's in-service register: no hardware interrupt is ever in
// service while native code runs.
uint8_t InServiceRegister() { return 0; }

void PopupCheck(Resident& m) {
  if (!m.pending || m.active) return;
  for (int row : {ROW_KEYBOARD, ROW_VIDEO, ROW_KBDBIOS, ROW_MOUSE}) {
    if (m.busy[row]) return;
  }
  if (!m.inDos) return;
  uint8_t inDos = Mem().read8(m.inDos);
  uint8_t critical = Mem().read8(m.inDos - 1);
  if (critical != 0) return;
  if (!(inDos == 0 || (inDos == 1 && m.busy[ROW_IDLE]))) return;
  if (InServiceRegister() != 0) return;
  ++m.active;
  uint16_t savedPsp = Int21(0x5100).bx();
  RealModeRegs dta = Int21(0x2F00);
  Int21(0x5000, m.popupPsp);
  Int21(0x1A00, 0, m.popupDta, 0, m.popupDtaSeg);
  RealModeRegs r{};
  Raise(static_cast<uint8_t>(m.vector + 1), r);
  Int21(0x5000, savedPsp);
  Int21(0x1A00, 0, dta.bx(), 0, dta.es);
  --m.active;
  m.pending = false;
}

uint8_t ShiftState() {
  uint8_t f = Mem().read8(win16::RealToLinear(0x40, bios::kShiftFlags));
  uint8_t s = 0;
  if (f & (bios::kLeftShift | bios::kRightShift)) s |= 1;
  if (f & bios::kCtrl) s |= 2;
  if (f & bios::kAlt) s |= 4;
  return s;
}

void KeyboardHook(Resident& m, RealModeRegs& regs) {
  CallPrevious(m, ROW_KEYBOARD, regs);
  if (m.busy[ROW_KEYBOARD] || m.pending) return;
  uint32_t bda = win16::RealToLinear(0x40, 0);
  uint16_t head = Mem().read16(bda + bios::kKeyHead);
  uint16_t tail = Mem().read16(bda + bios::kKeyTail);
  if (head == tail) return;
  uint8_t scan = static_cast<uint8_t>(Mem().read16(bda + head) >> 8);
  if (scan != m.hotScan || ShiftState() != m.hotShift) return;
  head = static_cast<uint16_t>(head + 2);
  if (head >= bios::kKeyBufferEnd) head = bios::kKeyBuffer;
  Mem().write16(bda + bios::kKeyHead, head);
  m.pending = true;
}

void HookRoutine(uint16_t seg, int row, RealModeRegs& regs) {
  Resident* m = Find(seg);
  if (!m) return;
  switch (row) {
    case ROW_TIMER:
      CallPrevious(*m, row, regs);
      if (m->timerEntered) return;
      ++m->timerEntered;
      PopupCheck(*m);
      --m->timerEntered;
      return;
    case ROW_KEYBOARD:
      ++m->busy[row];
      --m->busy[row];
      KeyboardHook(*m, regs);
      return;
    case ROW_DOS:
      CallPrevious(*m, row, regs);
      PopupCheck(*m);
      return;
    case ROW_IDLE:
      ++m->busy[row];
      CallPrevious(*m, row, regs);
      PopupCheck(*m);
      --m->busy[row];
      return;
    default:  // 10h, 16h, 33h: counted around the previous handler
      ++m->busy[row];
      CallPrevious(*m, row, regs);
      --m->busy[row];
      return;
  }
}

// NetDispatch: the far entry of byte 30.
void Dispatch(uint16_t seg, RealModeRegs& regs) {
  Resident* m = Find(seg);
  if (!m || m->inDispatch) return;  // one module stack: no re-entry
  m->inDispatch = true;
  NetCall call = CallOn(*m);
  NetConfigTable& r = call.rec();
  const BackEnd& b = *m->backEnd;
  r.error = 0;
  switch (r.request) {
    case NET_WRITE: NetWriteAll(b, call); break;
    case NET_CLOSEALL: NetShutdown(b, *m, call); break;
    case NET_HOOKMOUSE: NetHookMouse(*m, call); break;
    case NET_HOOKKEYBOARD: NetHookKeyboard(*m, call); break;
    case NET_INITPOPUP: NetInitPopup(*m, call); break;
    case NET_NULL15: NetNullService(call); break;
    default: NetRunHandler(b, call); break;
  }
  m->inDispatch = false;
}

void RegisterEntries(Resident& m) {
  uint16_t seg = m.seg;
  uint8_t n = m.vector;
  // NetEntryIsr: a short jump over the signature and a filler byte; the
  // handler answers the record's segment in AX and changes nothing else.
  std::string isr = std::string("\xEB\x0A\x90", 3) + std::string(kSignature, sizeof kSignature);
  dos::RegisterRealModeEntry(seg, L::kIsr, [seg](RealModeRegs& r) { r.setAx(seg); }, isr);
  dos::RegisterRealModeEntry(seg, L::kDispatch, [seg](RealModeRegs& r) { Dispatch(seg, r); });
  // The mouse event handler: INT N, RETF.
  std::string mouse = {static_cast<char>(0xCD), static_cast<char>(n), static_cast<char>(0xCB)};
  dos::RegisterRealModeEntry(seg, L::kMouseStub, [n](RealModeRegs& r) { Raise(n, r); }, mouse);
  dos::RegisterRealModeEntry(seg, L::kKeyboard, [seg, n](RealModeRegs&) {
    Resident* m = Find(seg);
    RealModeRegs r{};
    // Port 60h holds the last key's scan code: the one at the buffer's tail.
    uint32_t bda = win16::RealToLinear(0x40, 0);
    uint16_t tail = Mem().read16(bda + bios::kKeyTail);
    uint16_t last = tail == bios::kKeyBuffer ? static_cast<uint16_t>(bios::kKeyBufferEnd - 2)
                                             : static_cast<uint16_t>(tail - 2);
    r.setAh(static_cast<uint8_t>(Mem().read16(bda + last) >> 8));
    r.setAl(0);
    if (m) Raise(n, r);
  });
  uint32_t table = win16::RealToLinear(seg, L::kHookTable);
  for (int row = 0; row < L::kHookRows; ++row) {
    uint16_t off = static_cast<uint16_t>(L::kHookRoutines + 16 * row);
    Mem().write16(table + row * 10, kHookVectors[row]);
    Mem().write32(table + row * 10 + 2, dos::MakeSegPtr(seg, off));
    Mem().write32(table + row * 10 + 6, 0);
    dos::RegisterRealModeEntry(seg, off, [seg, row](RealModeRegs& r) { HookRoutine(seg, row, r); });
  }
  Mem().write16(table + L::kHookRows * 10, 0xFFFF);
}

std::string Hex4(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
  return b;
}

}  // namespace

void* ResidentBackEndState(uint16_t recordSegment) {
  Resident* m = Find(recordSegment);
  return m ? m->state.get() : nullptr;
}

int NetInstall(const BackEnd& b, dos::DosProgramContext& ctx) {
  auto xbuffer = EnvOf(ctx, "XBUFFER");
  bool debug = EnvOf(ctx, "PLDEBUG").has_value();
  std::string banner = std::string(b.info.shortName) + " net module " + b.version + " (" + __DATE__ +
                       " " + __TIME__ + ")";
  auto args = ctx.args();
  bool hooking = true;
  long vector = kDefaultInterrupt;
  uint16_t lbSeg = 0, lbOff = 0;
  uint8_t* lookback = nullptr;
  WORD lbFlags = 0;
  if (args.empty()) {
    ctx.print(banner + "\r\n");
  } else if (args.size() == 1) {
    vector = ReadNumber(args[0]);
    ctx.print(banner + " using int " + std::to_string(vector) + "\r\n");
    // Only where both the library's and the unloader's scans find it, and
    // where N + 1 (the pop-up) is one of them too: never a system vector.
    if (vector < kLowestInterrupt || vector > kHighestInterrupt) {
      ctx.print(std::string(b.info.shortName) + ": usage: interrupt number " +
                std::to_string(kLowestInterrupt) + "-" + std::to_string(kHighestInterrupt) +
                ", or lookback segment offset\r\n");
      return MODEXIT_USAGE;
    }
  } else if (args.size() == 2) {
    ctx.print(banner + "\r\n");
    hooking = false;
    lbSeg = static_cast<uint16_t>(ReadNumber(args[0]));
    lbOff = static_cast<uint16_t>(ReadNumber(args[1]));
    lookback = ctx.at(lbSeg, lbOff, 12);
    if (!lookback || (lookback[0] | (lookback[1] << 8)) != kNetSignature) {
      ctx.print("lookback not found at " + std::to_string(lbSeg) + ":" + std::to_string(lbOff) + "\r\n");
      return MODEXIT_NOLOOKBACK;
    }
    lbFlags = static_cast<WORD>(lookback[2] | (lookback[3] << 8));
  } else {
    ctx.print(banner + std::string(b.info.shortName) + ": too many arguments\r\n");
    hooking = false;
  }

  // The record on the first paragraph of the image, zeroed and filled.
  uint16_t seg = ctx.imageSegment();
  auto* rec = reinterpret_cast<NetConfigTable*>(ctx.at(seg, 0, sizeof(NetConfigTable)));
  std::memset(rec, 0, sizeof *rec);
  rec->signature = kNetSignature;
  rec->size = kNetRecordSize;
  rec->interrupt = static_cast<WORD>(vector);
  rec->moduleSegment = ctx.psp;
  rec->hooked = hooking ? 1 : 0;
  rec->dispatcher = dos::MakeSegPtr(seg, L::kDispatch);
  rec->status = 0x18;
  rec->typeCode = b.info.typeCode;

  auto& slot = Pc::current().state<Residents>().bySegment[seg];
  slot = Resident{};
  slot.backEnd = &b;
  slot.psp = ctx.psp;
  slot.seg = seg;
  slot.vector = static_cast<uint8_t>(vector);
  slot.debug = debug;
  if (b.newState) slot.state = b.newState();
  auto forget = [seg] { Pc::current().state<Residents>().bySegment.erase(seg); };

  if (hooking) {
    RealModeRegs old = Int21(static_cast<uint16_t>(0x3500 | vector));
    uint8_t* h = ctx.at(old.es, static_cast<uint16_t>(old.bx() + 3), sizeof kSignature);
    if (h && std::memcmp(h, kSignature, sizeof kSignature) == 0) {
      ctx.print("\r\nThe KTR X-Server network module is already loaded.\r\n");
      forget();
      return MODEXIT_LOADED;
    }
    rec->previousVector = dos::MakeSegPtr(old.es, old.bx());
  }
  if (!(lbFlags & 2) && b.probeStack) {
    NetCall call = CallOn(slot);
    WORD w8 = lookback ? static_cast<WORD>(lookback[8] | (lookback[9] << 8)) : 0;
    WORD w10 = lookback ? static_cast<WORD>(lookback[10] | (lookback[11] << 8)) : 0;
    if (!b.probeStack(call, rec->hooked, w8, w10)) {
      ctx.print(std::string(b.info.displayName) + " software not ready\r\n");
      if (lookback) {
        lookback[6] = 2;
        lookback[7] = 0;
      }
      forget();
      return MODEXIT_NOTREADY;
    }
  }
  // XBUFFER: KB of network buffer, 4 unless 1-32.
  long kb = xbuffer ? ReadNumber(*xbuffer) : 4;
  if (kb <= 0 || kb > 32) kb = 4;
  RealModeRegs buf = Int21(0x4800, static_cast<uint16_t>(kb * 64));
  if (buf.carry()) {
    ctx.print("unable to allocate net buffer\r\n");
    forget();
    return MODEXIT_NOBUFFER;
  }
  rec->bufferKb = static_cast<WORD>(kb);
  rec->bufferSegment = buf.ax();
  RegisterEntries(slot);
  if (hooking) Int21(static_cast<uint16_t>(0x2500 | vector), 0, L::kIsr, 0, seg);
  // The environment is not needed once resident.
  if (ctx.envSegment) Int21(0x4900, 0, 0, ctx.envSegment);
  if (lookback) {
    lookback[4] = static_cast<uint8_t>(seg);
    lookback[5] = static_cast<uint8_t>(seg >> 8);
  }
  if (lbFlags != 0) {
    ctx.print(std::string(b.info.shortName) + " loaded at " + Hex4(ctx.psp) + " with config segment " +
              Hex4(seg) + "\r\n");
  }
  if (lookback) {
    lookback[6] = 1;
    lookback[7] = 0;
  }
  ctx.keep(0, ctx.paragraphs);
}

}  // namespace pcv::net
