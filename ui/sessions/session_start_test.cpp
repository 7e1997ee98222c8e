// Connections against the X server stand-in: the saved list in its table,
// the start command of every type, the XDM session as the server's login
// client reports it over "uinotify", and the question before a second XDM
// session.
#include "ui/sessions/session_start.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "socket/client/sockclient.h"
#include "ui/common/ui_helpers.h"
#include "ui/config/conflib.h"
#include "ui/sessions/command_text.h"
#include "ui/sessions/connection_list.h"
#include "ui/vsui/engine_state.h"
#include "ui/vsui/program.h"
#include "ui/vsui/testing/vsui_fixture.h"
#include "testsupport/xdm_peer.h"
#include "xserver/login_client.h"

namespace pcv::ui {
namespace {

namespace sc = pcv::sockclient;
using vsui::testing::VsuiTest;

struct Started {
  int kind;
  std::string host, user, second, command;
  bool operator==(const Started&) const = default;
};
std::vector<Started>& Starts() {
  static std::vector<Started> s;
  return s;
}

// Records each start; kind 0 goes to the server's "execd" as a request.
int RecordingStart(int kind, const char* host, const char* user, const char* second, const char* command) {
  Starts().push_back({kind, host ? host : "<none>", user, second, command});
  if (kind != KIND_LOCAL) return 1;
  const INT s = ConnectLocalService("execd", 5);
  if (s < 0) return 0;
  const std::string request = ExecRequestBytes(user, second, command);
  sc::write(s, request.data(), static_cast<int>(request.size()));
  char status = 1;
  for (int i = 0; i < 200; ++i) {
    if (sc::read(s, &status, 1) == 1) break;
    Yield();
  }
  sc::close(s);
  return status == 0;
}
bool PcHostName(char* out, int size) {
  std::snprintf(out, static_cast<size_t>(size), "pc1");
  return true;
}

void UseRecordingStarter() {
  Starts().clear();
  CommandStarter starter;
  starter.start = RecordingStart;
  starter.localHostName = PcHostName;
  SetCommandStarter(starter);
}

std::unique_ptr<ConnectionEntry> Parse(std::string record) {
  return ParseConnectionRecord(record.data());
}

std::string PendingMessage() {
  const char* t = vsui::Engine().messageText;
  return t ? t : "";
}

// Answers the open message dialog with its button.
void Answer(int dialog, WORD button) {
  VsuiTest::Settle();
  HWND box = vsui::DialogAt(dialog)->window;
  ASSERT_TRUE(box);
  controls::ClickButton(GetDlgItem(box, button));
  VsuiTest::Settle();
}

// A connection to "uinotify" that does not wait for the accept.
INT ConnectWithoutWaiting() {
  const int s = sc::socket(vostsock::VKAF_LOCAL, vostsock::VKSOCK_STREAM, 0);
  DWORD on = 1;
  sc::ioctl(s, static_cast<long>(vostsock::VKFIONBIO), &on);
  vostsock::SOCKADDR_LOCAL a{};
  a.family = vostsock::VKAF_LOCAL;
  std::strcpy(a.name, kUiNotifyName);
  sc::connect(s, &a, sizeof a);
  return s;
}

// Runs the main loop's wait until `done` holds (at most `rounds` wake-ups).
bool LoopUntil(const std::function<bool()>& done, int rounds = 50) {
  for (int i = 0; i < rounds && !done(); ++i) {
    vsui::WaitForEvents();
    VsuiTest::Settle();
  }
  return done();
}

TEST_F(VsuiTest, ConnectionList_LoadOrderSaveAndTheStarterView) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    const char* rows[] = {"telnet\th\t2323", "bogus\tx", "xdm\tzeta", "rsh\thost\tu\tls"};
    ASSERT_EQ(SetConfigTable(kConnectionsKey, 4, 1, const_cast<char**>(rows)), 0);
    ASSERT_EQ(SetConfigString(kLastStartupKey, "XDM \tZETA"), 0);
    ApplyConfig();
    LoadConnectionList();
    // A query reply ranks after the saved ones, whatever its text; an icon
    // entry without a valid icon record is dropped.
    auto reply = std::make_unique<ConnectionEntry>();
    reply->type = CONN_XDM;
    reply->host = "alpha.example.com";
    reply->fromQuery = true;
    reply->xdmState = 1;
    InsertConnectionEntry(std::move(reply));
    auto icon = Parse("xdm\ticonhost");
    icon->icon = std::make_shared<ConnectionIcon>();
    EXPECT_EQ(InsertConnectionEntry(std::move(icon)), nullptr);
    std::vector<std::string> summaries;
    for (const auto& e : ConnectionList()) summaries.push_back(e->summary);
    EXPECT_EQ(summaries, (std::vector<std::string>{"rsh \thost \tu  ls", "telnet \th \t2323",
                                                   "xdm \tzeta", "XDM\talpha \tis willing to manage"}))
        << "the unknown type is skipped";
    EXPECT_FALSE(SavedListChanged()) << "a query reply is not saved";
    RefreshConnectionList(true);
    EXPECT_EQ(LastStarterView().selected, 2) << "the last started line, case-blind";
    EXPECT_EQ(LastStarterView().savedCount, 3);

