// The module loader: LoadLibrary, FreeLibrary, WinExec and the lookups.
#include "platform/kernel/module.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "platform/dos/drives.h"
#include "platform/dos/environment.h"
#include "platform/kernel/file.h"
#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/tasks.h"
#include "platform/pc/pc.h"

namespace pcv::kernel {

using namespace win16;

namespace {

struct ModuleTable {
  std::vector<std::unique_ptr<LoadedModule>> modules;
  std::vector<std::unique_ptr<Instance>> instances;
  bool booted = false;
};

std::string Upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

LoadedModule* NewModule(ModuleTable& t, const ModuleDef* def, const std::string& path) {
  auto& heap = Heap();
  auto m = std::make_unique<LoadedModule>();
  m->def = def;
  m->path = path;
  m->hModule = heap.alloc(GMEM_FIXED | GMEM_ZEROINIT, 0x40, 0);
  heap.setOwner(m->hModule, m->hModule);
  // A module database begins "NE", as the loader's does.
  auto* p = static_cast<uint8_t*>(GlobalLock(m->hModule));
  p[0] = 'N';
  p[1] = 'E';
  GlobalUnlock(m->hModule);
  heap.setType(m->hModule, kGtModule);
  if (def->kind == ModuleKind::Library) {
    // A library's fixed data goes as low as it fits, as Windows places a
    // DLL's fixed segments: conventional memory while it has room.  The
    // system's own data segments are moveable there, and stay above 1 MB.
    const uint32_t size = 0x100u + def->heapSize;
    m->dgroup = def->boot ? heap.alloc(GMEM_FIXED | GMEM_ZEROINIT, size, m->hModule)
                          : heap.allocLow(GMEM_FIXED | GMEM_ZEROINIT, size, m->hModule);
    heap.setType(m->dgroup, kGtDgroup);
    InitModuleDataSegment(m->dgroup, def->heapSize);
  }
  LoadedModule* raw = m.get();
  t.modules.push_back(std::move(m));
  return raw;
}

ModuleTable& Table() {
  Pc& pc = Pc::current();
  auto& t = pc.state<ModuleTable>();
  if (!t.booted) {
    t.booted = true;
    std::string sys = pc.config().systemDir;
    for (const ModuleDef* def : AllModuleDefs()) {
      if (!def->boot) continue;
      LoadedModule* m = NewModule(t, def, sys + "\\" + def->fileName);
      m->usage = 1;
      if (def->libMain) def->libMain(m->dgroup, m->dgroup, def->heapSize, const_cast<LPSTR>(""));
    }
  }
  return t;
}

bool HasExtension(const std::string& name) {
  auto slash = name.find_last_of("\\/:");
  auto dot = name.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool IsFile(const std::string& full) {
  auto host = dos::HostPathOf(full);
  std::error_code ec;
  return host && std::filesystem::is_regular_file(*host, ec);
}

// Finds a module file by the Windows 3.1 search order; sets *err to 2 (file
// not found) or 3 (path not found) when it fails.
std::string FindModuleFile(std::string name, const char* defaultExt, int* err) {
  if (!HasExtension(name)) name += defaultExt;
  if (name.find_first_of("\\/:") != std::string::npos) {
    std::string full = dos::FullPath(name);
    if (full.empty()) {
      *err = 3;
      return {};
    }
    if (IsFile(full)) return full;
    auto dir = dos::SplitPath(full).first;
    *err = dos::HostPathOf(dir) ? 2 : 3;
    return {};
  }
  std::string found = SearchFile(name);
  if (!found.empty()) return found;
  *err = 2;
  return {};
}

// Reads the stub file; nullptr with *err 11 (invalid format) when it names
// no registered module.
const ModuleDef* ReadStub(const std::string& full, int* err) {
  auto host = dos::HostPathOf(full);
  std::ifstream in(*host, std::ios::binary);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  const std::string magic = "PCVOSTA-MODULE ";
  if (line.compare(0, magic.size(), magic) != 0) {
    *err = 11;
    return nullptr;
  }
  const ModuleDef* def = FindModuleDef(line.substr(magic.size()));
  if (!def) *err = 11;
  return def;
}

void Unload(ModuleTable& t, LoadedModule* m, bool wep = true);

void Release(ModuleTable& t, LoadedModule* m) {
  if (!m || m->def->boot) return;
  if (--m->usage > 0) return;
  Unload(t, m);
}

// Frees a module's memory and record and lets go of its imports; `wep`
// says whether its WEP runs first (not after a refusing LibMain).
void Unload(ModuleTable& t, LoadedModule* m, bool wep) {
  if (wep && m->def->wep) m->def->wep(0);  // WEP_FREE_DLL
  auto linked = m->linked;
  m->data.clear();
  auto& heap = Heap();
  heap.freeOwnedBy(m->hModule);
  heap.free(m->dgroup);
  heap.free(m->hModule);
  t.modules.erase(std::remove_if(t.modules.begin(), t.modules.end(),
                                 [m](const std::unique_ptr<LoadedModule>& p) { return p.get() == m; }),
                  t.modules.end());
  for (LoadedModule* l : linked) Release(t, l);
}

// Loads (or reuses) the module of a found file; 0-31 error in *err.
LoadedModule* Load(ModuleTable& t, const std::string& full, int* err, int depth = 0) {
  const ModuleDef* def = ReadStub(full, err);
  if (!def) return nullptr;
  // A DOS program is no Windows module (see platform/dos/program.h).
  if (def->kind == ModuleKind::DosProgram) {
    *err = 11;
    return nullptr;
  }
  for (auto& m : t.modules) {
    if (m->def == def) {
      ++m->usage;
      return m.get();
    }
  }
  if (depth > 16) {
    *err = 11;
    return nullptr;
  }
  // Imports first: a missing one fails the load (file not found).
  std::vector<LoadedModule*> linked;
  for (auto& imp : def->imports) {
    LoadedModule* got = nullptr;
    for (auto& m : t.modules) {
      if (Upper(m->def->name) == Upper(imp)) got = m.get();
    }
    if (got) {
      if (!got->def->boot) ++got->usage;
    } else {
      int e = 2;
      std::string f = FindModuleFile(imp, ".DLL", &e);
      if (!f.empty()) got = Load(t, f, &e, depth + 1);
      if (!got) {
        for (LoadedModule* l : linked) Release(t, l);
        *err = 2;
        return nullptr;
      }
    }
    linked.push_back(got);
  }
  LoadedModule* m = NewModule(t, def, full);
  m->usage = 1;
  m->linked = linked;
  if (def->kind == ModuleKind::Library && def->libMain) {
    if (!def->libMain(m->dgroup, m->dgroup, def->heapSize, const_cast<LPSTR>(""))) {
      // LibMain refused: nothing of the module stays.
      Unload(t, m, false);
      *err = 0;
      return nullptr;
    }
  }
  return m;
}

}  // namespace

LoadedModule* FindLoaded(HANDLE h) {
  if (!h) return nullptr;
  for (auto& m : Table().modules) {
    if (m->hModule == h || (m->dgroup && m->dgroup == h)) return m.get();
  }
  if (Instance* i = FindInstance(h)) return i->module;
  return nullptr;
}

LoadedModule* FindLoadedByName(std::string_view name) {
  std::string n = Upper(name);
  // A name may come with a path and extension: the module name is the base.
  auto slash = n.find_last_of("\\/:");
  if (slash != std::string::npos) n = n.substr(slash + 1);
  for (auto& m : Table().modules) {
    if (Upper(m->def->name) == n || Upper(m->def->fileName) == n) return m.get();
  }
  return nullptr;
}

LoadedModule* FindLoadedByDef(const ModuleDef& def) {
  for (auto& m : Table().modules) {
    if (m->def == &def) return m.get();
  }
  return nullptr;
}

Instance* FindInstance(HINSTANCE h) {
  if (!h) return nullptr;
  for (auto& i : Table().instances) {
    if (i->handle == h) return i.get();
  }
  return nullptr;
}

Instance* CurrentInstance() {
  Task* t = Pc::current().currentTask();
  return t ? FindInstance(t->instance) : nullptr;
}

std::vector<LoadedModule*> LoadedModules() {
  std::vector<LoadedModule*> out;
  for (auto& m : Table().modules) out.push_back(m.get());
  return out;
}

void ReleaseTaskModule(Task& task) {
  auto& t = Table();
  auto it = std::find_if(t.instances.begin(), t.instances.end(),
                         [&](const std::unique_ptr<Instance>& i) { return i->handle == task.instance; });
  if (it == t.instances.end()) return;
  LoadedModule* m = (*it)->module;
  HINSTANCE inst = (*it)->handle;
  t.instances.erase(it);
  Heap().free(inst);
  Release(t, m);
}

void* InstanceStatic(Instance& i, size_t typeId, size_t size, size_t align, bool* fresh) {
  StaticLayout& layout = i.module ? i.module->statics : i.ownLayout;
  const uint32_t areaEnd = 0x100u + (i.module ? i.module->def->staticBytes : ModuleDef{}.staticBytes);
  uint32_t at = 0;
  for (auto& [id, off] : layout.offsets) {
    if (id == typeId) at = off;
  }
  if (!at) {
    at = static_cast<uint32_t>((layout.end + align - 1) / align * align);
    if (at + size > areaEnd) return nullptr;
    layout.offsets.emplace_back(typeId, at);
    layout.end = at + static_cast<uint32_t>(size);
  }
  GlobalBlock* b = Heap().find(i.handle);
  if (!b) throw std::logic_error("an instance without its data segment");
  *fresh = std::find(i.made.begin(), i.made.end(), typeId) == i.made.end();
  if (*fresh) i.made.push_back(typeId);
  return Pc::current().memory().host(b->linear + at, static_cast<uint32_t>(size));
}

HTASK SpawnTask(const std::string& name, std::function<int()> body) {
  auto& t = Table();
  // A module-less program still has a data segment with a local heap.
  constexpr WORD kHeapSize = 1024;
  constexpr uint32_t kStaticBytes = ModuleDef{}.staticBytes;
  HINSTANCE inst = Heap().alloc(GMEM_FIXED | GMEM_ZEROINIT, 0x100u + kStaticBytes + kHeapSize, 0);
  Heap().setType(inst, kGtDgroup);
  InitModuleDataSegment(inst, kHeapSize);
  auto rec = std::make_unique<Instance>();
  rec->handle = inst;
  Instance* raw = rec.get();
  t.instances.push_back(std::move(rec));
  Task* task = CreateTask(name, inst, 0, "", std::move(body));
  if (!task) return 0;
  Heap().setOwner(inst, task->pdb);
  raw->task = task->handle;
  return task->handle;
}

}  // namespace pcv::kernel

namespace win16 {

using namespace pcv;
using namespace pcv::kernel;

HINSTANCE LoadLibrary(LPCSTR name) {
  if (!name || !*name) return 2;
  auto& t = Table();
  // A module already loaded by that name is reused.
  std::string n = name;
  if (n.find_first_of("\\/:") == std::string::npos) {
    std::string base = Upper(n);
    auto dot = base.rfind('.');
    std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    for (auto& m : t.modules) {
      if (Upper(m->def->name) == stem &&
          (dot == std::string::npos || Upper(m->def->fileName) == base || m->def->boot)) {
        if (!m->def->boot) ++m->usage;
        return m->dgroup ? m->dgroup : m->hModule;
      }
    }
  }
  int err = 2;
  std::string full = FindModuleFile(n, ".DLL", &err);
  if (full.empty()) return static_cast<HINSTANCE>(err);
  LoadedModule* m = Load(t, full, &err);
  if (!m) return static_cast<HINSTANCE>(err);
  return m->dgroup ? m->dgroup : m->hModule;
}

void FreeLibrary(HINSTANCE h) {
  LoadedModule* m = FindLoaded(h);
  if (!m) return;
  Release(Table(), m);
}

HMODULE GetModuleHandle(LPCSTR name) {
  if (!name) return 0;
  if (IS_INTRESOURCE(name)) {
    LoadedModule* m = FindLoaded(static_cast<HANDLE>(reinterpret_cast<uintptr_t>(name)));
    return m ? m->hModule : 0;
  }
  LoadedModule* m = FindLoadedByName(name);
  if (!m) {
    std::string n = Upper(name);
    auto dot = n.rfind('.');
    if (dot != std::string::npos) m = FindLoadedByName(n.substr(0, dot));
  }
  return m ? m->hModule : 0;
}

int GetModuleFileName(HINSTANCE h, LPSTR buf, int size) {
  if (!buf || size <= 0) return 0;
  LoadedModule* m = FindLoaded(h);
  if (!m) {
    buf[0] = 0;
    return 0;
  }
  int n = std::min<int>(static_cast<int>(m->path.size()), size - 1);
  std::memcpy(buf, m->path.data(), n);
  buf[n] = 0;
  return n;
}

int GetModuleUsage(HINSTANCE h) {
  LoadedModule* m = FindLoaded(h);
  return m ? m->usage : 0;
}

FARPROC GetProcAddress(HINSTANCE h, LPCSTR nameOrOrdinal) {
  LoadedModule* m = FindLoaded(h);
  if (!m || !nameOrOrdinal) return nullptr;
  if (IS_INTRESOURCE(nameOrOrdinal)) {
    WORD ord = static_cast<WORD>(reinterpret_cast<uintptr_t>(nameOrOrdinal));
    for (auto& e : m->def->exports) {
      if (e.ordinal == ord) return e.proc;
    }
    return nullptr;
  }
  std::string n = Upper(nameOrOrdinal);
  for (auto& e : m->def->exports) {
    if (e.name && Upper(e.name) == n) return e.proc;
  }
  return nullptr;
}

UINT WinExec(LPCSTR cmdLine, UINT cmdShow) {
  if (!cmdLine) return 2;
  std::string line = cmdLine;
  size_t i = line.find_first_not_of(' ');
  if (i == std::string::npos) return 2;
  size_t end = line.find(' ', i);
  std::string program = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
  std::string tail;
  if (end != std::string::npos) {
    size_t s = line.find_first_not_of(' ', end);
    if (s != std::string::npos) tail = line.substr(s);
  }
  auto& t = Table();
  int err = 2;
  std::string full = FindModuleFile(program, ".EXE", &err);
  if (full.empty()) return static_cast<UINT>(err);
  const ModuleDef* def = ReadStub(full, &err);
  if (!def) return static_cast<UINT>(err);
  if (def->kind != ModuleKind::Program || !def->winMain) return 11;
  LoadedModule* m = Load(t, full, &err);
  if (!m) return static_cast<UINT>(err);
  HINSTANCE prev = 0;
  for (auto& inst : t.instances) {
    if (inst->module == m) prev = inst->handle;
  }
  HINSTANCE inst = Heap().alloc(GMEM_FIXED | GMEM_ZEROINIT, 0x100u + def->staticBytes + def->heapSize, m->hModule);
  if (!inst) {
    Release(t, m);
    return 8;  // out of memory
  }
  Heap().setType(inst, kGtDgroup);
  InitModuleDataSegment(inst, def->heapSize);
  auto rec = std::make_unique<Instance>();
  rec->handle = inst;
  rec->module = m;
  Instance* raw = rec.get();
  t.instances.push_back(std::move(rec));
  WinMainProc winMain = def->winMain;
  Task* task = CreateTask(def->name, inst, m->hModule, tail, [winMain, inst, prev, cmdShow]() {
    TaskInfo* info = CurrentInfo();
    return winMain(inst, prev, info->commandTail.data(), cmdShow);
  });
  if (!task) {
    t.instances.pop_back();
    Heap().free(inst);
    Release(t, m);
    return 8;
  }
  raw->task = task->handle;
  // As on Windows, the caller goes on once the new program first yields (in
  // its first GetMessage, say): by then its windows exist and a DDE client
  // that started it can initiate at once.
  Pc::current().scheduler().directedYield(task);
  return inst;
}

int GetInstanceData(HINSTANCE inst, void* dst, int count) {
  kernel::GlobalBlock* from = Heap().find(inst);
  if (!from || !dst || count <= 0) return 0;
  // The bytes at the same offset in the other instance's data segment as
  // `dst` has in the caller's (from offset 0 for a buffer elsewhere).
  auto& mem = Pc::current().memory();
  uint32_t off = 0;
  if (Instance* me = CurrentInstance()) {
    kernel::GlobalBlock* mine = Heap().find(me->handle);
    auto lin = mem.linearOf(dst);
    if (mine && lin && *lin >= mine->linear && *lin < mine->linear + mine->size) off = *lin - mine->linear;
  }
  if (off >= from->size) return 0;
  const int n = std::min<int>(count, static_cast<int>(from->size - off));
  std::memmove(dst, mem.host(from->linear + off, n), n);
  return n;
}

UINT GetWindowsDirectory(LPSTR buf, UINT size) {
  const std::string& d = Pc::current().config().windowsDir;
  if (!buf || size == 0) return static_cast<UINT>(d.size() + 1);
  if (d.size() + 1 > size) return static_cast<UINT>(d.size() + 1);
  std::memcpy(buf, d.c_str(), d.size() + 1);
  return static_cast<UINT>(d.size());
}

UINT GetSystemDirectory(LPSTR buf, UINT size) {
  const std::string& d = Pc::current().config().systemDir;
  if (!buf || size == 0) return static_cast<UINT>(d.size() + 1);
  if (d.size() + 1 > size) return static_cast<UINT>(d.size() + 1);
  std::memcpy(buf, d.c_str(), d.size() + 1);
  return static_cast<UINT>(d.size());
}

}  // namespace win16
