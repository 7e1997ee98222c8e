#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/stubs/stubs.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using pcv::testing::PcFixture;

// A small DLL and a program that counts in its own instance state.
int g_libMainCalls = 0;
int LibMainTest(HINSTANCE, WORD, WORD, LPSTR) { return ++g_libMainCalls, 1; }
int __attribute__((used)) TESTDLL_ADD(int a, int b) { return a + b; }

const pcv::ModuleDef kTestDll{.name = "TESTDLL",
                              .fileName = "TESTDLL.DLL",
                              .kind = pcv::ModuleKind::Library,
                              .exports = {{1, "ADD", PCV_PROC(TESTDLL_ADD)}},
                              .libMain = LibMainTest};
pcv::ModuleRegistration regDll(kTestDll);

const pcv::ModuleDef kNeedsMissing{.name = "NEEDSMIS",
                                   .fileName = "NEEDSMIS.DLL",
                                   .kind = pcv::ModuleKind::Library,
                                   .imports = {"NOSUCH"}};
pcv::ModuleRegistration regNeeds(kNeedsMissing);

struct CounterState {
  int count = 0;
};
std::vector<int> g_seen;
int CounterMain(HINSTANCE, HINSTANCE, LPSTR cmd, int) {
  auto& s = pcv::InstanceData<CounterState>();
  for (int i = 0; i < 3; ++i) {
    ++s.count;
    Yield();
  }
  g_seen.push_back(s.count);
  return atoi(cmd);
}
const pcv::ModuleDef kCounter{.name = "COUNTER",
                              .fileName = "COUNTER.EXE",
                              .kind = pcv::ModuleKind::Program,
                              .imports = {"TESTDLL"},
                              .winMain = CounterMain};
pcv::ModuleRegistration regCounter(kCounter);

using ModuleTest = PcFixture;

TEST_F(ModuleTest, LoadLibrary_ErrorsBelow32) {
  installModule(kNeedsMissing);
  writeFile("C:\\WINDOWS\\BAD.DLL", "MZ not a stub\n");
  spawn("T", [&] {
    EXPECT_EQ(LoadLibrary("NOFILE.DLL"), 2);
    EXPECT_EQ(LoadLibrary("C:\\NODIR\\X.DLL"), 3);
    EXPECT_EQ(LoadLibrary("BAD.DLL"), 11);
    EXPECT_EQ(LoadLibrary("needsmis.dll"), 2);  // its import is missing
    EXPECT_EQ(GetModuleHandle("NEEDSMIS"), 0);
    return 0;
  });
  run();
}

TEST_F(ModuleTest, LoadLibrary_ReusesAndCountsAndFindsExportsCaseBlind) {
  installModule(kTestDll);
  g_libMainCalls = 0;
  spawn("T", [&] {
    HINSTANCE a = LoadLibrary("testdll.dll");
    ASSERT_GE(a, 32);
    HINSTANCE b = LoadLibrary("TESTDLL");
    EXPECT_EQ(a, b);
    EXPECT_EQ(GetModuleUsage(a), 2);
    EXPECT_EQ(g_libMainCalls, 1);
    auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(a, "add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    EXPECT_EQ(GetProcAddress(a, MAKEINTRESOURCE(1)), reinterpret_cast<FARPROC>(add));
    char path[80];
    GetModuleFileName(a, path, sizeof path);
    EXPECT_STREQ(path, "C:\\WINDOWS\\TESTDLL.DLL");
    FreeLibrary(a);
    FreeLibrary(a);
    EXPECT_EQ(GetModuleHandle("TESTDLL"), 0);
  });
  run();
}

TEST_F(ModuleTest, WinExec_TwoInstancesKeepSeparateState) {
  installModule(kTestDll);
  installModule(kCounter, "C:\\APPS");
  g_seen.clear();
  std::vector<int> codes;
  pc().scheduler().onTaskExit([&](pcv::Task& t) {
    if (t.name == "COUNTER") codes.push_back(t.exitCode);
  });
  spawn("shell", [&] {
    UINT a = WinExec("C:\\APPS\\COUNTER.EXE 5", 1);
    UINT b = WinExec("c:\\apps\\counter 6", 1);
    EXPECT_GE(a, 32u);
    EXPECT_GE(b, 32u);
    EXPECT_NE(a, b);
    // The DLL it links is loaded once for both.
    EXPECT_NE(GetModuleHandle("TESTDLL"), 0);
    EXPECT_EQ(WinExec("NOSUCH.EXE", 1), 2u);
    return 0;
  });
  run();
  EXPECT_EQ(g_seen, (std::vector<int>{3, 3}));
  EXPECT_EQ(codes, (std::vector<int>{5, 6}));
  spawn("after", [&] {
    EXPECT_EQ(GetModuleHandle("COUNTER"), 0);
    EXPECT_EQ(GetModuleHandle("TESTDLL"), 0);
    return 0;
  });
  run();
}

// A program whose second instance takes over the first one's settings, as
// Windows programs do with GetInstanceData.
struct Settings {
  int colour = 0;
  char name[12] = {};
};
struct Seen {
  int colour = -1;
  std::string name;
  uint32_t offset = 0;  // in the instance's data segment
};
std::vector<Seen> g_instances;
bool g_release = false;
int SharerMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, int) {
  auto& s = pcv::InstanceData<Settings>();
  Seen seen;
  seen.offset = pcv::Pc::current().memory().linearOf(&s).value_or(0) - GetSelectorBase(inst);
  if (prev) {
    EXPECT_EQ(GetInstanceData(prev, &s, sizeof s), static_cast<int>(sizeof s));
  } else {
    s.colour = 42;
    std::strcpy(s.name, "first");
  }
  seen.colour = s.colour;
  seen.name = s.name;
  g_instances.push_back(seen);
  if (prev) std::strcpy(s.name, "second");  // the first keeps its own
  while (!g_release) Yield();
  g_instances.push_back({s.colour, s.name, 0});
  return 0;
}
const pcv::ModuleDef kSharer{.name = "SHARER",
                             .fileName = "SHARER.EXE",
                             .kind = pcv::ModuleKind::Program,
                             .winMain = SharerMain};
