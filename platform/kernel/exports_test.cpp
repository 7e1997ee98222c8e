// The system modules' export tables: the names programs bind, every row
// reachable by name and ordinal, and code bytes callers read.
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "platform/kernel/global_heap.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/kernel/thunks.h"
#include "platform/system/system.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;

using ExportsTest = PcFixture;

// The modules, loaded (the DLLs among them from the system directory).
HINSTANCE Load(const char* module) {
  HINSTANCE h = LoadLibrary(module);
  EXPECT_GE(h, 32) << module;
  return h;
}

TEST_F(ExportsTest, GetProcAddress_TheNamesProgramsBind) {
  struct Row {
    const char* module;
    const char* name;
  };
  // Names as callers spell them: exports match case-blind.
  const Row rows[] = {
      {"KERNEL", "GetPrivateProfileString"}, {"KERNEL", "WritePrivateProfileString"},
      {"KERNEL", "GetPrivateProfileInt"},    {"KERNEL", "GetProfileString"},
      {"KERNEL", "_lread"},                  {"KERNEL", "_lwrite"},
      {"KERNEL", "_lopen"},                  {"KERNEL", "_lcreat"},
      {"KERNEL", "_llseek"},                 {"KERNEL", "_lclose"},
      {"KERNEL", "OpenFile"},                {"KERNEL", "GlobalAlloc"},
      {"KERNEL", "GlobalLock"},              {"KERNEL", "GlobalFlags"},
      {"KERNEL", "GlobalDosAlloc"},          {"KERNEL", "GlobalHandle"},
      {"KERNEL", "LoadLibrary"},             {"KERNEL", "GetProcAddress"},
      {"KERNEL", "Yield"},                   {"KERNEL", "GetCurrentTask"},
      {"KERNEL", "IsTaskLocked"},            {"KERNEL", "LockCurrentTask"},
      {"KERNEL", "GetSelectorLimit"},        {"KERNEL", "GetSelectorBase"},
      {"KERNEL", "AllocSelector"},           {"KERNEL", "SetSelectorBase"},
      {"KERNEL", "SetSelectorLimit"},        {"KERNEL", "PrestoChangoSelector"},
      {"KERNEL", "FreeSelector"},            {"KERNEL", "GlobalFix"},
      {"KERNEL", "IsBadReadPtr"},            {"KERNEL", "IsBadHugeReadPtr"},
      {"KERNEL", "OutputDebugString"},       {"KERNEL", "DOS3Call"},
      {"KERNEL", "GetInstanceData"},         {"KERNEL", "GetDOSEnvironment"},
      {"KERNEL", "WinExec"},                 {"KERNEL", "GetWindowsDirectory"},
      {"USER", "GetTickCount"},              {"USER", "GETDC"},
      {"USER", "MessageBox"},                {"USER", "PostAppMessage"},
      {"USER", "SetWindowsHookEx"},          {"USER", "CallNextHookEx"},
      {"USER", "GetKeyboardState"},          {"USER", "GetMenuItemCount"},
      {"USER", "InsertMenu"},                {"USER", "DeleteMenu"},
      {"USER", "DialogBox"},                 {"USER", "LoadString"},
      {"USER", "OpenClipboard"},             {"USER", "GlobalAddAtom"},
      {"USER", "GetFreeSystemResources"},    {"USER", "DrawText"},
      {"USER", "OpenComm"},                  {"USER", "SetScrollPos"},
      {"GDI", "GDIREALIZEPALETTE"},          {"GDI", "CreateIC"},
      {"GDI", "GetDeviceCaps"},              {"GDI", "CombineRgn"},
      {"GDI", "GetBitmapBits"},              {"GDI", "CreateCompatibleDC"},
      {"KEYBOARD", "ToAscii"},               {"MOUSE", "INQUIRE"},
      {"DISPLAY", "BitBlt"},                 {"DISPLAY", "Output"},
      {"DISPLAY", "ExtTextOut"},             {"DISPLAY", "FastBorder"},
      {"SYSTEM", "GetSystemMSecCount"},      {"TOOLHELP", "GLOBALFIRST"},
      {"TOOLHELP", "GLOBALNEXT"},            {"TOOLHELP", "MODULEFINDHANDLE"},
      {"TOOLHELP", "TASKFINDHANDLE"},        {"MMSYSTEM", "timeGetTime"},
      {"MMSYSTEM", "waveOutGetNumDevs"},     {"USER", "lstrcmpi"},
      {"USER", "IntersectRect"},             {"USER", "AnsiLower"},
      {"KERNEL", "lstrcpy"},                 {"KERNEL", "lstrlen"},
      {"USER", "DefFrameProc"},              {"USER", "ScrollWindow"},
  };
  for (const Row& r : rows) {
    HINSTANCE h = Load(r.module);
    EXPECT_NE(GetProcAddress(h, r.name), nullptr) << r.module << "." << r.name;
    FreeLibrary(h);
  }
  // Windows 3.1 ordinals where callers bind by number.
  struct Ordinal {
    const char* module;
    WORD ordinal;
    const char* name;
  };
  const Ordinal ordinals[] = {
      {"DISPLAY", 22, "SetPalette"},   {"KEYBOARD", 4, "ToAscii"},
      {"KERNEL", 82, "_lread"},        {"KERNEL", 128, "GetPrivateProfileString"},
      {"KERNEL", 102, "DOS3Call"},     {"KERNEL", 186, "GetSelectorBase"},
      {"KERNEL", 188, "GetSelectorLimit"},
  };
  for (const Ordinal& o : ordinals) {
    HINSTANCE h = Load(o.module);
    EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(o.ordinal)), GetProcAddress(h, o.name)) << o.module << "." << o.ordinal;
    FreeLibrary(h);
  }
}

