// Command starts against the X server stand-in's "execd" and against
// Debian's in.rshd on 127.0.0.1, with the answer channel read by VSUI's
// own main loop.
#include "ui/sessions/command_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/dos/environment.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "socket/client/sockclient.h"
#include "ui/common/ui_helpers.h"
#include "ui/sessions/command_text.h"
#include "ui/sessions/testing/rshd_peer.h"
#include "ui/vsui/program.h"
#include "ui/vsui/testing/vsui_fixture.h"

namespace pcv::ui {
namespace {

using testing::RshdPeer;

class CommandStartTest : public vsui::testing::VsuiTest {
 protected:
  void SetUp() override {
    VsuiTest::SetUp();
    installModule(winsock::WinsockModule());
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=winsock\n");
  }

  // In the user interface's task: the engine, the log channel, the PC's
  // host name, and whether the answers show as notices.
  static void StartUi(bool notices) {
    StartEngine();
    ASSERT_EQ(ConnectDiagInput(), 1);
    dos::SetEnv("LOCAL?DEBUG?HOST", "pc1");
    ASSERT_EQ(SetConfigBool("wui-report-command-response", notices), 0);
  }

  // Runs the main loop until the answer channel is gone.
  static void UntilAnswered() {
    for (int i = 0; i < 400 && CommandAnswerSocket() >= 0; ++i) vsui::WaitForEvents();
    EXPECT_LT(CommandAnswerSocket(), 0) << "the remote side closed";
  }

  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& b : user::MessageBoxLog()) texts.push_back(b.text);
    return texts;
  }

  // The answers the log got: the lines after each "... with:" line, up
  // to the next entry of the log.
  static std::vector<std::string> LoggedAnswers(const std::string& command) {
    std::string logged = command;
    std::replace(logged.begin(), logged.end(), '%', ' ');
    const std::string head = "%UI, Host 127.0.0.1 responded to command `" + logged + "' with: ";
    for (int i = 0; i < 20; ++i) Yield();  // the server takes the lines
    const auto& log = xktr::ServerLog();
    std::vector<std::string> answers;
    for (size_t i = 0; i < log.size(); ++i) {
      if (log[i] != head) continue;
      std::string answer;
      for (size_t j = i + 1; j < log.size() && log[j].rfind("%", 0) != 0; ++j)
        answer += (j > i + 1 ? "\n" : "") + log[j];
      answers.push_back(answer);
    }
    return answers;
  }
};

