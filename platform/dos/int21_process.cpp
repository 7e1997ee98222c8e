// INT 21h process, memory, vector, PSP, DTA and console functions.
#include <algorithm>
#include <string>

#include "platform/dos/dta.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/mcb.h"
#include "platform/dos/process_private.h"
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"
#include "platform/kernel/tasks.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

using namespace detail;

namespace {

constexpr uint16_t kErrorInvalidHandle = 6;
constexpr uint16_t kErrorInsufficientMemory = 8;
constexpr uint16_t kErrorInvalidBlock = 9;
constexpr uint16_t kErrorMcbDestroyed = 7;

McbChain& Mcb() { return Pc::current().state<McbChain>(); }
LinearMemory& Mem() { return Pc::current().memory(); }

void Fail(RealModeRegs& r, uint16_t error) {
  r.setAx(error);
  r.setCarry(true);
}

// --- Console ---

void WriteChar(RealModeRegs& r) {  // 02h
  char c = static_cast<char>(r.dx() & 0xFF);
  ConsoleWrite(std::string_view(&c, 1));
  r.setAl(static_cast<uint8_t>(c));
}

void WriteString(RealModeRegs& r) {  // 09h: DS:DX up to '$'
  // A string without its '$' ends at the segment's end, not past it.
  ConsoleWrite(RealModeString(r.ds, r.dx(), 0x10000u - r.dx(), '$'));
  r.setAl('$');
}


// 40h on handles 1 and 2 goes to the console; other handles go on to the
// file service registered before this one.
InterruptService WriteHandle(InterruptService next) {
  return [next](RealModeRegs& r) {
    if (r.bx() != 1 && r.bx() != 2) {
      if (next) return next(r);
      return Fail(r, kErrorInvalidHandle);
    }
    // The buffer ends with its segment: what lies past it is not written.
    const uint32_t room = RealModeRoom(r.ds, r.dx(), r.cx());
    uint8_t* p = RealModeBytes(r.ds, r.dx(), room);
    if (r.cx() && (!room || !p)) return Fail(r, 5);  // access denied: the buffer leaves the arena
    ConsoleWrite(std::string_view(reinterpret_cast<const char*>(p), room));
    r.setAx(static_cast<uint16_t>(room));
    r.setCarry(false);
  };
}

// --- Vectors ---

void SetVectorFn(RealModeRegs& r) {  // 25h
  win16::SEGPTR before = GetVector(r.al());
  SetVector(r.al(), MakeSegPtr(r.ds, r.dx()));
  NoteVectorSet(r.al(), before);
}

void GetVectorFn(RealModeRegs& r) {  // 35h
  win16::SEGPTR v = GetVector(r.al());
  r.es = static_cast<uint16_t>(v >> 16);
  r.setBx(static_cast<uint16_t>(v));
}

// --- Memory ---

void Allocate(RealModeRegs& r) {  // 48h
  if (Mcb().destroyed()) return Fail(r, kErrorMcbDestroyed);
  uint16_t owner = CurrentPsp();
  uint16_t largest = 0;
  uint16_t seg = Mcb().allocate(r.bx(), owner ? owner : McbChain::kOwnerDos, &largest);
  if (!seg) {
    r.setBx(largest);
    return Fail(r, kErrorInsufficientMemory);
  }
  r.setAx(seg);
  r.setCarry(false);
}

void Free(RealModeRegs& r) {  // 49h
  if (Mcb().destroyed()) return Fail(r, kErrorMcbDestroyed);
  if (!FreeDosBlock(r.es)) return Fail(r, kErrorInvalidBlock);
  r.setCarry(false);
}

void Resize(RealModeRegs& r) {  // 4Ah
  if (Mcb().destroyed()) return Fail(r, kErrorMcbDestroyed);
  bool known = false;
  uint16_t old = 0;
  for (auto& b : Mcb().walk()) {
    if (b.mcbSegment + 1 == r.es && b.owner != 0) {
      known = true;
      old = b.paragraphs;
    }
  }
  if (!known) return Fail(r, kErrorInvalidBlock);
  uint16_t largest = 0;
  if (!Mcb().resize(r.es, r.bx(), &largest)) {
    r.setBx(largest);
    return Fail(r, kErrorInsufficientMemory);
  }
  if (r.bx() < old) {
    DropRealModeEntriesIn(win16::RealToLinear(r.es, 0) + uint32_t(r.bx()) * 16,
                          uint32_t(old - r.bx()) * 16);
  }
  r.setCarry(false);
}

// --- Processes ---

void Terminate(RealModeRegs& r) {  // 4Ch
  if (CurrentProgram()) throw DosTerminate{r.al(), false, 0};
  // A Windows program's 4Ch ends its task.
  if (Pc::current().currentTask()) Pc::current().scheduler().exitCurrent(r.al());
}

void Keep(RealModeRegs& r) {  // 31h
  if (CurrentProgram()) throw DosTerminate{r.al(), true, r.dx()};
  if (Pc::current().currentTask()) Pc::current().scheduler().exitCurrent(r.al());
}

// 4Bh 00h: DS:DX the program's file name, ES:BX the parameter block
// (+0 environment segment, +2 far pointer to the command tail: a length
// byte, the text and a CR).
void Exec(RealModeRegs& r) {
  if (r.al() != 0x00) return Fail(r, 1);  // only load-and-execute
  auto& mem = Mem();
  std::string path = RealModeString(r.ds, r.dx(), 128);
  uint32_t block = win16::RealToLinear(r.es, r.bx());
  uint16_t envSeg = mem.read16(block);
  uint32_t tailAt = SegPtrLinear(mem.read32(block + 2));
  std::string tail;
  uint8_t len = std::min<uint8_t>(mem.read8(tailAt), 126);
  for (uint32_t i = 0; i < len; ++i) tail.push_back(static_cast<char>(mem.read8(tailAt + 1 + i)));
  DosRunResult run = detail::RunExec(path, tail, envSeg);
  if (!run.ran) {
    // 2 file not found, 8 not enough memory, 11 a file that is no program.
    uint16_t error = run.error == "Not enough memory"                ? 8
                     : run.error == "Memory control blocks destroyed" ? kErrorMcbDestroyed
                     : run.error == "Error in EXE file"               ? 11
                                                                      : 2;
    return Fail(r, error);
  }
  r.setCarry(false);
}

void ReturnCode(RealModeRegs& r) {  // 4Dh
  auto& d = Dos();
  r.setAl(d.lastExitCode);
  r.setAh(d.lastExitType);
  d.lastExitCode = 0;
  d.lastExitType = 0;
}

void SetPsp(RealModeRegs& r) { TaskDos().psp = r.bx(); }        // 50h
void GetPsp(RealModeRegs& r) { r.setBx(CurrentPsp()); }         // 51h, 62h

void SetDtaFn(RealModeRegs& r) { SetDta(r.ds, r.dx()); }        // 1Ah

void GetDtaFn(RealModeRegs& r) {                                 // 2Fh
  uint32_t lin = CurrentDtaLinear();
  auto& t = TaskDos();
  if (t.dtaSet) {
    r.es = t.dtaSeg;
    r.setBx(t.dtaOff);
  } else {
    r.es = static_cast<uint16_t>((lin - 0x80) >> 4);
    r.setBx(0x80);
  }
}

void InDosAddress(RealModeRegs& r) {                             // 34h
  r.es = sysarea::kDosDataSeg;
  r.setBx(sysarea::kInDosOff);
}

// One row per function, in function order.
struct Row {
  uint8_t function;
  void (*fn)(RealModeRegs&);
};
constexpr Row kRows[] = {
    {0x02, WriteChar},   {0x09, WriteString}, {0x1A, SetDtaFn},     {0x25, SetVectorFn},
    {0x2F, GetDtaFn},    {0x31, Keep},        {0x34, InDosAddress}, {0x35, GetVectorFn},
    {0x48, Allocate},    {0x49, Free},        {0x4A, Resize},       {0x4B, Exec},
    {0x4C, Terminate},
    {0x4D, ReturnCode},  {0x50, SetPsp},      {0x51, GetPsp},       {0x62, GetPsp},
};

PcInit init(100, [](Pc&) {
  for (const Row& row : kRows) RegisterInt21(row.function, row.fn);
});
// Late, so that it wraps the file layer's 40h whenever that registers.
PcInit consoleInit(1000, [](Pc&) { RegisterInt21(0x40, WriteHandle(Int21Service(0x40))); });

}  // namespace