    RemoveConnectionEntry(ConnectionList()[1].get(), false);
    EXPECT_TRUE(SavedListChanged());
    SaveConnectionList();
    EXPECT_FALSE(SavedListChanged());
    int16_t n = 0, cols = 0;
    char** cells = nullptr;
    ASSERT_EQ(GetConfigTable(kConnectionsKey, &n, &cols, &cells), 0);
    std::vector<std::string> stored;
    for (int r = 0; r < n; ++r) stored.push_back(cells[r * cols] ? cells[r * cols] : "");
    FreeConfigTable(cells, n, cols);
    EXPECT_EQ(stored, (std::vector<std::string>{"rsh\thost\tu\tls", "xdm\tzeta"}));
    RemoveXdmReplies();
    EXPECT_EQ(ConnectionList().size(), 2u);
    ClearConnectionList();
    Stop();
  });
  run();
}

TEST_F(VsuiTest, StartConnection_TheCommandOfEachType) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    UseRecordingStarter();
    SetConfigString("wui-default-application-path", "/usr/bin/X11");
    SetConfigString("wui-terminal-font-size", "Jumbo");
    SetConfigString("wui-terminal-scrollbar", "Use X resource");
    SetConfigBool("wui-terminal-dec-prefix", 1);
    SetConfigInt("wui-terminal-line-mode", 132);
    ApplyConfig();
    const std::string opts =
        " -tn vt320 -BSDel -DEC -xrm KTRterm.cursorType:solidblock -xrm KTRterm.pointSize:180"
        " -xrm KTRterm.saveLines:512 -force132 -xrm KTRterm.autoWrap:TRUE";
    struct Case {
      const char* record;
      const char* password;
      Started want;
    } cases[] = {
        {"session\tvms\tsys", "pw", {3, "vms", "sys", "pw", "SYS$MANAGER:DECW$STARTSM.COM"}},
        {"launch\tvms\tsys\tRUN X", "pw", {3, "vms", "sys", "pw", "RUN X"}},
        {"rsh\th\tu\txterm -ls", "", {2, "h", "u", "u", "/usr/bin/X11/xterm -display pc1:0 -ls"}},
        {"rexec\th\tu\t/bin/xclock", "pw", {1, "h", "u", "pw", "/bin/xclock -display pc1:0 "}},
        {"rsh\th\tu\txeyes -display x:0", "", {2, "h", "u", "u", "/usr/bin/X11/xeyes -display x:0"}},
        {"telnet\th\t2323\tlogin\twhite on blue\tMy \"box\"",
         "",
         {0, "<none>", "local", "",
          "term -windows -ctype telnet -host h -ui 1 -title \"My box\"" + opts +
              " -script login.XSC -fg #ffffff -bg #0000ff -host h/2323"}},
        {"rlogin\th\tu\t1", "", {0, "<none>", "local", "",
                                 "term -windows -ctype rlogin -host h -ui 2 -title \"h\"" + opts + " -user u"}},
        {"serial\t0\t2\t5551234", "", {0, "<none>", "local", "",
                                        "term -windows -ctype serial -ui 3 -title \"com2\" -com com2 -phone 5551234" +
                                            opts}},
    };
    for (const Case& c : cases) {
      Starts().clear();
      auto e = Parse(c.record);
      ASSERT_TRUE(e) << c.record;
      e->password = c.password;
      EXPECT_EQ(StartConnection(*e), 1) << c.record;
      ASSERT_EQ(Starts().size(), 1u) << c.record;
      EXPECT_EQ(Starts()[0], c.want) << c.record << "\n got: " << Starts()[0].command;
      EXPECT_TRUE(e->password.empty()) << "wiped after the start";
    }
    // Fields that must be one word, and etelnet, refuse before anything is sent.
    for (const char* record : {"xdm\tev il", "telnet\th\t23 -e", "serial\ts\t2\t555 1", "etelnet\th"}) {
      Starts().clear();
      auto e = Parse(record);
      EXPECT_EQ(StartConnection(*e), 0) << record;
      EXPECT_TRUE(Starts().empty()) << record;
      EXPECT_FALSE(PendingMessage().empty()) << record;
      Answer(vsui::DG_NOTIFY, 1);
    }
    EXPECT_EQ(Sessions().xdmState, XDM_NONE) << "a refused xdm start leaves no session";
    Stop();
  });
  run();
}

