// Running DOS programs: PSP, environment block, program block, exit.
#include "platform/dos/program.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

#include "platform/dos/drives.h"
#include "platform/dos/environment.h"
#include "platform/dos/files.h"
#include "platform/dos/int2f.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/mcb.h"
#include "platform/dos/process_private.h"
#include "platform/dos/psp.h"
#include "platform/dos/realmode.h"
#include "platform/kernel/fault.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"

namespace pcv::dos {

using namespace detail;

namespace {

constexpr uint16_t kPspParagraphs = 0x10;
constexpr char kStubMagic[] = "PCVOSTA-MODULE ";

LinearMemory& Mem() { return Pc::current().memory(); }
McbChain& Mcb() { return Pc::current().state<McbChain>(); }

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The module a stub file binds, if it is a DOS program.
const ModuleDef* DosModuleOf(const std::filesystem::path& host, bool* isStub) {
  std::ifstream in(host, std::ios::binary);
  std::string line;
  *isStub = false;
  if (!in || !std::getline(in, line)) return nullptr;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.rfind(kStubMagic, 0) != 0) return nullptr;
  *isStub = true;
  const ModuleDef* def = FindModuleDef(line.substr(sizeof kStubMagic - 1));
  return def && def->kind == ModuleKind::DosProgram && def->dosMain ? def : nullptr;
}

struct Found {
  std::string path;  // full DOS path
  const ModuleDef* def = nullptr;
  bool badFile = false;
};

// DOS's search: the name as given (with a drive or directory, only there),
// else the current directory and then each PATH entry; .COM before .EXE.
Found FindProgram(const std::string& name) {
  Found f;
  std::string base = Upper(name);
  bool hasDir = base.find_first_of("\\/:") != std::string::npos;
  std::vector<std::string> dirs;
  if (hasDir) {
    dirs.push_back("");
  } else {
    dirs.push_back(".");
    if (auto path = GetEnv("PATH")) {
      size_t start = 0;
      while (start <= path->size()) {
        size_t end = path->find(';', start);
        if (end == std::string::npos) end = path->size();
        std::string d = path->substr(start, end - start);
        if (!d.empty()) dirs.push_back(d);
        start = end + 1;
      }
    }
  }
  size_t slash = base.find_last_of("\\/:");
  std::string last = slash == std::string::npos ? base : base.substr(slash + 1);
  std::vector<std::string> names;
  if (last.find('.') != std::string::npos) {
    names.push_back(base);
  } else {
    names.push_back(base + ".COM");
    names.push_back(base + ".EXE");
  }
  for (auto& d : dirs) {
    for (auto& n : names) {
      std::string candidate = d.empty() ? n : d == "." ? n : d + (d.back() == '\\' || d.back() == ':' ? "" : "\\") + n;
      std::string full = FullPath(candidate);
      if (full.empty()) continue;
      auto host = HostPathOf(full);
      std::error_code ec;
      if (!host || !std::filesystem::is_regular_file(*host, ec)) continue;
      bool isStub = false;
      f.path = full;
      f.def = DosModuleOf(*host, &isStub);
      f.badFile = !f.def;
      return f;
    }
  }
  return f;
}

// A program that ends without staying resident leaves no vector pointing
// into the memory it no longer has: those go back to what they were.
void RestoreVectorsInto(const HookedVectors& hooks, uint32_t linear, uint32_t len) {
  for (auto& [v, original] : hooks.original) {
    uint32_t now = SegPtrLinear(GetVector(v));
    if (now >= linear && now < linear + len) {
      SetVector(v, original);
      char line[64];
      std::snprintf(line, sizeof line, "DOS: vector %02Xh left in freed memory was restored", v);
      Pc::current().report(line);
    }
  }
}

DosRunResult Launch(const Found& found, const std::string& tail, const Environment& env) {
  DosRunResult result;
  if (found.path.empty()) {
    result.error = "Bad command or file name";
    return result;
  }
  if (found.badFile) {
    result.error = "Error in EXE file";
    return result;
  }
  const ModuleDef* def = found.def;
  Pc& pc = Pc::current();
  auto& d = Dos();
  uint16_t parent = CurrentPsp();
  std::string block = BuildEnvironmentBlock(env, found.path);
  uint16_t envParas = static_cast<uint16_t>((block.size() + 15) / 16);
  uint32_t imageParas = (def->dosImageSize + 15) / 16;
  uint16_t progParas = static_cast<uint16_t>(std::min<uint32_t>(kPspParagraphs + imageParas, 0xFFFF));
  uint16_t envSeg = Mcb().allocate(envParas, McbChain::kOwnerDos);
  uint16_t psp = envSeg ? Mcb().allocate(progParas, McbChain::kOwnerDos) : 0;
  if (!psp) {
    if (envSeg) Mcb().free(envSeg);
    result.error = Mcb().destroyed() ? "Memory control blocks destroyed" : "Not enough memory";
    return result;
  }
  // Both blocks belong to the new PSP; the program block carries its name.
  Mem().write16(win16::RealToLinear(static_cast<uint16_t>(envSeg - 1), 1), psp);
  Mem().write16(win16::RealToLinear(static_cast<uint16_t>(psp - 1), 1), psp);
  std::string fileName = found.path.substr(found.path.find_last_of('\\') + 1);
  std::string shortName = fileName.substr(0, fileName.find('.'));
  Mcb().setName(psp, shortName.substr(0, 8));
  Mem().copyIn(win16::RealToLinear(envSeg, 0), block.data(), static_cast<uint32_t>(block.size()));
  BuildPsp({psp, static_cast<uint16_t>(psp + progParas), parent, envSeg, tail});
  NewPspHandleTable(psp);

  RunningProgram running;
  running.psp = psp;
  running.name = shortName;
  running.task = pc.currentTask();
  size_t outputStart = d.console.size();

  DosProgramContext ctx;
  ctx.psp = psp;
  ctx.envSegment = envSeg;
  ctx.paragraphs = progParas;
  ctx.path = found.path;
  ctx.commandTail = tail.substr(0, 126);
  DosTerminate end{0, false, 0};
  {
    // Whatever way the program's code is left (an exit, a fault, its task
    // being ended), the program is taken off the stack and its parent's PSP
    // and DTA come back.
    struct Current {
      DosState& d;
      DosTaskState saved;
      Current(DosState& state, RunningProgram* p) : d(state), saved(TaskDos()) {
        TaskDos() = DosTaskState{};
        TaskDos().psp = p->psp;
        d.running.push_back(p);
      }
      ~Current() {
        d.running.pop_back();
        TaskDos() = saved;
      }
    } current(d, &running);
    try {
      end.code = def->dosMain(ctx);
    } catch (const DosTerminate& t) {
      end = t;
    } catch (const GeneralProtectionFault& f) {
      pc.report(shortName + ": " + f.what());
      end = DosTerminate{0xFF, false, 0};
    } catch (...) {
      // Its task is being ended under it: the memory and files still go back.
      ClosePspHandleTable(psp);
      FreeBlocksOf(psp);
      throw;
    }
  }

  result.ran = true;
  result.psp = psp;
  result.exitCode = end.code & 0xFF;
  result.resident = end.keep;
  result.output = d.console.substr(outputStart);
  d.lastExitCode = static_cast<uint8_t>(end.code);
  d.lastExitType = end.keep ? 3 : 0;
  if (!d.pendingLine.empty() && result.output.size() && d.running.empty()) {
    pc.report(d.pendingLine);  // a last line without its line end
    d.pendingLine.clear();
  }
  if (end.keep) {
    // 31h keeps DX paragraphs of the program block (6 at least, as DOS does);
    // what lies past them goes back to DOS.
    uint16_t keep = std::max<uint16_t>(end.paragraphs, 6);
    uint16_t have = progParas;
    for (auto& blk : Mcb().walk()) {
      if (blk.mcbSegment + 1 == psp) have = blk.paragraphs;
    }
    if (keep < have) {
      Mcb().resize(psp, keep);
      DropRealModeEntriesIn(win16::RealToLinear(psp, 0) + uint32_t(keep) * 16, uint32_t(have - keep) * 16);
    } else if (keep > have) {
      Mcb().resize(psp, keep);  // grows where the memory after it is free
    }
    d.residents[psp] = Resident{shortName, running.hooks};
    return result;
  }
  // The program's files close; its memory goes back to DOS, and with it its
  // entries.
  ClosePspHandleTable(psp);
  for (auto& blk : Mcb().walk()) {
    if (blk.owner == psp) {
      RestoreVectorsInto(running.hooks, win16::RealToLinear(static_cast<uint16_t>(blk.mcbSegment + 1), 0),
                         uint32_t(blk.paragraphs) * 16);
    }
  }
  FreeBlocksOf(psp);
  return result;
}

DosRunResult RunInline(const std::string& commandLine) {
  size_t b = commandLine.find_first_not_of(" \t");
  if (b == std::string::npos) return DosRunResult{.error = "Bad command or file name"};
  size_t e = commandLine.find_first_of(" \t/", b);
  std::string name = commandLine.substr(b, e == std::string::npos ? std::string::npos : e - b);
  std::string tail = e == std::string::npos ? "" : commandLine.substr(e);
  Environment env = Pc::current().currentTask() ? TaskEnvironment() : MasterEnvironment();
  return Launch(FindProgram(name), tail, env);
}

}  // namespace