namespace detail {

DosState& Dos() { return Pc::current().state<DosState>(); }

DosTaskState& TaskDos() {
  Pc& pc = Pc::current();
  if (Task* t = pc.currentTask()) return t->state_of<DosTaskState>();
  return pc.state<DosTaskState>();
}

bool FreeDosBlock(uint16_t segment) {
  uint16_t paragraphs = 0;
  bool found = false;
  for (auto& b : Mcb().walk()) {
    if (b.mcbSegment + 1 == segment && b.owner != 0) {
      found = true;
      paragraphs = b.paragraphs;
    }
  }
  // Freeing a block twice is refused: the second free names no block.
  if (!found || !Mcb().free(segment)) return false;
  DropRealModeEntriesIn(win16::RealToLinear(segment, 0), uint32_t(paragraphs) * 16);
  return true;
}

void FreeBlocksOf(uint16_t owner) {
  for (auto& b : Mcb().walk()) {
    if (b.owner == owner) FreeDosBlock(static_cast<uint16_t>(b.mcbSegment + 1));
  }
}

RunningProgram* CurrentProgram() {
  auto& d = Dos();
  if (d.running.empty() || d.running.back()->task != Pc::current().currentTask()) return nullptr;
  return d.running.back();
}

void NoteVectorSet(uint8_t vector, win16::SEGPTR previous) {
  RunningProgram* p = CurrentProgram();
  if (!p || CurrentPsp() != p->psp) return;
  p->hooks.original.emplace(vector, previous);  // the first value only
}

}  // namespace detail

uint16_t CurrentPsp() {
  auto& t = TaskDos();
  if (t.psp) return t.psp;
  if (auto* info = kernel::CurrentInfo()) return info->pdbSegment;
  return 0;
}

void ConsoleWrite(std::string_view text) {
  auto& d = Dos();
  d.console.append(text);
  for (char c : text) {
    if (c == '\n') {
      if (!d.pendingLine.empty() && d.pendingLine.back() == '\r') d.pendingLine.pop_back();
      Pc::current().report(d.pendingLine);
      d.pendingLine.clear();
    } else {
      d.pendingLine.push_back(c);
    }
  }
}

const std::string& ConsoleOutput() { return Dos().console; }

}  // namespace pcv::dos