TEST(TerminalFontSize, NamedSizesElseJumbo) {
  EXPECT_EQ(PointSizeOfFontSize("small"), 105);
  EXPECT_EQ(PointSizeOfFontSize("Large"), 140);
  EXPECT_EQ(PointSizeOfFontSize("jumbo"), 180);
  EXPECT_EQ(PointSizeOfFontSize("Huge"), 180);
}

TEST(InsertDisplayOption, AfterTheProgramName) {
  EXPECT_EQ(InsertDisplayOption("xterm -ls -e sh", "pc1"), "xterm -display pc1:0 -ls -e sh");
  EXPECT_EQ(InsertDisplayOption("xclock", "pc1"), "xclock -display pc1:0 ");
  EXPECT_EQ(InsertDisplayOption(std::string(2000, 'x'), "pc1").size(), kCommandBufferSize - 1);
}

TEST_F(VsuiTest, OpenConnection_PromptsForTheFirstMissingField) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    struct Case {
      const char* record;
      const char* password;
      int prompt;
    } cases[] = {
        {"xdm", "", DG_HOSTNAME},           {"rsh\th", "", DG_USERNAME},
        {"rsh\th\tu", "", DG_CLIENTSTRING}, {"rexec\th\tu\tls", "", DG_GETPASSWORD},
        {"rexec\th\tu\tls", "pw", 0},       {"serial\t0\t2", "", DG_PHONENUMBERQUERY},
        {"rlogin\th\tu", "", 0},
    };
    for (const Case& c : cases) {
      auto e = Parse(c.record);
      e->password = c.password;
      EXPECT_EQ(FirstPrompt(*e), c.prompt) << c.record;
    }
    const char* ports[] = {"COM1", "a", "", "direct", "9600", "8", "1", "none", "none"};
    ASSERT_EQ(SetConfigTable("serial-interfaces-table2", 1, 9, const_cast<char**>(ports)), 0);
    ApplyConfig();
    EXPECT_EQ(FirstPrompt(*Parse("serial\t0\t1")), 0) << "a direct line dials nothing";
    Stop();
  });
  run();
}

// The stand-in's login client reports over "uinotify": the main loop reads
// the reports, the session comes up and the window goes down; a second xdm
// start asks first, Cancel keeps everything, OK resets the server and
// starts the new one once the old one reported its end.
TEST_F(VsuiTest, XdmSession_ReportsDriveTheStateAndASecondStartAsks) {
  pc().config().settings["xktr.login"] = "simulated";
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    UseRecordingStarter();
    SetConfigString("login-xdm-action-on-disconnect", "Ignore");
    ApplyConfig();
    ASSERT_EQ(vsui::OpenDialog(vsui::DG_MAIN), 1);
    Settle();
    HWND main = vsui::DialogAt(vsui::DG_MAIN)->window;
    ASSERT_EQ(ListenUiNotify(), 1);
    auto first = Parse("xdm\tone.example.com");
    ASSERT_EQ(StartConnection(*first), 1);
    EXPECT_EQ(Starts().back().command, "login -ui 1 one.example.com");
    EXPECT_TRUE(vsui::Program().waitCursor) << "on until the session is up";
    EXPECT_TRUE(LoopUntil([] { return Sessions().xdmState == XDM_UP; }));
    EXPECT_FALSE(vsui::Program().waitCursor);
    EXPECT_TRUE(IsIconic(main)) << "the session is up: the main window goes down";

    auto second = Parse("xdm\ttwo.example.com");
    EXPECT_EQ(StartConnection(*second), 0);
    Settle();
    EXPECT_EQ(PendingMessage(),
              "You are currently connected to an XDM session on host one\nwith 0  X applications.\n\n"
              "Do you want to terminate the session and applications\nand start an XDM session on host two?");
    Answer(vsui::DG_AGREE, 2);
    EXPECT_EQ(Sessions().xdmState, XDM_UP) << "Cancel leaves the session";
    EXPECT_EQ(Sessions().xdmHost, "one.example.com");
    EXPECT_EQ(Starts().size(), 1u);

    EXPECT_EQ(StartConnection(*second), 0);
    Answer(vsui::DG_AGREE, 1);
    EXPECT_EQ(Starts().size(), 2u) << "started once the first session ended";
    EXPECT_EQ(Starts().back().command, "login -ui 2 two.example.com");
    EXPECT_EQ(Sessions().xdmHost, "two.example.com");
    EXPECT_TRUE(LoopUntil([] { return Sessions().xdmState == XDM_UP; }));
    CloseUiNotify();
    Stop();
  });
  run();
}