// What execd receives, null fields sent empty and $DISPLAY expanded; a
// refusal comes back as its text in a box.
TEST_F(CommandStartTest, Local_RequestFieldsExpansionAndRefusal) {
  spawnServer();
  spawn("ui", [] {
    StartUi(false);
    struct Case {
      const char* host;
      const char* user;
      const char* second;
      const char* command;
      int started;
      xktr::ExecRecord sent;
    } cases[] = {
        {nullptr, "u", "pw", "xterm -display $DISPLAY", 1, {"", "u", "pw", "xterm -display pc1:0"}},
        {"local", nullptr, nullptr, "a$ $display $DISPLAYX x$", 1,
         {"", "", "", "a$ $display pc1:0X x$"}},
        {nullptr, "u", "", "", 0, {"", "u", "", ""}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      const size_t before = xktr::ExecRequests().size();
      EXPECT_EQ(StartCommand(CMD_LOCAL, c.host, c.user, c.second, c.command), c.started);
      Settle();
      ASSERT_EQ(xktr::ExecRequests().size(), before + 1);
      const xktr::ExecRecord& r = xktr::ExecRequests().back();
      EXPECT_EQ(r.errorPort, c.sent.errorPort);
      EXPECT_EQ(r.user, c.sent.user);
      EXPECT_EQ(r.second, c.sent.second);
      EXPECT_EQ(r.command, c.sent.command);
      // Only a start on a named host keeps its connection for the answer.
      EXPECT_EQ(CommandAnswerSocket() >= 0, c.host != nullptr && c.started);
      CollectCommandResponse(COLLECT_CLOSE);
    }
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Startup failed: execd: no command"}));
    size_t size = 0;
    const char* buffer = CommandRequestBuffer(&size);
    EXPECT_TRUE(std::all_of(buffer, buffer + size, [](char b) { return b == 0; }))
        << "the password is not left in the request buffer";
    Stop();
  });
  run();
}

// Without the debugging variable the display is the socket library's
// host name with ":0".
TEST_F(CommandStartTest, DisplayName_FromTheHostName) {
  spawnServer();
  spawn("ui", [] {
    StartUi(false);
    dos::UnsetEnv("LOCAL?DEBUG?HOST");
    char name[129] = {};
    ASSERT_EQ(sockclient::gethostname(name, 128), 0);
    EXPECT_EQ(StartCommand(CMD_LOCAL, nullptr, "", "", "xterm -display $DISPLAY"), 1);
    Settle();
    EXPECT_EQ(xktr::ExecRequests().back().command, "xterm -display " + std::string(name) + ":0");
    Stop();
  });
  run();
}

// A remote launch goes through the socket library's remote client start;
// without a DECnet back end it fails, and the failure is reported.
TEST_F(CommandStartTest, Launch_FailureReportedAndWaitCursorOff) {
  spawnServer();
  spawn("ui", [] {
    StartUi(false);
    vsui::SetWaitCursor(true);
    EXPECT_EQ(StartCommand(CMD_LAUNCH, "vms1", "u", "pw", "decw$startsm"), 0);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Startup failed: socket error 1310"}));
    EXPECT_EQ(vsui::Program().waitCursor, 0) << "the wait cursor is off";
    Stop();
  });
  run();
}

// rsh to Debian's in.rshd: the first start's port is the counter's first,
// the next one below it; what the command prints is reported in pieces of
// 399 bytes, all of it and in order; a command that prints nothing gives
// no report; a user rshd does not know gets its refusal as the answer.
TEST_F(CommandStartTest, Rsh_AnswersOfRshdReportedInPieces) {
  RshdPeer rshd;
  if (!rshd.whyNot().empty()) GTEST_SKIP() << rshd.whyNot();
  spawnServer();
  spawn("ui", [&] {
    StartUi(false);
    const std::string big = "awk 'BEGIN{for(i=0;i<1000;i++)printf \"%04d\", i}'";
    std::string bigOutput;
    for (int i = 0; i < 1000; ++i) bigOutput += std::to_string(10000 + i).substr(1);
    struct Case {
      const char* user;
      std::string command;
      std::string output;
    } cases[] = {
        {testing::kRshUser, big, bigOutput},
        {testing::kRshUser, "true", ""},
        {testing::kRshUser, "echo one; echo two", "one\ntwo"},
        {"nosuchpcvuser", "echo hi", "Authentication failure"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command);
      ASSERT_EQ(StartCommand(CMD_RSH, "127.0.0.1", c.user, c.user, c.command.c_str()), 1)
          << (Boxes().empty() ? "" : Boxes().back());
      UntilAnswered();
      const std::vector<std::string> answers = LoggedAnswers(c.command);
      std::string all;
      for (const std::string& a : answers) {
        EXPECT_LE(a.size(), kCommandAnswerSize);
        all += a;
      }
      EXPECT_EQ(all, c.output);
      EXPECT_EQ(answers.size(), (c.output.size() + kCommandAnswerSize - 1) / kCommandAnswerSize);
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    Stop();
  });
  run();
  const std::vector<int> ports = rshd.ports();
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0], 1022) << "the counter starts at 1023 and counts down first";
  for (size_t i = 1; i < ports.size(); ++i) {
    EXPECT_LT(ports[i], ports[i - 1]);
    EXPECT_GE(ports[i], 1000);
  }
}

// A port in use is passed over; the counter counts local starts too and
// begins again at 1023 below 1000.
TEST_F(CommandStartTest, Rsh_ReservedPortLoop) {
  RshdPeer rshd;
  if (!rshd.whyNot().empty()) GTEST_SKIP() << rshd.whyNot();
  // Port 1022 of every address is taken on the host.
  int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(1022);
  // (Another program holding it does as well.)
  if (::bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ASSERT_EQ(::listen(blocker, 1), 0);
  } else {
    ASSERT_EQ(errno, EADDRINUSE);
  }
  spawnServer();
  spawn("ui", [&] {
    StartUi(false);
    auto rsh = [] {
      EXPECT_EQ(StartCommand(CMD_RSH, "127.0.0.1", testing::kRshUser, testing::kRshUser, "true"), 1);
      UntilAnswered();
    };
    rsh();  // 1022 is taken: 1021
    for (int i = 0; i < 21; ++i) EXPECT_EQ(StartCommand(CMD_LOCAL, nullptr, "", "", "xclock"), 1);
    rsh();  // the counter is at 1001, this one 1000
    rsh();  // below 1000: 1023 again
    Stop();
  });
  run();
  ::close(blocker);
  // Another program's reserved ports can push a start a port or two lower.
  const std::vector<int> ports = rshd.ports();
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_TRUE(ports[0] < 1022 && ports[0] >= 1018) << ports[0];
  EXPECT_TRUE(ports[1] <= 1000 && ports[1] >= 996) << ports[1];
  EXPECT_TRUE(ports[2] <= 1023 && ports[2] >= 1019 && ports[2] != 1022) << ports[2];
}

