// ZEBTRACE as a program of the PC, linked directly to an X server window
// that reports one client's traffic: the listing window fills, the keys
// search it, the screen shows the decoded trace.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/dialog/dialog.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/stubs/stubs.h"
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
    installModule(pcv::stubs::CommdlgModule(), "C:\\WINDOWS\\SYSTEM");
  }
  void TearDown() override {
    pcv::stubs::SetFileDialogHandler(nullptr);
    PcFixture::TearDown();
  }
};

void RegisterServer() {
  WNDCLASS wc{};
  wc.lpfnWndProc = ServerProc;
  wc.lpszClassName = "KTR-ZEB-Server";
  RegisterClass(&wc);
  g_server = {};
  g_server.window = CreateWindow("KTR-ZEB-Server", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
}

// A command given through the menu: the tracer runs it (and any modal
// dialog of it) while the test goes on.
void Command(HWND frame, WORD id) {
  PostMessage(frame, WM_COMMAND, id, 0);
  Pump(6);
}

HWND Dialog(const char* caption) {
  Pump(2);
  return FindWindow(nullptr, caption);
}

void ExpectGoldenWindow(HWND w, const char* name) {
  Pump(8);  // painted whole
  RECT r;
  GetWindowRect(w, &r);
  pcv::testing::ExpectGolden(__FILE__, name,
                             pcv::display::RECT16{static_cast<INT>(r.left), static_cast<INT>(r.top),
                                                  static_cast<INT>(r.right), static_cast<INT>(r.bottom)});
}

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& tag) {
  size_t n = 0;
  for (const auto& l : lines) n += l.rfind(tag, 0) == 0;
  return n;
}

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

