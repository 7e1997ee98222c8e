#include <gtest/gtest.h>

#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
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

}  // namespace