pcv::ModuleRegistration regSharer(kSharer);

TEST_F(ModuleTest, InstanceData_InTheDataSegmentWhereASecondInstanceReadsIt) {
  installModule(kSharer);
  g_instances.clear();
  g_release = false;
  UINT a = 0, b = 0;
  spawn("shell", [&] {
    a = WinExec("SHARER.EXE", 1);
    while (g_instances.empty()) Yield();
    b = WinExec("SHARER.EXE", 1);
    while (g_instances.size() < 2) Yield();
    g_release = true;
  });
  run();
  ASSERT_EQ(g_instances.size(), 4u);
  // Both instances' data lie in their own data segments, at one offset.
  EXPECT_NE(a, b);
  EXPECT_EQ(g_instances[0].offset, g_instances[1].offset);
  EXPECT_LT(g_instances[0].offset, 0x100u + pcv::ModuleDef{}.staticBytes);
  EXPECT_EQ(g_instances[1].colour, 42);
  EXPECT_EQ(g_instances[1].name, "first");
  std::vector<std::string> last = {g_instances[2].name, g_instances[3].name};
  std::sort(last.begin(), last.end());
  EXPECT_EQ(last, (std::vector<std::string>{"first", "second"}));
}

// State that cannot be bytes in PC memory, and state too big for the
// static area, is still the instance's own.
struct HostSide {
  std::string name;
};
struct Big {
  char bytes[4096];
};
TEST_F(ModuleTest, InstanceData_StringsAndBigStateStayPerInstance) {
  std::vector<std::string> seen;
  for (const char* who : {"one", "two"}) {
    spawn(who, [&, who] {
      pcv::InstanceData<HostSide>().name = who;
      pcv::InstanceData<Big>().bytes[4095] = who[0];
      Yield();
      seen.push_back(pcv::InstanceData<HostSide>().name + pcv::InstanceData<Big>().bytes[4095]);
    });
  }
  run();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"oneo", "twot"}));
}

TEST_F(ModuleTest, DllData_SharedByTasksAndGoneWithTheLastFreeLibrary) {
  HINSTANCE one = 0;
  bool registered = false;
  spawn("A", [&] {
    HINSTANCE lib = LoadLibrary("ZEB3DV2.DLL");
    ASSERT_GE(lib, 32);
    one = pcv::kernel::CurrentInstance()->handle;
    EXPECT_TRUE(Ctl3dRegister(one));
    registered = true;
    while (registered) Yield();
    FreeLibrary(lib);
  });
  spawn("B", [&] {
    while (!registered) Yield();
    HINSTANCE lib = LoadLibrary("ZEB3DV2.DLL");
    // One copy of the library's data for every task: B sees A's entry.
    EXPECT_TRUE(Ctl3dAutoSubclass(one));
    FreeLibrary(lib);
    registered = false;
  });
  run();
  // Both uses are gone: loaded anew, the library starts with nothing.
  HINSTANCE lib = LoadLibrary("ZEB3DV2.DLL");
  ASSERT_GE(lib, 32);
  EXPECT_FALSE(Ctl3dAutoSubclass(one));
  FreeLibrary(lib);
}

}  // namespace