TEST_F(ZebtraceTest, MenuCommandsAndDialogsOnADecodedTrace) {
  writeFile("C:\\WINDOWS\\ZEBTRACE.INI", "[ZEBtrace]\nnetwork-type=DECWIN\n");
  std::vector<std::pair<std::string, bool>> fileDialogs;
  pcv::stubs::SetFileDialogHandler([&](const std::string& title, bool save) -> std::optional<std::string> {
    fileDialogs.emplace_back(title, save);
    return save ? "C:\\TRACES\\OUT.PRT" : "C:\\TRACES\\TRACE_01.TRC";
  });
  spawn("server", [&] {
    RegisterServer();
    ASSERT_GT(WinExec("ZEBTRACE", SW_SHOWNORMAL), 32u);
    HWND frame = FindWindow("KTR-ZEB-ZEBTrace", nullptr);
    ASSERT_NE(frame, 0);
    SendMessage(frame, WM_COMMAND, 2034, 0);  // Show Listing
    SendMessage(frame, WM_COMMAND, 2019, 0);  // Start Listen
    Pump(4);
    using namespace pcv::tracer::testing;
    Report(frame, 3, pcv::tracer::kKindOpen);
    Report(frame, 3, pcv::tracer::kKindClientData, ClientSetup().b);
    Report(frame, 3, pcv::tracer::kKindServerData, ServerSetup("Fake").b);
    Report(frame, 3, pcv::tracer::kKindClientData, Request(127, 1).b);  // NoOperation
    Report(frame, 3, pcv::tracer::kKindClientData, Request(43, 1).b);   // GetInputFocus
    Report(frame, 3, pcv::tracer::kKindServerData, Reply(2).b);
    Report(frame, 3, pcv::tracer::kKindServerData, Event(12, 2).b);     // Expose
    Pump(8);
    HWND listing = ChildOfClass(frame, "mdi_listing");
    ASSERT_NE(listing, 0);
    HWND list = GetDlgItem(listing, 1);

    // Add Bookmark: the dialog's name and notes go into the trace.
    Command(frame, 2036);
    HWND bookmark = Dialog("ZEBTrace - Bookmark Addition");
    ASSERT_NE(bookmark, 0);
    SetDlgItemText(bookmark, 3016, "here");
    SetDlgItemText(bookmark, 3017, "after the reply");
    SendMessage(bookmark, WM_COMMAND, IDOK, 0);
    Pump(4);

    // Set Filters: all requests cleared; OK re-filters the listing.
    Command(frame, 2002);
    HWND filter = Dialog("Filter Selection Dialog");
    ASSERT_NE(filter, 0);
    HWND rows = GetDlgItem(filter, 1001);
    EXPECT_EQ(SendMessage(rows, LB_GETSELCOUNT, 0, 0), SendMessage(rows, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(pcv::tools::ListText(rows, 0), "CreateWindow\t1");
    SendMessage(filter, WM_COMMAND, 1008, 0);  // Clear All
    EXPECT_EQ(SendMessage(rows, LB_GETSELCOUNT, 0, 0), 0);
    ExpectGoldenWindow(filter, "zebtrace_filter");
    SendMessage(filter, WM_COMMAND, IDOK, 0);
    Pump(30);
    EXPECT_FALSE(IsWindow(filter));
    auto lines = Lines(list);
    EXPECT_EQ(CountPrefix(lines, "req>"), 0u);
    EXPECT_EQ(CountPrefix(lines, "rep<"), 1u);
    EXPECT_EQ(CountPrefix(lines, "evt-"), 1u);
    EXPECT_EQ(CountPrefix(lines, "book="), 1u) << "the replay shows the bookmark";
    SetFocus(list);
    SendMessage(list, LB_SETCURSEL, 0, 0);
    Key(0x77);  // F8
    const int mark = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
    ASSERT_GE(mark, 0);
    EXPECT_EQ(lines[static_cast<size_t>(mark)].substr(0, 5), "book=");

    // Print Trace As: the printed trace in the file the dialog names.
    Command(frame, 2003);
    Pump(10);

    // The client goes; Load Trace opens its file into a second listing.
    Report(frame, 3, pcv::tracer::kKindClosed);
    Pump(30);
    Command(frame, 2030);
    Pump(20);
    int listings = 0;
    for (HWND c = GetWindow(GetParent(listing), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char name[32] = "";
      GetClassName(c, name, sizeof name);
      if (std::string(name) != "mdi_listing") continue;
      ++listings;
      EXPECT_EQ(pcv::tools::ListText(GetDlgItem(c, 1), 0), "--start of trace records--");
    }
    EXPECT_EQ(listings, 2);

    // Connections, while the listen is stopped: the socket method, then
    // its parameters, where an unknown network type selects the first.
    SendMessage(frame, WM_COMMAND, 2020, 0);  // Stop Listen (confirmed)
    Pump(4);
    Command(frame, 2018);
    HWND type = Dialog("Connection Type Selection");
    ASSERT_NE(type, 0);
    SendMessage(type, WM_COMMAND, 3020, 0);  // Help
    SendMessage(type, WM_COMMAND, 3019, 0);  // the socket method
    HWND params = Dialog("Connections Specification");
    ASSERT_NE(params, 0);
    EXPECT_EQ(SendDlgItemMessage(params, 3008, CB_GETCURSEL, 0, 0), 0);
    ExpectGoldenWindow(params, "zebtrace_parameters");
    SendMessage(params, WM_COMMAND, IDOK, 0);
    Pump(4);

    // File Defaults: the directory loses its backslash and is made.
    Command(frame, 2043);
    HWND files = Dialog("Trace File Defaults");
    ASSERT_NE(files, 0);
    SetDlgItemText(files, 3005, "c:\\newtr\\");
    SetDlgItemText(files, 3006, "run");
    SendMessage(files, WM_COMMAND, IDOK, 0);
    Pump(4);

    // New Edit Window, and copy and paste in it by the keys' commands.
    Command(frame, 2000);
    HWND edit = ChildOfClass(frame, "mdi_edittext");
    ASSERT_NE(edit, 0);
    char title[32] = "";
    GetWindowText(edit, title, sizeof title);
    EXPECT_STREQ(title, "<Untitled>");
    SetDlgItemText(edit, 1, "hello");
    SendDlgItemMessage(edit, 1, EM_SETSEL, 0, MAKELONG(0, 5));
    Command(frame, 2007);  // Ctrl+Insert
    SendDlgItemMessage(edit, 1, EM_SETSEL, 0, MAKELONG(5, 5));
    Command(frame, 2008);  // Shift+Insert
    char text[32] = "";
    GetDlgItemText(edit, 1, text, sizeof text);
    EXPECT_STREQ(text, "hellohello");

    Command(frame, 2040);  // Help Index
    Command(frame, 2042);  // Help on Help
    Command(frame, 2001);
    HWND about = Dialog("About ZEBtrace");
    ASSERT_NE(about, 0);
    SendMessage(about, WM_COMMAND, IDOK, 0);
    Pump(4);

    PostMessage(frame, WM_CLOSE, 0, 0);
    Pump(4);
    DestroyWindow(g_server.window);
  });
  run();
  ASSERT_EQ(fileDialogs.size(), 2u);
  EXPECT_EQ(fileDialogs[0], std::make_pair(std::string("ZEBTrace - printed trace file name"), true));
  EXPECT_EQ(fileDialogs[1], std::make_pair(std::string("ZEBTrace - binary trace file name"), false));
  const std::string printed = readFile("C:\\TRACES\\OUT.PRT");
  EXPECT_NE(printed.find("rep<"), std::string::npos) << printed;
  const auto records = pcv::tracer::testing::ParseTraceFile(readFile("C:\\TRACES\\TRACE_01.TRC"));
  size_t marks = 0;
  for (const auto& r : records) {
    if (r.type != pcv::tracer::kRecBookmark) continue;
    ++marks;
    ASSERT_EQ(r.payload.size(), 322u);
    EXPECT_STREQ(reinterpret_cast<const char*>(r.payload.data() + 2), "here");
    EXPECT_STREQ(reinterpret_cast<const char*>(r.payload.data() + 66), "after the reply");
  }
  EXPECT_EQ(marks, 1u);
  const auto& help = pcv::stubs::WinHelpLog();
  ASSERT_EQ(help.size(), 3u);
  EXPECT_EQ(help[0].file, "ZEBTRACE.HLP");
  EXPECT_EQ(help[0].command, HELP_CONTEXT);
  EXPECT_EQ(help[0].data, 1000u);
  EXPECT_EQ(help[1].file, "ZEBTRACE.HLP");
  EXPECT_EQ(help[1].command, HELP_INDEX);
  EXPECT_EQ(help[2].file, "WINHELP.HLP");
  const std::string ini = readFile("C:\\WINDOWS\\ZEBTRACE.INI");
  EXPECT_NE(ini.find("network-type=BWTCP"), std::string::npos) << ini;
  EXPECT_NE(ini.find("message-connect=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("trace-directory=c:\\newtr"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("newtr\\"), std::string::npos) << ini;
  EXPECT_NE(ini.find("trace-prefix=run"), std::string::npos) << ini;
  EXPECT_TRUE(std::filesystem::is_directory(hostPath("C:\\NEWTR")));
}

}  // namespace
