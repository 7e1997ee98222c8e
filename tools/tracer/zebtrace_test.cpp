// ZEBTRACE as a program of the PC, linked directly to an X server window
// that reports one client's traffic: the listing window fills, the keys
// search it, the screen shows the decoded trace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "testsupport/golden.h"
#include "testsupport/pc_fixture.h"
#include "tools/list_text.h"
#include "tools/tracer/direct_link.h"
#include "tools/tracer/testing/tracer_fixture.h"

namespace {

using namespace win16;
using pcv::tracer::testing::Bytes;

struct FakeServer {
  HWND window = 0;
  std::vector<std::pair<WORD, WORD>> commands;
};
FakeServer g_server;

LRESULT ServerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_COMMAND && w == pcv::tracer::kServerCommandId) {
    const DWORD lp = static_cast<DWORD>(l);
    g_server.commands.emplace_back(LOWORD(lp), HIWORD(lp));
    if (LOWORD(lp) == pcv::tracer::kCmdStartTrace)
      PostMessage(FindWindow("KTR-ZEB-ZEBTrace", nullptr), WM_COMMAND,
                  pcv::tracer::kServerCommandId, MAKELONG(pcv::tracer::kNotifyHello, 0));
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

// One report to the tracer in a shareable block, which the tracer frees.
void Report(HWND tracer, WORD client, WORD kind, const Bytes& data = {}) {
  const DWORD size = static_cast<DWORD>(pcv::tracer::ServerBlockSize(static_cast<uint16_t>(data.size())));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, size);
  auto* p = static_cast<BYTE*>(GlobalLock(block));
  const WORD n = static_cast<WORD>(data.size()), code = static_cast<WORD>(client * 100 + kind);
  std::memcpy(p, &n, 2);
  std::memcpy(p + 4, &code, 2);
  if (!data.empty()) std::memcpy(p + 8, data.data(), data.size());
  p[9 + data.size()] = '~';
  GlobalUnlock(block);
  PostMessage(tracer, WM_COMMAND, pcv::tracer::kServerCommandId,
              MAKELONG(pcv::tracer::kNotifyData, block));
}

HWND ChildOfClass(HWND frame, const char* cls) {
  HWND client = 0;
  for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[32] = "";
    GetClassName(c, name, sizeof name);
    if (std::string(name) == "MDICLIENT") client = c;
  }
  for (HWND c = client ? GetWindow(client, GW_CHILD) : 0; c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[32] = "";
    GetClassName(c, name, sizeof name);
    if (std::string(name) == cls) return c;
  }
  return 0;
}

std::vector<std::string> Lines(HWND list) {
  std::vector<std::string> out;
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) out.push_back(pcv::tools::ListText(list, i));
  return out;
}

// Lets the tracer run and takes the server window's messages meanwhile.
void Pump(int times) {
  for (int i = 0; i < times; ++i) {
    Yield();
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
}

void Key(BYTE vk) {
  pcv::user::InjectKey(vk, 0x3E, true);
  pcv::user::InjectKey(vk, 0x3E, false);
  Pump(4);
}

class ZebtraceTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(*pcv::FindModuleDef("ZEBTRACE"));
  }
};

