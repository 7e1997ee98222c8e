#include "xserver/xktr.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/user/user.h"
#include "setup/productini/product_ini.h"
#include "testsupport/xvfb.h"
#include "ui/common/ui_helpers.h"
#include "ui/config/conflib.h"
#include "xserver/testing/xktr_fixture.h"

namespace pcv::xktr::testing {
namespace {

std::string ReadAll(INT s) {
  std::string got;
  char buf[512];
  INT n;
  while ((n = VKRECV(s, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
  return got;
}

TEST_F(XktrTest, Startup_WindowNvramAndWriteBack) {
  writeFile("C:\\WINDOWS\\VOSTA.INI",
            "[NVRAM]\r\nunit-installation-directory='C:\\PCVOSTA'\r\nwui-default-host=alpha\r\n"
            "pref-audio-enable=true\r\nwui-terminal-reported=VT100\r\n");
  spawnServer();
  spawn("ui", [&] {
    Start();
    ASSERT_EQ(ui::OpenConfigService(), 0);
    EXPECT_NE(FindWindow(kServerClass, nullptr), 0);
    char* text = nullptr;
    ASSERT_EQ(ui::GetConfigString("unit-installation-directory", &text), 0);
    EXPECT_STREQ(text, "C:\\PCVOSTA");
    std::free(text);
    ASSERT_EQ(ui::GetConfigString("wui-terminal-reported", &text), 0);
    EXPECT_STREQ(text, "vt100");
    std::free(text);
    int16_t flag = 0;
    EXPECT_EQ(ui::GetConfigBool("pref-audio-enable", &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(ui::SetConfigString("wui-default-host", "beta"), 0);
    EXPECT_EQ(ui::SetConfigString("unit-files-directory-local", "C:\\PCVOSTA\\USER"), 0);
    EXPECT_EQ(ui::SetConfigInt("exec-real-client-count", 1), 1) << "the server's own figure";
    EXPECT_EQ(ui::ApplyConfig(), 0);
    EXPECT_EQ(setup::ReadProductIni("NVRAM", "wui-default-host"), "beta");
    EXPECT_EQ(setup::ReadProductIni("NVRAM", "unit-files-directory-local"), "C:\\PCVOSTA\\USER");
    ui::CloseConfigService();
    StopServer();
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(FindWindow(kServerClass, nullptr), 0);
  std::string ini = readFile("C:\\WINDOWS\\VOSTA.INI");
  EXPECT_NE(ini.find("wui-default-host='beta'"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("exec-server-state"), std::string::npos) << "run-time state stays out";
}

TEST_F(XktrTest, Diag_LogLineReachesTheServerLog) {
  spawnServer();
  spawn("ui", [&] {
    Start();
    for (int i = 0; i < 50 && !ui::ConnectDiagInput(); ++i) Yield();
    ui::ReportError(ui::REPORT_LOG, "running");
    ui::ReportError(ui::REPORT_LOG, "line %d\n", 2);
    ui::ReportError(ui::REPORT_BOX, "boxed %s", "text");
    ASSERT_FALSE(user::MessageBoxLog().empty());
    EXPECT_EQ(user::MessageBoxLog().back().text, "boxed text");
    EXPECT_EQ(user::MessageBoxLog().back().caption, "PC-Vosta Error");
    // diagd gives the log back as text lines.
    INT d = ConnectWhenUp("diagd");
    ASSERT_GE(d, 0);
    std::string got;
    char buf[512];
    while (got.find("%UI, line 2\n") == std::string::npos) {
      INT n = VKRECV(d, buf, sizeof buf, 0);
      ASSERT_GT(n, 0);
      got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_NE(got.find("\n%UI, running\n%UI, line 2\n"), std::string::npos) << got;
    VKCLOSESOCKET(d);
    // Saving the log: the server writes it to the file diag-log-file names.
    ASSERT_EQ(ui::OpenConfigService(), 0);
    EXPECT_EQ(ui::SetConfigString("diag-log-file", "C:\\SAVED.LOG"), 0);
    EXPECT_EQ(ui::ApplyConfig(), 0);
    EXPECT_EQ(ui::SetConfigString("diag-log-file", ""), 0);
    EXPECT_EQ(ui::ApplyConfig(), 0);
    ui::ReportError(ui::REPORT_LOG, "after");
    ui::CloseConfigService();
    ui::CloseDiagInput();
    INT raw = Connect("diaginput");
    Send(raw, "no line feed");
    VKCLOSESOCKET(raw);
    StopServer();
    VKCLEANUP();
  });
  run();
  const auto& log = ServerLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "%UI, running"), log.end());
  EXPECT_EQ(std::count(log.begin(), log.end(), "%UI, line 2"), 1) << "one line feed only";
  EXPECT_NE(std::find(log.begin(), log.end(), "no line feed"), log.end());
  std::string saved = readFile("C:\\SAVED.LOG");
  EXPECT_NE(saved.find("%UI, running\r\n%UI, line 2\r\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("after"), std::string::npos) << "the file is let go";
}

TEST_F(XktrTest, Exec_RecordsAnswersAndNotifies) {
  std::string notes;
  spawnServer();
  spawn("ui", [&] {
    Start();
    INT l = Listener("uinotify");
    auto exec = [&](const std::string& command) {
      INT s = ConnectWhenUp("execd");
      std::string req = std::string("\0user\0user\0", 11) + command + '\0';
      Send(s, req);
      std::string answer = ReadAll(s);
      VKCLOSESOCKET(s);
      return answer;
    };
    EXPECT_EQ(exec("login -ui 263 xdmhost"), std::string(1, '\0'));
    // The user interface may ask the server something before it gets round
    // to "uinotify": the server must not wait for it meanwhile.
    ASSERT_EQ(ui::OpenConfigService(), 0);
    int16_t count = -1;
    EXPECT_EQ(ui::GetConfigInt("exec-real-client-count", &count), 0);
    ui::CloseConfigService();
    for (int i = 0; i < 3; ++i) {
      INT n = VKACCEPT(l, nullptr, nullptr);
      notes += ReadAll(n);
      VKCLOSESOCKET(n);
    }
    EXPECT_EQ(exec("term -windows -ctype telnet -host h -ui 4 -title \"h\""), std::string(1, '\0'));
    INT n = VKACCEPT(l, nullptr, nullptr);
    notes += ReadAll(n);
    VKCLOSESOCKET(n);
    std::string bad = exec("");
    ASSERT_FALSE(bad.empty());
    EXPECT_NE(bad[0], 0) << "an empty command is not started";
    // The one-byte services.
    EXPECT_EQ(ui::SendToLocalService("select", "\1\2\7", 3), 0);
    EXPECT_EQ(ui::SendToLocalService("console", "\3", 1), 0);
    EXPECT_EQ(ui::SendToLocalService("nobody", "\3", 1), 1);
    StopServer();
    VKCLEANUP();
  });
  run();
  // Login: starting, up, ended, each with the request id's low byte (263).
  EXPECT_EQ(notes, std::string("\0\7\0\1\7\0\2\7\0\12\4\0", 12));
  ASSERT_EQ(ExecRequests().size(), 3u);
  EXPECT_EQ(ExecRequests()[0].user, "user");
  EXPECT_EQ(ExecRequests()[0].second, "user");
  EXPECT_EQ(ExecRequests()[0].command, "login -ui 263 xdmhost");
  EXPECT_EQ(SelectBytes(), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(ConsoleResets(), 1);
}

std::vector<UINT> gUiMessages;
LRESULT UiWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_VSUI_SERVER_READY && msg <= WM_VSUI_SERVER_DONE) gUiMessages.push_back(msg);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(XktrTest, Messages_BusyReadyAndDoneReachTheUserInterface) {
  gUiMessages.clear();
  spawn("ui", [&] {
    Start();
    WNDCLASS wc{};
    wc.lpfnWndProc = UiWndProc;
    wc.lpszClassName = "KTR_VSuimain";
    RegisterClass(&wc);
    HWND w = CreateWindow("KTR_VSuimain", "PC-Vosta", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
    spawnServer();
    auto pump = [] {
      MSG m;
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    };
    for (int i = 0; i < 100 && gUiMessages.size() < 2; ++i) {
      Yield();
      pump();
    }
    EXPECT_EQ(gUiMessages, (std::vector<UINT>{WM_VSUI_SERVER_BUSY, WM_VSUI_SERVER_READY}));
    INT s = Connect("execd");
    ASSERT_GE(s, 0);
    Send(s, std::string("\0\0\0xterm\0", 10));
    ReadAll(s);
    VKCLOSESOCKET(s);
    pump();
    EXPECT_EQ(gUiMessages.back(), WM_VSUI_SERVER_DONE);
    StopServer();
    DestroyWindow(w);
    VKCLEANUP();
  });
  run();
}

TEST_F(XktrTest, Config_DumpAndReadAFile) {
  writeFile("C:\\IN.CFG", "! a comment\r\nwui-default-host = \"gamma\"\r\nno-such-key = 1\r\n");
  spawnServer();
  spawn("ui", [&] {
    Start();
    ASSERT_EQ(ui::OpenConfigService(), 0);
    ui::ConfigSession* s = ui::CurrentConfigSession();
    EXPECT_EQ(ui::Conflib_dump(s, "C:\\OUT.CFG", nullptr), 0);
    EXPECT_EQ(ui::Conflib_dumpReadOnly(s, "C:\\RO.CFG"), 0);
    EXPECT_EQ(ui::Conflib_read(s, "C:\\IN.CFG"), 1) << "the unknown key's message";
    EXPECT_EQ(ui::Conflib_read(s, "C:\\NONE.CFG"), 1);
    EXPECT_EQ(ui::ApplyConfig(), 0);
    char* text = nullptr;
    ASSERT_EQ(ui::GetConfigString("wui-default-host", &text), 0);
    EXPECT_STREQ(text, "gamma");
    std::free(text);
    ui::CloseConfigService();
    StopServer();
    VKCLEANUP();
  });
  run();
  std::string out = readFile("C:\\OUT.CFG");
  EXPECT_NE(out.find("wui-ui-flags = 0\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("exec-real-client-count"), std::string::npos);
  EXPECT_NE(readFile("C:\\RO.CFG").find("exec-real-client-count = 0\n"), std::string::npos);
}

TEST_F(XktrTest, Config_EndlessLineIsDroppedAndServiceGoesOn) {
  spawnServer();
  spawn("client", [&] {
    Start();
    INT s = ConnectWhenUp("wincfg");
    ASSERT_GE(s, 0);
    std::string junk(1000, 'k');
    // Sends are cut at the peer's buffer; the server lets go past 64 KB.
    for (size_t sent = 0; sent < 80000;) {
      INT r = VKSEND(s, junk.data(), static_cast<INT>(junk.size()), 0);
      if (r <= 0) break;
      sent += static_cast<size_t>(r);
    }
    std::string got = ReadAll(s);
    EXPECT_EQ(got, std::string(kGreeting) + kPrompt) << "no reply, then the end";
    VKCLOSESOCKET(s);
    StopServer();
    VKCLEANUP();
  });
  run();
}

// A table word that reads nothing is a bad value: at the start it is
// reported and skipped, in a request it is refused, and the server goes on.
TEST_F(XktrTest, Config_TableThatReadsNothingIsRefused) {
  writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\r\nfile-service-table2={{{\r\nwui-default-host=alpha\r\n");
  spawnServer();
  spawn("client", [&] {
    Start();
    INT s = ConnectWhenUp("wincfg");
    ASSERT_GE(s, 0);
    Send(s, "exec-zeb-connections={ {\"a\" { } }\nget wui-default-host\nquit\n");
    std::string got = ReadAll(s);
    EXPECT_NE(got.find("%CONFIG-E-BADVALUE, invalid value for exec-zeb-connections\n"), std::string::npos) << got;
    EXPECT_NE(got.find("wui-default-host = \"alpha\"\n"), std::string::npos) << got;
    VKCLOSESOCKET(s);
    StopServer();
    VKCLEANUP();
  });
  run();
  const auto& log = ServerLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "%XKTR-W-BADNVRAM, ignoring [NVRAM] file-service-table2={{{"), log.end());
}

TEST_F(XktrTest, Display_RefusedWithoutHostServer) {
  spawnServer();
  spawn("client", [&] {
    Start();
    VKCLOSESOCKET(ConnectWhenUp("wincfg"));
    EXPECT_EQ(Connect("/tmp/.X11-unix/X0"), -1);
    EXPECT_EQ(VKGETERRNO(), WSAENETUNREACH);
    StopServer();
    VKCLEANUP();
  });
  run();
}

TEST_F(XktrTest, Display_RelaysARealX11Connection) {
  pcv::testing::Xvfb xvfb;
  if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  pc().config().settings["xktr.host-display"] = xvfb.display();
  spawnServer();
  std::string reply;
  spawn("xclient", [&] {
    Start();
    INT s = ConnectWhenUp("/tmp/.X11-unix/X0");
    ASSERT_GE(s, 0);
    // Connection set-up: little-endian, protocol 11.0, no authorisation.
    const char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Send(s, std::string(setup, sizeof setup));
    char buf[4096];
    size_t want = 8;
    while (reply.size() < want) {
      INT n = VKRECV(s, buf, sizeof buf, 0);
      ASSERT_GT(n, 0);
      reply.append(buf, static_cast<size_t>(n));
      if (reply.size() >= 8) {
        want = 8 + 4 * (static_cast<uint8_t>(reply[6]) | static_cast<uint8_t>(reply[7]) << 8);
      }
    }
    ASSERT_EQ(ui::OpenConfigService(), 0);
    int16_t clients = 0;
    EXPECT_EQ(ui::GetConfigInt("exec-real-client-count", &clients), 0);
    EXPECT_EQ(clients, 1);
    // A reset ends every X client.
    EXPECT_EQ(ui::SendToLocalService("console", "\3", 1), 0);
    EXPECT_EQ(VKRECV(s, buf, sizeof buf, 0), 0);
    VKCLOSESOCKET(s);
    EXPECT_EQ(ui::GetConfigInt("exec-real-client-count", &clients), 0);
    EXPECT_EQ(clients, 0);
    ui::CloseConfigService();
    StopServer();
    VKCLEANUP();
  });
  run();
  ASSERT_GE(reply.size(), 40u);
  EXPECT_EQ(reply[0], 1) << "success";
  EXPECT_EQ(static_cast<uint8_t>(reply[2]) | static_cast<uint8_t>(reply[3]) << 8, 11);
  uint16_t vendorLength = static_cast<uint8_t>(reply[24]) | static_cast<uint8_t>(reply[25]) << 8;
  ASSERT_GT(vendorLength, 0);
  EXPECT_GE(reply.size(), 40u + vendorLength);
}

}  // namespace
}  // namespace pcv::xktr::testing