TEST_F(ExportsTest, EveryRow_OneNameOneOrdinalOneEntry) {
  for (const char* module :
       {"KERNEL", "USER", "GDI", "KEYBOARD", "MOUSE", "SYSTEM", "DISPLAY", "TOOLHELP", "MMSYSTEM"}) {
    SCOPED_TRACE(module);
    HINSTANCE h = Load(module);
    const pcv::ModuleDef* def = pcv::FindModuleDef(module);
    ASSERT_NE(def, nullptr);
    std::set<std::string> names;
    std::set<WORD> ordinals;
    for (const pcv::ExportRow& e : def->exports) {
      std::string upper(e.name);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(names.insert(upper).second) << "two rows named " << e.name;
      EXPECT_TRUE(ordinals.insert(e.ordinal).second) << "two rows numbered " << e.ordinal;
      EXPECT_EQ(GetProcAddress(h, e.name), e.proc) << e.name;
      EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCE(e.ordinal)), e.proc) << e.ordinal;
    }
    FreeLibrary(h);
  }
}

TEST_F(ExportsTest, ToAscii_PrologueNamesKeyboardsDataSegment) {
  HINSTANCE kb = Load("KEYBOARD");
  const DWORD far = pcv::ThunkOf(GetProcAddress(kb, "ToAscii"));
  const auto* code = static_cast<const uint8_t*>(HostPtrOf(far, 5));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code[0], 0xB8);  // mov ax, imm16
  EXPECT_EQ(code[3], 0x45);  // inc bp
  EXPECT_EQ(code[4], 0x55);  // push bp
  const WORD ds = static_cast<WORD>(code[1] | (code[2] << 8));
  EXPECT_EQ(ds, kb);  // the driver's data segment
  EXPECT_NE(HostPtrOf(MAKELP(ds, 0)), nullptr);
  char file[128];
  GetModuleFileName(ds, file, sizeof file);
  EXPECT_NE(std::string(file).find("KEYBOARD.DRV"), std::string::npos);
  // The address still leads back to the procedure.
  EXPECT_EQ(pcv::ProcOfThunk(far), GetProcAddress(kb, "ToAscii"));
}

TEST_F(ExportsTest, SystemCounter_FoundInSystemsBlocks) {
  const HMODULE system = GetModuleHandle("SYSTEM");
  ASSERT_NE(system, 0);
  const HINSTANCE ds = Load("SYSTEM");
  pc().clock().setBootOffset(5000);  // no zero word passes for the time
  auto& mem = pc().memory();
  // Words of SYSTEM's blocks within 55 ms ahead of the tick count...
  std::vector<uint32_t> candidates;
  for (auto& [sel, b] : pcv::kernel::Heap().blocks()) {
    if (b.owner != system) continue;
    for (uint32_t off = 0; off + 4 <= b.size; ++off) {
      if (mem.read32(b.linear + off) - GetTickCount() <= 55) candidates.push_back(b.linear + off);
    }
  }
  // ...that still are when the time has moved on.
  pc().clock().advance(100);
  const DWORD later = GetTickCount();
  std::vector<uint32_t> live;
  for (uint32_t at : candidates) {
    if (mem.read32(at) - later <= 55) live.push_back(at);
  }
  EXPECT_EQ(live, std::vector<uint32_t>{GetSelectorBase(ds) + pcv::system::kCounterOffset});
}

}  // namespace