// The answer as the user sees it: a notice with the host, the command and
// what it printed.
TEST_F(CommandStartTest, Rsh_AnswerShownAsNotice) {
  RshdPeer rshd;
  if (!rshd.whyNot().empty()) GTEST_SKIP() << rshd.whyNot();
  spawnServer();
  spawn("ui", [&] {
    StartUi(true);
    ASSERT_EQ(StartCommand(CMD_RSH, "127.0.0.1", testing::kRshUser, testing::kRshUser,
                           "echo 100%; echo"),
              1);
    vsui::DialogRow* notice = vsui::DialogAt(vsui::DG_NOTIFY);
    for (int i = 0; i < 100 && !(notice->flags & vsui::DF_OPEN); ++i) {
      vsui::WaitForEvents();
      Settle();
    }
    ASSERT_TRUE(notice->flags & vsui::DF_OPEN);
    EXPECT_EQ(Text(GetDlgItem(notice->window, 1022)),
              "Host 127.0.0.1 responded to command `echo 100%; echo' with:\n\n100%");
    controls::ClickButton(GetDlgItem(notice->window, 1));
    Settle();
    UntilAnswered();
    EXPECT_EQ(LoggedAnswers("echo 100 ; echo"), std::vector<std::string>{"100 "})
        << "the log gets the text with its '%' blanked";
    Stop();
  });
  run();
}

// The status byte as other daemons may answer it.
TEST_F(CommandStartTest, Rsh_StatusAnswers) {
  struct Case {
    std::string answer;
    std::string box;
  } cases[] = {
      {"", "Startup failed: can't get client status"},
      {"\1Permission denied.\n", "Startup failed: Permission denied.\n"},
  };
  size_t next = 0;
  RshdPeer peer([&](int fd) {
    char request[256];
    (void)!::read(fd, request, sizeof request);
    const std::string& a = cases[next++ % 2].answer;
    (void)!::write(fd, a.data(), a.size());
  });
  if (!peer.whyNot().empty()) GTEST_SKIP() << peer.whyNot();
  spawnServer();
  spawn("ui", [&] {
    StartUi(false);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.box);
      EXPECT_EQ(StartCommand(CMD_RSH, "127.0.0.1", "u", "u", "x"), 0);
      EXPECT_EQ(Boxes().back(), c.box);
      EXPECT_LT(CommandAnswerSocket(), 0);
    }
    Stop();
  });
  run();
}

// rexec goes to port 512 with the password as its second field; a host
// where nothing listens refuses the connection.
TEST_F(CommandStartTest, Rexec_PasswordToPort512AndRefusedConnect) {
  std::string request;
  RshdPeer rexecd(
      [&](int fd) {
        char c;
        for (int nuls = 0; nuls < 4 && ::read(fd, &c, 1) == 1;) {
          request += c;
          nuls += c == 0;
        }
        const char answer[] = "\0started\n";
        (void)!::write(fd, answer, sizeof answer - 1);
      },
      512);
  if (!rexecd.whyNot().empty()) GTEST_SKIP() << rexecd.whyNot();
  spawnServer();
  spawn("ui", [&] {
    StartUi(false);
    EXPECT_EQ(StartCommand(CMD_REXEC, "127.0.0.1", "u", "secret", "xterm -display $DISPLAY"), 1);
    UntilAnswered();
    EXPECT_EQ(LoggedAnswers("xterm -display pc1:0"), std::vector<std::string>{"started"});
    // Nothing listens on 514 while the lock is held.
    EXPECT_EQ(StartCommand(CMD_RSH, "127.0.0.1", "u", "u", "x"), 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot connect to socket.  Error: (10061)"});
    Stop();
  });
  run();
  EXPECT_EQ(request, std::string("\0u\0secret\0xterm -display pc1:0\0", 31));
  const std::vector<int> ports = rexecd.ports();
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_TRUE(ports[0] <= 1022 && ports[0] > 514) << ports[0];
}

}  // namespace
}  // namespace pcv::ui