// Reports of an older XDM start are ignored; the terminal reports minimise
// once per terminal start.
TEST_F(VsuiTest, UiNotification_StaleRequestIdIgnored) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    SetConfigString("login-xdm-action-on-disconnect", "Ignore");
    ApplyConfig();
    ASSERT_EQ(vsui::OpenDialog(vsui::DG_MAIN), 1);
    Settle();
    HWND main = vsui::DialogAt(vsui::DG_MAIN)->window;
    SessionState& s = Sessions();
    s.xdmRequest = 257;  // the reports carry the low byte: 1
    s.xdmState = XDM_SENT;
    struct Step {
      uint8_t code, id;
      int state;
      bool iconic;
    } steps[] = {
        {0, 0, XDM_SENT, false},     // an older start's report
        {0, 1, XDM_STARTING, false}, {1, 2, XDM_STARTING, false}, {1, 1, XDM_UP, true},
        {2, 0, XDM_UP, true},        {2, 1, XDM_NONE, true},
    };
    for (const Step& st : steps) {
      const uint8_t bytes[] = {st.code, st.id, 0};
      HandleUiNotification(bytes, 3);
      EXPECT_EQ(s.xdmState, st.state) << int(st.code) << "/" << int(st.id);
      EXPECT_EQ(IsIconic(main) != 0, st.iconic) << int(st.code) << "/" << int(st.id);
    }
    ShowWindow(main, SW_RESTORE);
    s.termRequest = 4;
    s.lastMinimisedTerm = 4;  // started from a file: already minimised
    const uint8_t term[] = {10, 4};
    HandleUiNotification(term, 2);
    EXPECT_FALSE(IsIconic(main));
    s.termRequest = 5;
    HandleUiNotification(term, 2);
    EXPECT_TRUE(IsIconic(main));
    const uint8_t failed[] = {3, 1, 'n', 'o', ' ', 'h', 'o', 's', 't'};  // no NUL: up to the end
    s.xdmState = XDM_SENT;
    HandleUiNotification(failed, sizeof failed);
    EXPECT_EQ(PendingMessage(), "no host");
    EXPECT_EQ(s.xdmState, XDM_NONE);
    Answer(vsui::DG_NOTIFY, 1);
    Stop();
  });
  run();
}

// A peer that connects and says nothing does not hold up the main loop; its
// message is still taken when it comes, and a silent one is closed later.
TEST_F(VsuiTest, UiNotify_SilentPeerDoesNotBlock) {
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    ASSERT_EQ(ListenUiNotify(), 1);
    SessionState& s = Sessions();
    s.xdmRequest = 1;
    s.xdmState = XDM_SENT;
    const INT peer = ConnectWithoutWaiting();
    ASSERT_GE(peer, 0);
    const DWORD before = GetTickCount();
    HandleUiNotify();
    EXPECT_LT(GetTickCount() - before, 1000u) << "the accept does not wait for the message";
    EXPECT_EQ(s.xdmState, XDM_SENT);
    const char starting[] = {0, 1, 0};
    sc::write(peer, starting, 3);
    EXPECT_TRUE(LoopUntil([&s] { return s.xdmState == XDM_STARTING; }, 5)) << "a late message still counts";
    sc::close(peer);

    const INT silent = ConnectWithoutWaiting();
    HandleUiNotify();
    vostsock::SocketSet r, w;
    vostsock::TIMEVAL t{3, 0};
    vostsock::VKSELECT(0, &r, &w, nullptr, &t);
    const INT next = ConnectWithoutWaiting();
    HandleUiNotify();  // the silent one is over its time
    char c;
    EXPECT_EQ(sc::read(silent, &c, 1), 0) << "closed by the user interface";
    sc::close(silent);
    sc::close(next);
    CloseUiNotify();
    Stop();
  });
  run();
}

