#include "xhost/srvstart.h"

#include <cstdio>
#include <cstring>

#include "platform/crt/io.h"
#include "platform/extender/rorare.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/internal.h"
#include "platform/user/user.h"

namespace pcv::xhost {

namespace {

constexpr DWORD kFirstGrab = 0x40000;  // 256 KB
constexpr DWORD kSmallestGrab = 0x80;
constexpr WORD kBigAppMagic = 0x103;
const char* const kPreloads[] = {"vosta16.dll", "toolhelp.dll", "vkstepdn.dll", "vsstepdn.dll"};

LaunchRecord& Record() {
  return Pc::current().state<LaunchRecord>();
}

// A DOS block's first four bytes, through its selector.
DWORD* LinkOf(DWORD block) {
  return static_cast<DWORD*>(HostPtrOf(static_cast<FARPTR>(LOWORD(block)) << 16, sizeof(DWORD)));
}

// Takes every free byte of conventional memory: blocks linked newest first.
DWORD GrabConventionalMemory() {
  DWORD newest = 0;
  for (DWORD size = kFirstGrab; size >= kSmallestGrab;) {
    Record().grabSizes.push_back(size);
    const DWORD block = GlobalDosAlloc(size);
    if (!block) {
      size /= 2;
      continue;
    }
    if (DWORD* link = LinkOf(block)) *link = newest;
    newest = block;
  }
  return newest;
}

void FreeConventionalMemory(DWORD newest) {
  while (newest) {
    DWORD* link = LinkOf(newest);
    const DWORD next = link ? *link : 0;
    GlobalDosFree(LOWORD(newest));
    newest = next;
  }
}

int LauncherWinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
  Record() = LaunchRecord{};
  const bool option = IsOptionLine(commandLine);
  const bool lowMemory = !option && crt::getenv("VOSTALOWMEM") != nullptr;
  HINSTANCE preloaded[std::size(kPreloads)] = {};
  DWORD grabbed = 0;
  if (!option && !lowMemory) {
    grabbed = GrabConventionalMemory();
    for (size_t i = 0; i < std::size(kPreloads); ++i) {
      preloaded[i] = LoadLibrary(kPreloads[i]);
      if (preloaded[i] >= 32) Record().loaded.push_back(kPreloads[i]);
    }
  }
  // The data segment stays where it is while the extender runs.
  const HGLOBAL data = LOWORD(GlobalHandle(instance));
  GlobalFix(data);
  Record().dataFixed = data != 0 && (GlobalFlags(data) & GMEM_LOCKCOUNT) != 0;
  const HINSTANCE rorare = LoadLibrary("rorare.dll");
  FARPROC execute = nullptr;
  WORD ran = 0;
  if (rorare < 32) {
    char text[80];
    std::snprintf(text, sizeof text, "RORARE WinMain: LoadLibary(rorare.dll) failed %d", rorare);
    MessageBox(0, text, "RORARE Startup Error", MB_OK | MB_ICONSTOP);
  } else {
    execute = GetProcAddress(rorare, "_ExecuteBigApp");
  }
  FreeConventionalMemory(grabbed);
  if (rorare >= 32) {
    if (execute) {
      char path[144] = "";
      GetModuleFileName(instance, path, sizeof path);
      user::PcRecord line(static_cast<uint32_t>(std::strlen(commandLine) + 1));
      std::strcpy(line.as<char>(), commandLine);
      user::PcRecord self(static_cast<uint32_t>(std::strlen(path) + 1));
      std::strcpy(self.as<char>(), path);
      using Execute = WORD (*)(WORD, HINSTANCE, FARPTR, WORD, FARPTR);
      ran = reinterpret_cast<Execute>(execute)(kBigAppMagic, instance, line.far(),
                                         static_cast<WORD>(show), self.far());
    }
    FreeLibrary(rorare);
  }
  for (HINSTANCE h : preloaded) {
    if (h >= 32) FreeLibrary(h);
  }
  if (ran == 0) {
    GlobalCompact(0xFFFFFFFF);
    Record().compacted = true;
  }
  return 1;
}

int VsconsolMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  WinExec("srvstart console", SW_SHOWNORMAL);
  return 0;
}

const ModuleDef kSrvstart{.name = "BWMAIN",
                          .fileName = "SRVSTART.EXE",
                          .kind = ModuleKind::Program,
                          .winMain = LauncherWinMain};
const ModuleDef kVsconsol{.name = "VSCONSOL",
                          .fileName = "VSCONSOL.EXE",
                          .kind = ModuleKind::Program,
                          .winMain = VsconsolMain};
const ModuleDef kVkstepdn{
    .name = "VKSTEPDN", .fileName = "VKSTEPDN.DLL", .kind = ModuleKind::Library};
const ModuleDef kVsstepdn{
    .name = "VSSTEPDN", .fileName = "VSSTEPDN.DLL", .kind = ModuleKind::Library};
ModuleRegistration kRegs[] = {ModuleRegistration(kSrvstart), ModuleRegistration(kVsconsol),
                              ModuleRegistration(kVkstepdn),
                              ModuleRegistration(kVsstepdn)};

struct BigAppRegistration {
  BigAppRegistration() { extender::RegisterBigApp("BWMAIN", LaunchServerMain); }
} kBigApp;

}  // namespace

bool IsOptionLine(const char* commandLine) {
  return commandLine && (commandLine[0] == '-' || std::strstr(commandLine, " -"));
}

int LaunchServerMain(DWORD, const char* text, DWORD, DWORD) {
  const char* slash = std::strrchr(text, '\\');
  const char* name = slash ? slash + 1 : text;
  const bool launch = std::strncmp(name, "XRUNNER.EXE", 11) == 0 || std::strstr(text, "-launch");
  const char* entry = launch ? "VOSTALAUNCH" : "VOSTASTARTUP";
  Record().entry = entry;
  Record().text = text;
  const HINSTANCE xktr = LoadLibrary("XKTR.DLL");
  if (xktr < 32) {
    MessageBox(0, "Unable to load XKTR.DLL.", "BWERROR", MB_OK | MB_ICONSTOP);
    return 0;
  }
  using Entry = INT (*)(LPCSTR);
  const auto start = reinterpret_cast<Entry>(GetProcAddress(xktr, entry));
  const int result = start ? start(text) : 0;
  FreeLibrary(xktr);
  return result;
}

const LaunchRecord& LastLaunch() {
  return Record();
}
const ModuleDef& SrvstartModule() {
  return kSrvstart;
}
const ModuleDef& VsconsolModule() {
  return kVsconsol;
}
const ModuleDef& VkstepdnModule() {
  return kVkstepdn;
}
const ModuleDef& VsstepdnModule() {
  return kVsstepdn;
}

}  // namespace pcv::xhost
