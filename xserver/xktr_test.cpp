#include "xserver/xktr.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pc/pc_folder.h"
#include "platform/user/user.h"
#include "setup/productini/product_ini.h"
#include "testsupport/xvfb.h"
#include "ui/common/ui_helpers.h"
#include "ui/config/conflib.h"
#include "xserver/testing/xktr_fixture.h"

namespace pcv::xktr::testing {
namespace {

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

// A string key through the user interface's getter; "<failed>" when that
// fails, "<null>" for no text.
std::string StringKey(const char* key) {
  char* text = nullptr;
  if (ui::GetConfigString(key, &text) != 0) return "<failed>";
  std::string r = text ? text : "<null>";
  std::free(text);
  return r;
}

// Runs the server and, in a user interface task with the configuration
// session open, `ask`; then stops both.
class XktrStartupTest : public XktrTest {
 protected:
  void ServeAndAsk(const std::function<void()>& ask) {
    spawnServer();
    spawn("ui", [&] {
      Start();
      EXPECT_EQ(ui::OpenConfigService(), 0);
      ask();
      ui::CloseConfigService();
      StopServer();
      VKCLEANUP();
    });
    run();
  }
};

TEST_F(XktrStartupTest, Startup_FreshPcReadsTheDefaultsItsInstallationWrote) {
  // The product's files as pcvosta create leaves them.
  std::filesystem::path made = root_ / "made";
  std::string error;
  ASSERT_TRUE(CreatePcFolder(made, {}, &error)) << error;
  for (const char* file : {"WINDOWS/VOSTA.INI", "VOSTA/CONFIGS/KTR_STD.ZEB"}) {
    std::filesystem::create_directories((hostC() / file).parent_path());
    std::filesystem::copy_file(made / "C" / file, hostC() / file,
                               std::filesystem::copy_options::overwrite_existing);
  }
  ServeAndAsk([&] {
    EXPECT_EQ(StringKey("unit-files-directory-local"), "C:\\VOSTA\\USER\\");
    EXPECT_EQ(StringKey("xserver-initial-x-resources"), "#include \"C:\\VOSTA\\USER\\xdefault\"");
    EXPECT_EQ(StringKey("unit-installation-directory"), "C:\\VOSTA");
    // Six fields: version, build, the screen in two parts, TCP/IP and
    // DECnet addresses.
    std::string version = StringKey("unit-version-description");
    std::vector<std::string> fields;
    for (std::string_view rest = version;;) {
      size_t tab = rest.find('\t');
      fields.emplace_back(rest.substr(0, tab));
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
    EXPECT_EQ(fields.size(), 6u) << version;
    fields.resize(6);
    EXPECT_NE(fields[0].find('V'), std::string::npos);
    EXPECT_FALSE(fields[1].empty());
    EXPECT_EQ(fields[2], std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                             std::to_string(GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_NE(fields[3].find("colours"), std::string::npos);
  });
}

TEST_F(XktrStartupTest, Startup_NvramOverridesTheDefaults) {
  writeFile("C:\\WINDOWS\\VOSTA.INI",
            "[NVRAM]\r\nunit-installation-directory='C:\\PCV'\r\nwui-default-host=alpha\r\n"
            "config-configuration-directory='D:\\SHARED'\r\n");
  pc().config().drives['D'] = (root_ / "D").string();
  writeFile("D:\\SHARED\\ktr_std.zeb",
            "! defaults\r\nwui-default-host='zeb'\r\nwui-default-user-name = \"me\"\r\nno-such-key=1\r\n");
  ServeAndAsk([&] {
    EXPECT_EQ(StringKey("wui-default-host"), "alpha");
    EXPECT_EQ(StringKey("wui-default-user-name"), "me");
  });
  const auto& log = ServerLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find("BADDEFAULT") != std::string::npos && l.find("no-such-key") != std::string::npos;
  }));
}

TEST_F(XktrTest, Nvram_EveryValueComesBackAfterARestart) {
  // Request forms of string values, the awkward ones included.
  const std::vector<std::pair<std::string, std::string>> sets = {
      {"wui-default-host", "\"\\\"quoted\\\"\""},
      {"wui-default-user-name", "'\"single\" \\'"},
      {"wui-default-application-path", "nil"},
      {"config-hostname", "\"nil\""},
      {"hosts-file-name", "\"  spaced \\\\ \\\" \""},
      {"pref-server-keymap-file", "\"it's\""},
      {"wui-last-startup", "\"'lead\""},
      {"trace-directory", "\"\""},
  };
  std::vector<std::string> before, after;
  auto replies = [&](std::vector<std::string>* out) {
    for (const auto& [key, value] : sets) {
      char* text = nullptr;
      ASSERT_EQ(ui::GetConfigText(key.c_str(), &text), 0);
      out->push_back(text);
      std::free(text);
    }
  };
  spawnServer();
  spawn("ui", [&] {
    Start();
    ASSERT_EQ(ui::OpenConfigService(), 0);
    for (const auto& [key, value] : sets) EXPECT_EQ(ui::SetConfigText(key.c_str(), value.c_str()), 0) << key;
    // What an INI line cannot hold is refused.
    EXPECT_EQ(ui::SetConfigText("wui-default-host", "\"a\rb\""), 1);
    ui::ConfigSession* session = ui::CurrentConfigSession();
    const std::string nul("wui-default-host=\"a\0b\"\n", 23);
    EXPECT_EQ(ui::Conflib_command(session, nul.data(), static_cast<int>(nul.size())), 1);
    EXPECT_EQ(ui::ApplyConfig(), 0);
    replies(&before);
    ui::CloseConfigService();
    StopServer();
    while (FindWindow(kServerClass, nullptr)) Yield();
    spawnServer();
    for (int i = 0; i < 100 && ui::OpenConfigService() != 0; ++i) Yield();
    replies(&after);
    ui::CloseConfigService();
    StopServer();
    VKCLEANUP();
  });
  run();
  ASSERT_EQ(before.size(), sets.size());
  EXPECT_EQ(after, before) << readFile("C:\\WINDOWS\\VOSTA.INI");
  EXPECT_NE(before[0].find("\"\\\"quoted\\\"\""), std::string::npos) << before[0];
  EXPECT_NE(before[2].find("= nil"), std::string::npos) << before[2];
  EXPECT_NE(before[3].find("\"nil\""), std::string::npos) << before[3];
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
  pc().config().settings["xktr.login"] = "simulated";
  spawnServer();
  spawn("ui", [&] {
    Start();
    INT l = Listener("uinotify");
    EXPECT_EQ(Exec("login -ui 263 xdmhost"), std::string(1, '\0'));
    // The user interface may ask the server something before it gets round
    // to "uinotify": the server must not wait for it meanwhile.
    ASSERT_EQ(ui::OpenConfigService(), 0);
    int16_t count = -1;
    EXPECT_EQ(ui::GetConfigInt("exec-real-client-count", &count), 0);
    ui::CloseConfigService();
    // Notifications waiting within `seconds`, in the order accepted.
    auto waiting = [&](long seconds) {
      SocketSet r;
      r.add(l);
      TIMEVAL t{seconds, 0};
      return VKSELECT(l + 1, &r, nullptr, nullptr, &t) > 0;
    };
    auto takeNotes = [&](int count) {
      for (int i = 0; i < count; ++i) {
        if (!waiting(5)) {
          ADD_FAILURE() << "no notification";
          return;
        }
        INT n = VKACCEPT(l, nullptr, nullptr);
        notes += ReceiveToEnd(n, 512);
        VKCLOSESOCKET(n);
      }
    };
    takeNotes(2);
    EXPECT_FALSE(waiting(0)) << "no end while the session runs";
    EXPECT_EQ(Exec("term -windows -ctype telnet -host h -ui 4 -title \"h\""), std::string(1, '\0'));
    takeNotes(1);
    std::string bad = Exec("");
    ASSERT_FALSE(bad.empty());
    EXPECT_NE(bad[0], 0) << "an empty command is not started";
    // The one-byte services.
    EXPECT_EQ(ui::SendToLocalService("select", "\1\2\7", 3), 0);
    // The login session ends with the server's reset: only now comes 2.
    EXPECT_EQ(ui::SendToLocalService("console", "\3", 1), 0);
    takeNotes(1);
    EXPECT_EQ(ui::SendToLocalService("nobody", "\3", 1), 1);
    StopServer();
    VKCLEANUP();
  });
  run();
  // Login: starting and up, each with the request id's low byte (263); the
  // terminal's start; the login session's end at the reset.
  EXPECT_EQ(notes, std::string("\0\7\0\1\7\0\12\4\0\2\7\0", 12));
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
    ReceiveToEnd(s, 512);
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
    std::string got = ReceiveToEnd(s, 512);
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
    std::string got = ReceiveToEnd(s, 512);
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

// A host socket that takes connections at `path` and reads nothing: a host
// X server as far as connecting goes.  -1 when it cannot be made.
int HostListener(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(XktrTest, Display_RefusedWhileTheHostServerIsMissing) {
  std::string path = (root_ / "hostx").string();
  pc().config().settings["xktr.host-display"] = path;
  spawnServer();
  spawn("client", [&] {
    Start();
    VKCLOSESOCKET(ConnectWhenUp("wincfg"));
    EXPECT_EQ(Connect("/tmp/.X11-unix/X0"), -1) << "refused, not accepted and closed";
    EXPECT_EQ(VKGETERRNO(), WSAENETUNREACH);
    // The host X server comes: the display is served again.
    int host = HostListener(path);
    ASSERT_GE(host, 0);
    INT s = -1;
    for (int i = 0; i < 50 && s < 0; ++i) {
      TIMEVAL step{0, 200000};
      VKSELECT(0, nullptr, nullptr, nullptr, &step);
      s = Connect("/tmp/.X11-unix/X0");
    }
    EXPECT_GE(s, 0);
    VKCLOSESOCKET(s);
    ::close(host);
    StopServer();
    VKCLEANUP();
  });
  run();
}

TEST_F(XktrTest, Display_HostServerThatStopsReadingLosesOnlyThatClient) {
  std::string path = (root_ / "hostx").string();
  int host = HostListener(path);
  ASSERT_GE(host, 0);
  pc().config().settings["xktr.host-display"] = path;
  // The host X server accepts and never reads.  Should the PC stall in a
  // write meanwhile, this lets it go after five seconds, and the test then
  // sees the client never closed.
  std::atomic<bool> done{false};
  std::thread unblock([&] {
    for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<int> fds;
    ::fcntl(host, F_SETFL, O_NONBLOCK);
    while (!done) {
      int fd = ::accept(host, nullptr, nullptr);
      if (fd >= 0) fds.push_back(fd);
      char buf[65536];
      for (int f : fds) (void)::recv(f, buf, sizeof buf, MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int f : fds) ::close(f);
  });
  size_t sent = 0;
  bool closed = false;
  spawnServer();
  spawn("xclient", [&] {
    Start();
    INT s = ConnectWhenUp("/tmp/.X11-unix/X0");
    ASSERT_GE(s, 0) << VKGETERRNO();
    std::string chunk(1024, 'x');
    while (sent < 8u * 1024 * 1024) {
      INT n = VKSEND(s, chunk.data(), static_cast<INT>(chunk.size()), 0);
      if (n < 0) {
        closed = true;
        break;
      }
      sent += static_cast<size_t>(n);
    }
    VKCLOSESOCKET(s);
    VKCLEANUP();
  });
  spawn("ui", [&] {
    Start();
    // While the relay waits for its host, the server still serves.
    while (sent < 100 * 1024 && !closed) Yield();
    ASSERT_EQ(ui::OpenConfigService(), 0);
    int16_t clients = -1;
    EXPECT_EQ(ui::GetConfigInt("exec-real-client-count", &clients), 0);
    ui::CloseConfigService();
    while (S().taskCount > 2) Yield();
    StopServer();
    VKCLEANUP();
  });
  run();
  done = true;
  unblock.join();
  ::close(host);
  EXPECT_TRUE(closed) << "sent " << sent;
  const auto& log = ServerLog();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("HOSTSTALLED") != std::string::npos; }));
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
    reply = ExchangeSetup(s);
    char buf[64];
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
