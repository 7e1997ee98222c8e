// The request channel: finding or loading the back end, the record and the
// transfer buffer, one request, the busy mark and close-all.
#include "socket/backend.h"

#include <cstring>

#include "platform/dos/realmode.h"
#include "platform/dpmi/dpmi.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "socket/backend_state.h"

namespace pcv::vostsock {

using namespace net;

namespace {

constexpr char kSignature[] = "peltonet";  // compared with its NUL
constexpr WORD kOwnBufferSize = 4096;
constexpr uint32_t kTextMax = 128;  // the longest error text taken from a back end

dpmi::Regs Dpmi(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  dpmi::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  dpmi::Int31(r);
  return r;
}

void SetBase(uint16_t sel, uint32_t base) { Dpmi(0x0007, sel, static_cast<uint16_t>(base >> 16), static_cast<uint16_t>(base)); }
void SetLimit(uint16_t sel, uint32_t limit) {
  Dpmi(0x0008, sel, static_cast<uint16_t>(limit >> 16), static_cast<uint16_t>(limit));
}

// A data descriptor over real-mode memory.
uint16_t NewDescriptor(uint32_t base, uint32_t size) {
  dpmi::Regs r = Dpmi(0x0000, 0, 1);
  if (r.carry) return 0;
  uint16_t sel = r.ax;
  SetBase(sel, base);
  SetLimit(sel, size - 1);
  Dpmi(0x0009, sel, kAccessData & 0xF7);  // data, the executable bit clear
  return sel;
}

// Scans 60h-FEh for a module; true with the record taken when one answers.
bool FindModule(Channel& ch) {
  uint16_t sel = NewDescriptor(0, 16);
  if (!sel) return false;
  for (int n = 0x60; n <= 0xFE; ++n) {
    dpmi::Regs v = Dpmi(0x0200, static_cast<uint16_t>(n));
    if (v.carry) continue;
    SetBase(sel, win16::RealToLinear(v.cx, v.dx));
    auto* p = static_cast<const char*>(win16::HostPtrOf(win16::MAKELP(sel, 3), sizeof kSignature));
    if (!p || std::memcmp(p, kSignature, sizeof kSignature) != 0) continue;
    dos::RealModeRegs regs{};
    if (!dpmi::SimulateRealModeInterrupt(n, regs)) continue;
    SetBase(sel, win16::RealToLinear(regs.ax(), 0));
    SetLimit(sel, kNetRecordSize - 1);
    ch.recordSel = sel;
    ch.record = win16::MAKELP(sel, 0);
    ch.mode = 0;
    NetConfigTable* rec = ch.rec();
    // The module's type code is taken before the clear wipes it, so that
    // VKDATA and the PC/TCP select rule see it.
    ch.typeCode = rec->typeCode;
    std::memset(reinterpret_cast<uint8_t*>(rec) + kClearFrom, 0, kClearTo - kClearFrom);
    return true;
  }
  Dpmi(0x0001, sel);
  return false;
}

void FreeRecord(Channel& ch) {
  if (ch.mode == 1 && ch.recordBlock) {
    win16::GlobalUnlock(ch.recordBlock);
    win16::GlobalFree(ch.recordBlock);
  }
  if (ch.mode == 0 && ch.recordSel) Dpmi(0x0001, ch.recordSel);
  ch.recordBlock = 0;
  ch.recordSel = 0;
  ch.record = 0;
}

void FreeBuffer(Channel& ch) {
  if (ch.bufferBlock) {
    win16::GlobalUnlock(ch.bufferBlock);
    win16::GlobalFree(ch.bufferBlock);
  }
  if (ch.bufferSel) Dpmi(0x0001, ch.bufferSel);
  if (ch.dosBlock) win16::GlobalDosFree(ch.dosBlock);
  ch.bufferBlock = ch.bufferSel = ch.dosBlock = 0;
  ch.buffer = 0;
  ch.bufferSize = 0;
  ch.bufferSeg = 0;
}

void Unload(Channel& ch) {
  if (ch.dll) win16::FreeLibrary(ch.dll);
  ch.dll = 0;
  ch.netEntry = nullptr;
  ch.closeNet = nullptr;
}

bool SetUpBuffer(Channel& ch) {
  NetConfigTable* rec = ch.rec();
  if (rec->bufferSegment) {
    uint32_t size = uint32_t(rec->bufferKb) * 1024;
    ch.bufferSel = NewDescriptor(win16::RealToLinear(rec->bufferSegment, 0), size);
    if (!ch.bufferSel) return false;
    ch.bufferSeg = rec->bufferSegment;
    ch.bufferSize = static_cast<WORD>(std::min<uint32_t>(size, 0xFFFF));
    ch.buffer = win16::MAKELP(ch.bufferSel, 0);
  } else if (ch.mode == 1) {
    ch.bufferBlock = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_DDESHARE | win16::GMEM_ZEROINIT,
                                        kOwnBufferSize);
    if (!ch.bufferBlock) return false;
    ch.buffer = win16::GlobalLockFar(ch.bufferBlock);
    ch.bufferSize = kOwnBufferSize;
  } else {
    DWORD block = win16::GlobalDosAlloc(kOwnBufferSize);
    if (!block) return false;
    ch.dosBlock = win16::LOWORD(block);
    ch.bufferSeg = win16::HIWORD(block);
    ch.buffer = win16::MAKELP(ch.dosBlock, 0);
    ch.bufferSize = kOwnBufferSize;
  }
  rec->buffer = ch.buffer;
  return ch.buffer != 0;
}

// The text a back end left: at the pointer of byte 102 as the call left it
// (real-mode for a module), at most kTextMax bytes.
std::string TextAt(const Channel& ch, FARPTR p) {
  std::string t;
  Pc& pc = Pc::current();
  for (uint32_t i = 0; i < kTextMax; ++i) {
    const uint8_t* c;
    if (ch.mode == 0) {
      uint32_t a = win16::RealToLinear(win16::SELECTOROF(p), static_cast<uint16_t>(win16::OFFSETOF(p) + i));
      c = a < LinearMemory::kRealModeReach ? pc.memory().host(a, 1) : nullptr;
    } else {
      c = static_cast<const uint8_t*>(pc.ldt().host(p + i, 1));
    }
    if (!c || !*c) break;
    t += static_cast<char>(*c);
  }
  return t;
}

// Runs the call itself: NETENTRY, or the module's dispatcher by far call
// with the buffer's real-mode segment in the pointers.
void CallBackEnd(Channel& ch, NetConfigTable* rec) {
  if (ch.mode == 1) {
    if (ch.netEntry) ch.netEntry();
    return;
  }
  auto toReal = [&](FARPTR p) {
    return win16::SELECTOROF(p) == win16::SELECTOROF(ch.buffer) ? win16::MAKELP(ch.bufferSeg, win16::OFFSETOF(p))
                                                                : p;
  };
  rec->buffer = toReal(rec->buffer);
  rec->hostName = toReal(rec->hostName);
  dos::RealModeRegs regs{};
  regs.ip = win16::OFFSETOF(rec->dispatcher);
  regs.cs = win16::SELECTOROF(rec->dispatcher);
  dpmi::CallRealModeProc(regs);
}

}  // namespace