std::vector<std::string> DosProgramContext::args() const {
  std::vector<std::string> out;
  std::string cur;
  for (char c : commandTail) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool DosProgramContext::intr(uint8_t vector, RealModeRegs& regs) const {
  return CallInterrupt(vector, regs);
}

RealModeRegs DosProgramContext::int21(RealModeRegs regs) const {
  CallInterrupt(0x21, regs);
  return regs;
}

RealModeRegs DosProgramContext::int21(uint16_t ax, uint16_t bx, uint16_t dx, uint16_t es, uint16_t ds) const {
  return int21(CallRegs(ax, bx, dx, es, ds));
}

void DosProgramContext::print(std::string_view text) const {
  // Through INT 21h 40h, as a program writes, in pieces that fit DOS's
  // scratch area (a resident program that hooked INT 21h sees them).
  using sysarea::kScratchOff;
  constexpr size_t kScratch = sysarea::kScratchSize;
  while (!text.empty()) {
    size_t n = std::min(text.size(), kScratch);
    Mem().copyIn(win16::RealToLinear(sysarea::kDosDataSeg, kScratchOff), text.data(),
                 static_cast<uint32_t>(n));
    RealModeRegs r{};
    r.setAx(0x4000);
    r.setBx(1);
    r.setCx(static_cast<uint16_t>(n));
    r.ds = sysarea::kDosDataSeg;
    r.setDx(kScratchOff);
    CallInterrupt(0x21, r);
    text.remove_prefix(n);
  }
}

uint8_t* DosProgramContext::at(uint16_t seg, uint16_t off, uint32_t len) const {
  return RealModeBytes(seg, off, len);
}

void DosProgramContext::exit(int code) const {
  RealModeRegs r{};
  r.setAx(static_cast<uint16_t>(0x4C00 | (code & 0xFF)));
  CallInterrupt(0x21, r);
  throw DosTerminate{code & 0xFF, false, 0};
}

void DosProgramContext::keep(int code, uint16_t paragraphs) const {
  RealModeRegs r{};
  r.setAx(static_cast<uint16_t>(0x3100 | (code & 0xFF)));
  r.setDx(paragraphs);
  CallInterrupt(0x21, r);
  throw DosTerminate{code & 0xFF, true, paragraphs};
}

DosRunResult detail::RunExec(const std::string& path, const std::string& tail, uint16_t envSeg) {
  Environment env = TaskEnvironment();
  if (envSeg) {
    // The caller's block: NAME=value strings up to an empty one.
    env.vars.clear();
    uint32_t a = win16::RealToLinear(envSeg, 0);
    std::string s;
    for (uint32_t i = 0; i < 0x8000; ++i) {
      uint8_t* p = Mem().host(a + i);
      if (!p) break;
      if (*p) {
        s.push_back(static_cast<char>(*p));
        continue;
      }
      if (s.empty()) break;
      size_t eq = s.find('=');
      if (eq != std::string::npos) env.vars[s.substr(0, eq)] = s.substr(eq + 1);
      s.clear();
    }
  }
  // EXEC names the file itself: no search along PATH.
  std::string full = FullPath(path);
  if (full.empty()) return DosRunResult{.error = "Bad command or file name"};
  return Launch(FindProgram(full), tail, env);
}

void detail::RunOutsideWindows(const std::function<void()>& body) {
  Pc& pc = Pc::current();
  bool wasRunning = WindowsRunning();
  SetWindowsRunning(false);
  bool done = false;
  pc.scheduler().spawn(0, "DOS", [&]() {
    body();
    done = true;
    return 0;
  });
  pc.run([&] { return done; });
  SetWindowsRunning(wasRunning);
}

DosRunResult RunDosProgram(const std::string& commandLine) {
  if (Pc::current().currentTask()) return RunInline(commandLine);
  DosRunResult result;
  RunOutsideWindows([&] { result = RunInline(commandLine); });
  return result;
}

std::vector<ResidentProgram> ResidentPrograms() {
  std::vector<ResidentProgram> out;
  auto blocks = Mcb().walk();
  auto& residents = Dos().residents;
  for (auto it = residents.begin(); it != residents.end();) {
    uint16_t paras = 0;
    for (auto& b : blocks) {
      if (b.mcbSegment + 1 == it->first && b.owner == it->first) paras = b.paragraphs;
    }
    // A program whose memory a DOS unloader freed is resident no more.
    if (!paras) {
      it = residents.erase(it);
      continue;
    }
    out.push_back({it->first, it->second.name, paras});
    ++it;
  }
  return out;
}

bool UnloadResident(uint16_t psp) {
  ResidentPrograms();  // forgets those already unloaded from DOS
  auto& d = Dos();
  auto it = d.residents.find(psp);
  if (it == d.residents.end()) return false;
  std::vector<std::pair<uint32_t, uint32_t>> owned;
  for (auto& b : Mcb().walk()) {
    if (b.owner == psp) {
      owned.emplace_back(win16::RealToLinear(static_cast<uint16_t>(b.mcbSegment + 1), 0),
                         uint32_t(b.paragraphs) * 16);
    }
  }
  auto inOwned = [&](win16::SEGPTR p) {
    uint32_t lin = SegPtrLinear(p);
    for (auto& [a, len] : owned) {
      if (lin >= a && lin < a + len) return true;
    }
    return false;
  };
  // Every vector it hooked must still point at it.
  for (auto& [v, original] : it->second.hooks.original) {
    if (!inOwned(GetVector(v))) return false;
  }
  for (auto& [v, original] : it->second.hooks.original) SetVector(v, original);
  FreeBlocksOf(psp);
  d.residents.erase(it);
  return true;
}

}  // namespace pcv::dos
