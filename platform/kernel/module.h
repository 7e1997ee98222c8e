// Programs and DLLs as C++ modules registered by name.
//
// A module definition is a static object in the module's own sources:
//
//   static const pcv::ModuleDef kVostsock{
//       .name = "VOSTSOCK", .fileName = "VOSTSOCK.DLL", .kind = pcv::ModuleKind::Library,
//       .exports = {{1, "VKSTARTUP", PCV_PROC(VKSTARTUP)}, ...},
//       .libMain = LibMain};
//   static pcv::ModuleRegistration reg(kVostsock);
//
// The PC loads a module only from its file on the PC's disk: a stub file
// whose first line is "PCVOSTA-MODULE <name>", which binds it to the
// registered code.  Modules marked `boot` (KERNEL, USER, GDI and the drivers)
// are loaded when the PC starts and need no file.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/kernel/state_id.h"
#include "platform/kernel/types.h"

namespace pcv {

#define PCV_PROC(fn) reinterpret_cast<::win16::FARPROC>(&(fn))

struct ExportRow {
  win16::WORD ordinal;
  const char* name;
  win16::FARPROC proc;
};

// DosProgram: a DOS program of the DOS phase (or run from a DOS prompt),
// entered through `dosMain` with its PSP (see platform/dos/program.h).
enum class ModuleKind { Program, Library, DosProgram };

namespace dos {
struct DosProgramContext;
}

using WinMainProc = int (*)(win16::HINSTANCE inst, win16::HINSTANCE prev, win16::LPSTR cmdLine,
                            int cmdShow);
using LibMainProc = int (*)(win16::HINSTANCE inst, win16::WORD dataSeg, win16::WORD heapSize,
                            win16::LPSTR cmdLine);
using WepProc = int (*)(int exitType);
using DosMainProc = int (*)(dos::DosProgramContext& ctx);

struct ModuleDef {
  const char* name = nullptr;      // module name, matched case-blind
  const char* fileName = nullptr;  // file name of its stub, e.g. "VOSTSOCK.DLL"
  ModuleKind kind = ModuleKind::Library;
  std::vector<ExportRow> exports;
  std::vector<std::string> imports;  // modules it links; loading fails without them
  WinMainProc winMain = nullptr;
  LibMainProc libMain = nullptr;
  WepProc wep = nullptr;
  win16::WORD heapSize = 1024;
  bool boot = false;          // part of the system, loaded with the PC
  bool systemDir = false;     // a platform DLL whose file lives in the system directory
  bool windowsDir = false;    // a platform program (PROGMAN...) of the Windows directory
  const void* resources = nullptr;  // compiled resource directory, if any
  DosMainProc dosMain = nullptr;    // a DosProgram's entry; its result is the exit code
  uint32_t dosImageSize = 4096;     // bytes a DosProgram's image takes after its PSP
  // A program's static data: bytes of each instance's data segment, from
  // 10h on, beside its local heap (see InstanceData).
  uint32_t staticBytes = 1024;
};

class ModuleRegistration {
 public:
  explicit ModuleRegistration(const ModuleDef& def);
};

const ModuleDef* FindModuleDef(std::string_view name);
std::vector<const ModuleDef*> AllModuleDefs();
// The stub file text that binds a file to `def`.
std::string ModuleStubText(const ModuleDef& def);
// Writes the stub of every registered module marked `systemDir` (and not
// `boot`) into a PC's system directory, given as its host folder, and of
// those marked `windowsDir` into the Windows directory above it.  False
// when a file cannot be written.
bool InstallSystemModules(const std::filesystem::path& hostSystemDir);

namespace kernel {

// Where each type of a program's static data lies in its data segment: the
// same offset in every instance, so that GetInstanceData finds it.
struct StaticLayout {
  std::vector<std::pair<size_t, uint32_t>> offsets;  // state type id -> offset
  uint32_t end = 0x10;                               // the first byte not yet given
};

struct LoadedModule {
  const ModuleDef* def = nullptr;
  win16::HMODULE hModule = 0;    // selector of the module's database block
  win16::HINSTANCE dgroup = 0;   // a DLL's one data segment
  int usage = 0;
  std::string path;              // full DOS path of the file it came from
  std::vector<LoadedModule*> linked;  // imports it holds a use of
  std::map<std::type_index, std::shared_ptr<void>> data;
  StaticLayout statics;          // a program's static data, for all its instances
};

struct Instance {
  win16::HINSTANCE handle = 0;   // the instance's data segment
  LoadedModule* module = nullptr;
  win16::HTASK task = 0;
  StaticLayout ownLayout;        // a module-less program's own
  std::vector<size_t> made;      // static data types set up in this instance
  std::map<std::type_index, std::shared_ptr<void>> data;  // state kept on the host side
};

LoadedModule* FindLoaded(win16::HANDLE moduleOrInstance);
LoadedModule* FindLoadedByName(std::string_view name);
LoadedModule* FindLoadedByDef(const ModuleDef& def);
Instance* FindInstance(win16::HINSTANCE h);
Instance* CurrentInstance();
std::vector<LoadedModule*> LoadedModules();

// Starts a task that runs `body` as a program instance of its own, without a
// module (tests, and the host side of `pcvosta`).  Returns its handle.
win16::HTASK SpawnTask(const std::string& name, std::function<int()> body);

template <class T>
T& DataIn(std::map<std::type_index, std::shared_ptr<void>>& m) {
  auto& slot = m[std::type_index(typeid(T))];
  if (!slot) slot = std::make_shared<T>();
  return *static_cast<T*>(slot.get());
}

}  // namespace kernel

// The one copy of a DLL's data for all tasks: made on first use after the
// DLL loads (zeroed, as a fresh data segment) and gone when it unloads.
template <class T>
T& DllData(const ModuleDef& def) {
  kernel::LoadedModule* m = kernel::FindLoadedByDef(def);
  if (!m) throw std::logic_error(std::string("module not loaded: ") + def.name);
  return kernel::DataIn<T>(m->data);
}

// The DLL's data when the DLL is loaded, else nullptr (for hooks that run
// whether or not it is).
template <class T>
T* FindDllData(const ModuleDef& def) {
  kernel::LoadedModule* m = kernel::FindLoadedByDef(def);
  return m ? &kernel::DataIn<T>(m->data) : nullptr;
}

namespace kernel {
// The host address of `size` bytes of static data of type `typeId` in the
// instance's data segment; *fresh when this instance had not used it yet.
// nullptr when the module's static area has no room for it.
void* InstanceStatic(Instance& i, size_t typeId, size_t size, size_t align, bool* fresh);
}  // namespace kernel

// A program's state, one per instance: two instances never share it.
//
// Plain values (trivially copyable) are its static data: they live in the
// instance's data segment in PC memory, at the same offset in every
// instance, so that a second instance can copy the first's with
// GetInstanceData(hPrevInstance, &InstanceData<T>(), sizeof(T)).  They are
// made as T() in each instance at first use, and the reference holds while
// the data segment stays where it is (ask again after anything that may grow
// the program's local heap).  State that cannot be bytes in PC memory
// (strings, containers), or that does not fit the static area, stays with
// the instance on the host side.
template <class T>
T& InstanceData() {
  kernel::Instance* i = kernel::CurrentInstance();
  if (!i) throw std::logic_error("no program instance is running");
  if constexpr (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>) {
    bool fresh = false;
    if (void* p = kernel::InstanceStatic(*i, StateTypeId<T>(), sizeof(T), alignof(T), &fresh)) {
      return fresh ? *new (p) T() : *static_cast<T*>(p);
    }
  }
  return kernel::DataIn<T>(i->data);
}

}  // namespace pcv
