#include "ui/config/conflib.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/user/user.h"
#include "xserver/testing/xktr_fixture.h"

namespace pcv::ui {
namespace {

using pcv::xktr::testing::XktrTest;
using namespace pcv::vostsock;
using pcv::user::MessageBoxLog;

constexpr char kHello[] = "*** KTR X Terminal Configuration ***\n> ";

// A scripted service: the greeting, then one reply per request line; what
// the client sent is kept byte for byte.
struct Transcript {
  std::string greeting = kHello;
  std::vector<std::string> replies;
  std::string received;
};

class ConflibTest : public XktrTest {
 protected:
  void spawnFake(Transcript& t) {
    spawn("fake", [&t] {
      Start();
      INT l = Listener("wincfg");
      INT n = VKACCEPT(l, nullptr, nullptr);
      ASSERT_GE(n, 0);
      Send(n, t.greeting);
      char c;
      for (const std::string& reply : t.replies) {
        while (VKRECV(n, &c, 1, 0) == 1) {
          t.received += c;
          if (c == '\n') break;
        }
        Send(n, reply);
      }
      VKCLOSESOCKET(n);
      VKCLOSESOCKET(l);
      VKCLEANUP();
    });
  }

  // Connects a low-level session to the fake service.
  static ConfigSession* Open(int16_t* status) {
    return Conflib_connect(nullptr, 0, status);
  }
};

int16_t gLastSeverity = -1;
std::vector<std::string> gMessages;
int16_t Recorder(const char* line, DWORD, int severity) {
  gMessages.push_back(line);
  gLastSeverity = static_cast<int16_t>(severity);
  return 7;
}

TEST_F(ConflibTest, Connect_GreetingVariants) {
  struct Case {
    const char* greeting;
    int16_t status;
  } cases[] = {
      {"*** KTR X Terminal Configuration ***\n> ", CONFIG_CONNECTED},
      {"*** KTR X Terminal Configuration ***\nPassword: ", CONFIG_PASSWORD},
      {"*** KTR X Terminal Configuration *** v2\n> ", CONFIG_NOSERVICE},
      {"*** KTR X Terminal Configuration ***> ", CONFIG_NOSERVICE},
      {"*** KTR X Terminal Configuration ***\nlogin: ", CONFIG_NOSERVICE},
      {"*** KTR X Terminal Configuration ***\n>", CONFIG_LOST},
      {"", CONFIG_LOST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.greeting);
    Transcript t;
    t.greeting = c.greeting;
    spawnFake(t);
    spawn("ui", [&] {
      Start();
      int16_t status = -1;
      ConfigSession* s = Open(&status);
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(s != nullptr, c.status == CONFIG_CONNECTED);
      Conflib_destroy(s);
      VKCLEANUP();
    });
    run();
  }
}

TEST_F(ConflibTest, Connect_NoServiceAndForeignHost) {
  spawn("ui", [&] {
    Start();
    int16_t status = -1;
    EXPECT_EQ(Conflib_connect("remotehost", 0, &status), nullptr);
    EXPECT_EQ(status, CONFIG_NOSERVICE);
    EXPECT_EQ(Conflib_connect(nullptr, 0, &status), nullptr);
    EXPECT_EQ(status, CONFIG_NOSERVICE);
    EXPECT_EQ(GetConfigString("wui-default-host", nullptr), -1) << "no session";
    VKCLEANUP();
  });
  run();
}

TEST_F(ConflibTest, PasswordService_LogsBoxesAndQuits) {
  Transcript t;
  t.greeting = "*** KTR X Terminal Configuration ***\nPassword: ";
  spawnFake(t);
  spawn("ui", [&] {
    Start();
    EXPECT_EQ(OpenConfigService(), -1);
    EXPECT_TRUE(ConfigQuitRequested());
    ASSERT_FALSE(MessageBoxLog().empty());
    EXPECT_EQ(MessageBoxLog().back().caption, "PC-Vosta Error");
    EXPECT_NE(MessageBoxLog().back().text.find("passwords are enforced locally"), std::string::npos);
    VKCLEANUP();
  });
  run();
}

TEST_F(ConflibTest, Requests_ByteExact) {
  Transcript t;
  t.replies.assign(6, "> ");
  spawnFake(t);
  spawn("ui", [&] {
    Start();
    int16_t status;
    ConfigSession* s = Open(&status);
    ASSERT_NE(s, nullptr);
    char a[] = "a", one[] = "1", b[] = "b", two[] = "2";
    char* rows[] = {a, one, b, two};
    EXPECT_EQ(Conflib_setTable(s, "k", 2, 2, rows), 0);
    char zero7[] = "007", seven[] = "7a", empty[] = "", quote[] = "x\"\\y";
    char* odd[] = {zero7, seven, empty, nullptr, quote, zero7};
    EXPECT_EQ(Conflib_setTable(s, "t", 1, 6, odd), 0);
    EXPECT_EQ(Conflib_setTable(s, "none", 0, 1, rows), 0);
    EXPECT_EQ(Conflib_setTable(s, "bad", 1, 0, rows), -1) << "no columns: nothing sent";
    EXPECT_EQ(Conflib_setString(s, "s", "C:\\A \"B\""), 0);
    EXPECT_EQ(Conflib_setString(s, "n", nullptr), 0);
    EXPECT_EQ(Conflib_dump(s, "f", nullptr), 0);
    Conflib_destroy(s);
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(t.received,
            "k = { { \"a\" 1 }{ \"b\" 2 }}\n"
            "t = { { 007 \"7a\" \"\" \"nil\" \"x\\\"\\\\y\" 007 }}\n"
            "none = { }\n"
            "s=\"C:\\\\A \\\"B\\\"\"\n"
            "n=\"nil\"\n"
            "dump f all read-write\n");
}

TEST_F(ConflibTest, Replies_Parsed) {
  Transcript t;
  t.replies = {
      "%CONFIG-W-ODD, only a message\n> ",             // get: no '=' → every getter fails
      "s = <unknown>\n> ",                             // never set
      "s = \"nil\"\n> ",                               // nil
      "s = \"C:\\\\X\\\\ \\\"q\\\"\"\n> ",             // escapes dropped
      "s = 'single \\ quoted'\n> ",                    // no escapes in single quotes
      "t = { {\"a b\" 'c}' 12 } {\"{x}\" nil \"\\\"\" } }\n> ",
      "b = true\n> ",
      "i = -70000\n> ",
      "\n%CONFIG-I-NOTE, one\n\n%X-E-BAD, two\n> ",    // set: last message decides
      "t = { {\"a\" } {\"b\" \"c\" } }\n> ",           // a row wider than the first
      "t = { {\"" + std::string(1024, 'x') + "\" } }\n> ",  // an item too long for the work buffer
      "t = { {\"" + std::string(1023, 'x') + "\" } }\n> ",
  };
  spawnFake(t);
  spawn("ui", [&] {
    Start();
    int16_t status;
    ConfigSession* s = Open(&status);
    ASSERT_NE(s, nullptr);
    s->callback = Recorder;
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(Conflib_getString(s, "s", &text), -1);
    EXPECT_EQ(gLastSeverity, 1);
    EXPECT_EQ(Conflib_getString(s, "s", &text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(Conflib_getString(s, "s", &text), -1);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(Conflib_getString(s, "s", &text), 0);
    EXPECT_STREQ(text, "C:\\X\\ \"q\"");
    std::free(text);
    ASSERT_EQ(Conflib_getString(s, "s", &text), 0);
    EXPECT_STREQ(text, "single \\ quoted");
    std::free(text);
    int16_t rows = 0, cols = 0;
    char** cells = nullptr;
    ASSERT_EQ(Conflib_getTable(s, "t", &rows, &cols, &cells), 0);
    ASSERT_EQ(rows, 2);
    ASSERT_EQ(cols, 3);
    EXPECT_STREQ(cells[0], "a b");
    EXPECT_STREQ(cells[1], "c}");
    EXPECT_STREQ(cells[2], "12");
    EXPECT_STREQ(cells[3], "{x}");
    EXPECT_STREQ(cells[4], "");
    EXPECT_STREQ(cells[5], "\"");
    EXPECT_EQ(cells[6], nullptr);
    Conflib_freeTable(cells, rows, cols);
    int16_t flag = 0;
    EXPECT_EQ(Conflib_getBool(s, "b", &flag), 0);
    EXPECT_EQ(flag, 1);
    int32_t v = 0;
    EXPECT_EQ(Conflib_getLong(s, "i", &v), 0);
    EXPECT_EQ(v, -70000);
    gMessages.clear();
    EXPECT_EQ(Conflib_setBool(s, "x", 1), 7);
    EXPECT_EQ(gMessages, (std::vector<std::string>{"%CONFIG-I-NOTE, one", "%X-E-BAD, two"}));
    EXPECT_EQ(gLastSeverity, 2);
    EXPECT_EQ(Conflib_getTable(s, "t", &rows, &cols, &cells), -1);
    EXPECT_EQ(Conflib_getTable(s, "t", &rows, &cols, &cells), -1);
    ASSERT_EQ(Conflib_getTable(s, "t", &rows, &cols, &cells), 0);
    EXPECT_EQ(std::strlen(cells[0]), 1023u);
    Conflib_freeTable(cells, rows, cols);
    Conflib_destroy(s);
    VKCLEANUP();
  });
  run();
}

TEST_F(ConflibTest, ReadOnly_RefusesAndNoticesOnce) {
  Transcript t;
  t.replies = {"> "};
  spawnFake(t);
  spawn("ui", [&] {
    Start();
    ASSERT_EQ(OpenConfigService(), 0);
    SetConfigReadOnly(true);
    EXPECT_EQ(SetConfigBool("a", 1), -1);
    EXPECT_EQ(SetConfigString("b", "x"), -1);
    EXPECT_EQ(SetConfigInt("c", 1), -1);
    EXPECT_EQ(ConfigRefusals(), 3);
    size_t boxes = MessageBoxLog().size();
    EXPECT_EQ(ApplyConfig(), -1);
    ASSERT_EQ(MessageBoxLog().size(), boxes + 1);
    EXPECT_EQ(MessageBoxLog().back().text, kRefusalNotice);
    EXPECT_EQ(ConfigRefusals(), 0);
    // The exit sequence's one write passes.
    SetConfigBypass(true);
    EXPECT_EQ(SetConfigInt("exec-server-state", 0), 0);
    SetConfigBypass(false);
    CloseConfigService();
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(t.received, "exec-server-state=0\n");
}

TEST_F(ConflibTest, ConfigTable_WithoutColumnsTakesTheDefaultWidth) {
  Transcript t;
  t.replies = {"t = { { } }\n> ", "%CONFIG-E-GONE, no\n> "};
  spawnFake(t);
  spawn("ui", [&] {
    Start();
    ASSERT_EQ(OpenConfigService(), 0);
    ConfigTable table{"t", 2};
    ASSERT_EQ(LoadConfigTable(&table), 1);
    EXPECT_EQ(table.rows, 1);
    EXPECT_EQ(table.columns, 2);
    EXPECT_EQ(GetConfigTableCell(&table, 0, 1), nullptr);
    ASSERT_EQ(SetConfigTableCell(&table, 0, 1, "v"), 1);
    EXPECT_EQ(table.changes, 1);
    // The write-back is refused by the service: the release still lets go.
    size_t boxes = MessageBoxLog().size();
    EXPECT_EQ(ReleaseConfigTable(&table), 1);
    EXPECT_EQ(MessageBoxLog().size(), boxes + 1) << "the service's message, no apply after it";
    EXPECT_EQ(table.cells, nullptr);
    CloseConfigService();
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(t.received, "get t\nt = { { \"nil\" \"v\" }}\n");
}

TEST_F(ConflibTest, TftpBuild_RefusesEverySetterAndNeverNotices) {
  Transcript t;
  t.replies = {"> "};
  spawn("fake", [&] {
    Start();
    INT l = Listener("configd");
    INT n = VKACCEPT(l, nullptr, nullptr);
    Send(n, t.greeting);
    char buf[64];
    INT got;
    while ((got = VKRECV(n, buf, sizeof buf, 0)) > 0) t.received.append(buf, got);
    VKCLEANUP();
  });
  spawn("tftp", [&] {
    Start();
    EXPECT_EQ(ConflibStartFlags(true), 0x1303);
    EXPECT_EQ(ConflibStartFlags(false), 0x1301);
    SetConflibBuild(ConflibBuild::Tftp);
    EXPECT_EQ(ConflibStartFlags(true), 0x0303);
    EXPECT_EQ(ConflibStartFlags(false), 0x0301);
    ASSERT_EQ(OpenConfigService(), 0);
    EXPECT_EQ(SetConfigBool("a", 1), -1);
    EXPECT_EQ(SetConfigInt("b", 1), -1);
    EXPECT_EQ(SetConfigString("c", "x"), -1);
    char* cells[] = {nullptr};
    EXPECT_EQ(SetConfigTable("d", 1, 1, cells), -1);
    size_t boxes = MessageBoxLog().size();
    EXPECT_EQ(ApplyConfig(), -1);
    EXPECT_EQ(MessageBoxLog().size(), boxes);
    CloseConfigService();
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(t.received, "quit\n") << "nothing but the end";
}

// --- Against the stand-in ---

TEST_F(ConflibTest, StandIn_TypedRoundTrips) {
  spawnServer();
  spawn("ui", [&] {
    Start();
    ASSERT_EQ(OpenConfigService(), 0);
    EXPECT_EQ(SetConfigString("unit-files-directory-local", "C:\\PCVOSTA\\USER\\"), 0);
    EXPECT_EQ(SetConfigBool("pref-audio-enable", 1), 0);
    EXPECT_EQ(SetConfigInt("wui-terminal-line-mode", -132), 0);
    EXPECT_EQ(SetConfigLong("trace-lastno", 100000), 0);
    EXPECT_EQ(SetConfigText("login-xdm-indirects", "Use First"), 0);
    EXPECT_EQ(ApplyConfig(), 0);
    char* text = nullptr;
    ASSERT_EQ(GetConfigString("unit-files-directory-local", &text), 0);
    EXPECT_STREQ(text, "C:\\PCVOSTA\\USER\\");
    std::free(text);
    int16_t flag = 0, i = 0;
    EXPECT_EQ(GetConfigBool("pref-audio-enable", &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(GetConfigInt("wui-terminal-line-mode", &i), 0);
    EXPECT_EQ(i, -132);
    int32_t l = 0;
    EXPECT_EQ(GetConfigLong("trace-lastno", &l), 0);
    EXPECT_EQ(l, 100000);
    ASSERT_EQ(GetConfigString("login-xdm-indirects", &text), 0);
    EXPECT_STREQ(text, "use first") << "choices come back in lower case";
    std::free(text);
    ASSERT_EQ(GetConfigString("zeb-user-dir", &text), 0);
    EXPECT_EQ(text, nullptr) << "never set";
    // Bad values and unknown keys are the service's message lines.
    size_t boxes = MessageBoxLog().size();
    EXPECT_EQ(SetConfigText("login-xdm-indirects", "sometimes"), 1);
    EXPECT_EQ(SetConfigBool("no-such-key", 1), 1);
    EXPECT_EQ(SetConfigInt("exec-real-client-count", 3), 1);
    EXPECT_EQ(MessageBoxLog().size(), boxes + 3);
    EXPECT_EQ(MessageBoxLog().back().text.rfind("Config: %CONFIG-E-", 0), 0u);
    xktr::testing::XktrTest::StopServer();
    VKCLEANUP();
  });
  run();
}

TEST_F(ConflibTest, StandIn_TablesWithQuotesAndBraces) {
  spawnServer();
  spawn("ui", [&] {
    Start();
    ASSERT_EQ(OpenConfigService(), 0);
    ConfigTable table{"exec-zeb-connections", 1};
    ASSERT_EQ(LoadConfigTable(&table), 1);
    EXPECT_EQ(table.rows, 0);
    EXPECT_EQ(table.columns, 1) << "an empty table takes the default width";
    EXPECT_EQ(table.currentRow, -1);
    const char* texts[] = {"xdm\thost \"one\"", "{ braces } and 'quotes'", "007", "C:\\path\\"};
    for (const char* text : texts) {
      ASSERT_EQ(AppendConfigTableRow(&table), 1);
      ASSERT_EQ(SetConfigTableCell(&table, table.currentRow, 0, text), 1);
    }
    ASSERT_EQ(InsertConfigTableRow(&table, 0), 1);  // an empty first row
    ASSERT_EQ(DeleteConfigTableRow(&table, 2), 1);
    EXPECT_EQ(ReleaseConfigTable(&table), 1);
    EXPECT_EQ(table.cells, nullptr);
    ASSERT_EQ(LoadConfigTable(&table), 1);
    ASSERT_EQ(table.rows, 4);
    EXPECT_STREQ(GetConfigTableCell(&table, 0, 0), "") << "a null cell comes back empty";
    EXPECT_STREQ(GetConfigTableCell(&table, 1, 0), texts[0]);
    EXPECT_STREQ(GetConfigTableCell(&table, 2, 0), texts[2]);
    EXPECT_STREQ(GetConfigTableCell(&table, 3, 0), texts[3]);
    EXPECT_EQ(GetConfigTableCell(&table, 4, 0), nullptr);
    // Two users share one copy; the last release frees it.
    ASSERT_EQ(LoadConfigTable(&table), 1);
    EXPECT_EQ(table.references, 2);
    ReleaseConfigTable(&table);
    EXPECT_NE(table.cells, nullptr);
    ReleaseConfigTable(&table);
    EXPECT_EQ(table.cells, nullptr);
    EXPECT_EQ(ReleaseConfigTable(&table), 0);
    int16_t rows, cols;
    char** cells;
    ASSERT_EQ(GetConfigTable("serial-interfaces-table2", &rows, &cols, &cells), 0);
    EXPECT_EQ(cols, 9);
    EXPECT_STREQ(cells[0], "COM1");
    EXPECT_STREQ(cells[4], "9600");
    FreeConfigTable(cells, rows, cols);
    xktr::testing::XktrTest::StopServer();
    VKCLEANUP();
  });
  run();
}

TEST_F(ConflibTest, StandIn_AppearsWhileTheClientWaits) {
  spawn("ui", [&] {
    Start();
    // The server's task is only spawned now; the connect's retries wait
    // for its listener.
    spawnServer();
    EXPECT_EQ(OpenConfigService(), 0);
    xktr::testing::XktrTest::StopServer();
    VKCLEANUP();
  });
  run();
}

}  // namespace
}  // namespace pcv::ui