Channel& Ch() { return DllData<Channel>(VostsockModule()); }

NetConfigTable* Channel::rec() const {
  return record ? static_cast<NetConfigTable*>(win16::HostPtrOf(record, sizeof(NetConfigTable))) : nullptr;
}

BusyMark::BusyMark() : ch_(Ch()) {
  while (ch_.busy) win16::Yield();
  ch_.busy = true;
}

BusyMark::~BusyMark() {
  ch_.busy = false;
  // A back end's error text goes to the log only now, with the mark free:
  // the log's listener may itself be waiting for the back end.
  if (!ch_.pendingLog.empty()) {
    std::string text = std::move(ch_.pendingLog);
    ch_.pendingLog.clear();
    logDiagnostic(text);
  }
}

INT request(WORD code) {
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  if (!rec) {
    ch.error = 201;
    return -1;
  }
  rec->request = code;
  rec->callerFlags |= 1;
  const FARPTR buffer = rec->buffer;
  const FARPTR name = rec->hostName;
  CallBackEnd(ch, rec);
  if (rec->errorText) {
    rec->errorText = 0;
    ch.error = 202;
    rec->result = 0xFFFF;
    std::string text = TextAt(ch, rec->buffer);
    if (S().logNmErrors) ch.pendingLog = "Error Message for errno 1202: " + text;
    ch.lastText = text;
  } else if (rec->error) {
    ch.error = rec->error;
  }
  rec->buffer = buffer;
  rec->hostName = name;
  if (ch.mode == 0 && code == NET_GETHOSTBYNAME && static_cast<int16_t>(rec->result) > 0 &&
      ch.error != 202) {
    // The host record's pointers name the buffer by its real-mode segment.
    if (auto* hr = static_cast<NetHostRecord*>(win16::HostPtrOf(ch.buffer, sizeof(NetHostRecord)))) {
      auto toSelector = [&](FARPTR p) {
        return win16::SELECTOROF(p) == ch.bufferSeg ? win16::MAKELP(win16::SELECTOROF(ch.buffer), win16::OFFSETOF(p))
                                                    : p;
      };
      hr->name = toSelector(hr->name);
      hr->addressList = toSelector(hr->addressList);
    }
  }
  return static_cast<INT>(rec->result);
}