TEST_F(ZebtraceTest, DirectLinkFillsTheListingAndKeysSearchIt) {
  spawn("server", [&] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ServerProc;
    wc.lpszClassName = "KTR-ZEB-Server";
    ASSERT_TRUE(RegisterClass(&wc));
    g_server = {};
    g_server.window = CreateWindow("KTR-ZEB-Server", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
    ASSERT_GT(WinExec("ZEBTRACE", SW_SHOWNORMAL), 32u);
    HWND frame = FindWindow("KTR-ZEB-ZEBTrace", nullptr);
    ASSERT_NE(frame, 0);
    SendMessage(frame, WM_COMMAND, 2034, 0);  // Show Listing
    SendMessage(frame, WM_COMMAND, 2019, 0);  // Start Listen
    Pump(4);
    ASSERT_FALSE(g_server.commands.empty());
    EXPECT_EQ(g_server.commands[0].first, pcv::tracer::kCmdStartTrace);

    using namespace pcv::tracer::testing;
    Report(frame, 3, pcv::tracer::kKindOpen);
    Report(frame, 3, pcv::tracer::kKindClientData, ClientSetup().b);
    Report(frame, 3, pcv::tracer::kKindServerData, ServerSetup("Fake").b);
    Report(frame, 3, pcv::tracer::kKindClientData, Request(127, 1).b);  // NoOperation
    Report(frame, 3, pcv::tracer::kKindClientData, Request(20, 6).u32(4, 0x200001).u32(8, 39).b);  // GetProperty
    Pump(8);
    HWND connect = ChildOfClass(frame, "mdi_connect");
    ASSERT_NE(connect, 0);
    HWND listing = ChildOfClass(frame, "mdi_listing");
    ASSERT_NE(listing, 0);
    auto lines = Lines(GetDlgItem(listing, 1));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "--trace records from this point on--");
    EXPECT_EQ(lines[1].substr(0, 4), "ini>");
    EXPECT_EQ(lines[2].substr(0, 4), "ini<");
    EXPECT_EQ(lines[3].substr(0, 4), "req>");

    // The client goes: its connection window closes, the trace is replayed.
    Report(frame, 3, pcv::tracer::kKindClosed);
    Pump(30);
    EXPECT_FALSE(IsWindow(connect));
    EXPECT_EQ(g_server.commands.back(),
              std::make_pair(WORD{pcv::tracer::kCmdReleaseClient}, WORD{3}));
    lines = Lines(GetDlgItem(listing, 1));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "--start of trace records--");

    // F4 and Shift+F4 step through the requests.
    SetFocus(GetDlgItem(listing, 1));
    // (start marker, statistics, both set-ups, then the two requests)
    Key(VK_F4);
    EXPECT_EQ(SendMessage(GetDlgItem(listing, 1), LB_GETCURSEL, 0, 0), 4);
    Key(VK_F4);
    EXPECT_EQ(SendMessage(GetDlgItem(listing, 1), LB_GETCURSEL, 0, 0), 5);
    Key(VK_F4);  // the last request: the selection stays
    EXPECT_EQ(SendMessage(GetDlgItem(listing, 1), LB_GETCURSEL, 0, 0), 5);
    pcv::testing::ExpectGolden(__FILE__, "zebtrace_listing", 640, 400);

    // F2: the find dialog; Next and Previous wait for a text.
    Key(0x71);  // F2
    HWND find = FindWindow(nullptr, "Find using Search String");
    ASSERT_NE(find, 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(find, 3013)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(find, 3014)));
    SetFocus(GetDlgItem(find, 3012));
    Key('O');  // "o"
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(find, 3013)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(find, 3014)));
    SendMessage(find, WM_COMMAND, 3014, 0);  // Previous: "NoOperation"
    EXPECT_EQ(SendMessage(GetDlgItem(listing, 1), LB_GETCURSEL, 0, 0), 4);
    Pump(4);
    RECT fr;
    GetWindowRect(find, &fr);
    pcv::testing::ExpectGolden(__FILE__, "zebtrace_find", pcv::display::RECT16
                               {static_cast<INT>(fr.left), static_cast<INT>(fr.top),
                                static_cast<INT>(fr.right), static_cast<INT>(fr.bottom)});
    SendMessage(find, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(find));

    PostMessage(frame, WM_CLOSE, 0, 0);
    Pump(4);
    DestroyWindow(g_server.window);
  });
  run();
  const std::string ini = readFile("C:\\WINDOWS\\ZEBTRACE.INI");
  EXPECT_NE(ini.find("message-connect=1"), std::string::npos) << ini;
}

}  // namespace