// This test's own network: the loopback interface alone, so the display
// manager and the display can reach nothing else.  Left as it is when the
// process may not make one.
void LoopbackOnlyNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return;
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq r{};
  std::strcpy(r.ifr_name, "lo");
  if (ioctl(s, SIOCGIFFLAGS, &r) == 0) {
    r.ifr_flags |= IFF_UP;
    ioctl(s, SIOCSIFFLAGS, &r);
  }
  close(s);
}

// Top-level windows on a host display, as xwininfo counts them.
int TopLevelWindows(const std::string& display) {
  const std::string command = "xwininfo -display " + display + " -root -children 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char line[512];
  int n = 0;
  while (std::fgets(line, sizeof line, p)) {
    if (std::strstr(line, " child")) n = std::atoi(line);
  }
  pclose(p);
  return n;
}

// Debian's xdm on loopback: an xdm connection started from the user
// interface reaches the greeter on the server's display, the reports take
// the wait cursor off and the main window down, and the session's end at
// the server's reset brings the main window back (Logout).
TEST_F(VsuiTest, XdmLogin_RealDisplayManagerShowsItsGreeter) {
  LoopbackOnlyNetwork();
  pcv::testing::XdmPeer xdm;
  if (!xdm.port()) GTEST_SKIP() << "no xdm";
  pc().config().settings["xktr.xdmcp-port"] = std::to_string(xdm.port());
  spawnServer();
  spawn("ui", [&xdm] {
    StartEngine();
    UseRecordingStarter();
    SetConfigString("login-xdm-action-on-disconnect", "Logout");
    ApplyConfig();
    ASSERT_EQ(vsui::OpenDialog(vsui::DG_MAIN), 1);
    Settle();
    HWND main = vsui::DialogAt(vsui::DG_MAIN)->window;
    ASSERT_EQ(ListenUiNotify(), 1);
    auto e = Parse("xdm\t127.0.0.1");
    ASSERT_EQ(StartConnection(*e), 1);
    LoopUntil([] { return Sessions().xdmState == XDM_UP || Sessions().xdmState == XDM_NONE; }, 20);
    ASSERT_EQ(Sessions().xdmState, XDM_UP) << PendingMessage() << "\n" << xdm.log();
    EXPECT_FALSE(vsui::Program().waitCursor);
    EXPECT_TRUE(IsIconic(main));
    const std::vector<std::string> displays = xktr::LoginDisplays();
    ASSERT_EQ(displays.size(), 1u);
    int windows = 0;
    for (int i = 0; i < 100 && windows < 1; ++i) {
      windows = TopLevelWindows(displays[0]);
      if (windows < 1) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(windows, 1) << "the greeter on " << displays[0] << "\n" << xdm.log();

    ASSERT_EQ(SendToLocalService("console", "\3", 1), 0);
    EXPECT_TRUE(LoopUntil([] { return Sessions().xdmState == XDM_NONE; }, 10));
    EXPECT_FALSE(IsIconic(main)) << "Logout brings the main window back";
    EXPECT_TRUE(xktr::LoginDisplays().empty());
    CloseUiNotify();
    Stop();
  });
  run();
}

// No display manager at the host: the login client's report of the failure
// is a notice, and the wait cursor goes.
TEST_F(VsuiTest, XdmLogin_NoDisplayManagerIsANotice) {
  LoopbackOnlyNetwork();
  pc().config().settings["xktr.xdmcp-port"] = "9";  // nothing listens there
  spawnServer();
  spawn("ui", [] {
    StartEngine();
    UseRecordingStarter();
    ASSERT_EQ(ListenUiNotify(), 1);
    auto e = Parse("xdm\t127.0.0.1");
    ASSERT_EQ(StartConnection(*e), 1);
    EXPECT_TRUE(LoopUntil([] { return Sessions().xdmState == XDM_NONE; }, 10));
    EXPECT_EQ(PendingMessage(), "No XDM on host 127.0.0.1.");
    EXPECT_FALSE(vsui::Program().waitCursor);
    Answer(vsui::DG_NOTIFY, 1);
    CloseUiNotify();
    Stop();
  });
  run();
}

}  // namespace
}  // namespace pcv::ui