bool backendBound() { return Ch().record != 0; }
WORD backendError() { return Ch().error; }

bool backendOpen(const std::string& type) {
  Channel& ch = Ch();
  if (ch.record) return true;
  ch = Channel{};
  if (!FindModule(ch)) {
    ch.recordBlock = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_DDESHARE | win16::GMEM_ZEROINIT,
                                        kNetRecordSize);
    if (!ch.recordBlock) return false;
    ch.record = win16::GlobalLockFar(ch.recordBlock);
    ch.mode = 1;
  }
  if (!ch.record) return false;
  win16::HINSTANCE helper = 0;
  if (type == "DNWTCP") helper = win16::LoadLibrary("wsockets.exe");
  bool ok = true;
  if (ch.mode == 1) {
    std::string file = "nb";
    for (char c : type) file += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    file += ".dll";
    win16::HINSTANCE h = win16::LoadLibrary(file.c_str());
    ok = h > 31;
    if (ok) {
      ch.dll = h;
      auto init = reinterpret_cast<WORD (*)(FARPTR)>(win16::GetProcAddress(h, "INITNET"));
      ok = init && init(ch.record) != 0;
      if (ok) {
        ch.netEntry = reinterpret_cast<WORD (*)()>(win16::GetProcAddress(h, "NETENTRY"));
        ch.closeNet = reinterpret_cast<void (*)()>(win16::GetProcAddress(h, "CLOSENET"));
        ok = ch.netEntry != nullptr;
      }
      if (!ok) Unload(ch);
    }
    if (ok) ch.typeCode = ch.rec()->typeCode;
  }
  if (helper > 31) win16::FreeLibrary(helper);
  if (ok) ok = SetUpBuffer(ch);
  if (!ok) {
    FreeBuffer(ch);
    FreeRecord(ch);
    return false;
  }
  // The first request: listen with service 0, sent directly.
  NetConfigTable* rec = ch.rec();
  rec->hostRecordLevel = 2;
  // Text size 0: a back end writes its error texts into a buffer of its own
  // (whose address it leaves at byte 102), never into the buffer byte 102
  // holds for a read or write, which is the caller's data.
  rec->textSize = 0;
  rec->family = VKAF_INET;
  rec->service = 0;
  request(NET_LISTEN);
  ch.error = 0;
  ch.pendingLog.clear();
  VKDATA& d = S().vkdata;
  d.backendKind = static_cast<WORD>(ch.mode);
  d.backendType = ch.typeCode;
  ch.pctcp = ch.typeCode == 1;
  ch.slots = {};
  return true;
}

void backendClose(bool final) {
  Channel& ch = Ch();
  NetConfigTable* rec = ch.rec();
  if (!rec || rec->signature != kNetSignature) {
    if (!final || !ch.record) return;
  } else if (final || (ch.mode == 1 && ch.typeCode == 2)) {
    {
      BusyMark busy;
      request(NET_CLOSEALL);
      ch.pendingLog.clear();
    }
    rec = ch.rec();
    if (rec && rec->hooked == 0 && rec->moduleSegment) {
      // A module started without hooking is freed with its memory here.
      dos::RealModeRegs r{};
      r.setAx(0x4900);
      r.es = rec->moduleSegment;
      dpmi::SimulateRealModeInterrupt(0x21, r);
    }
  }
  if (!final) return;
  if (ch.mode == 1) {
    if (ch.closeNet) ch.closeNet();
    FreeRecord(ch);
    Unload(ch);
  } else {
    FreeRecord(ch);
  }
  FreeBuffer(ch);
  ch.slots = {};
}

}  // namespace pcv::vostsock
