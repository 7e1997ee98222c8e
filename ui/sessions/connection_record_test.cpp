#include "ui/sessions/connection_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace pcv::ui {
namespace {

std::unique_ptr<ConnectionEntry> Parse(const std::string& record) {
  std::vector<char> buf(record.begin(), record.end());
  buf.push_back(0);
  return ParseConnectionRecord(buf.data());
}
std::string Record(const ConnectionEntry& e) {
  char out[kConnectionRecordSize];
  FormatConnectionRecord(e, out);
  return out;
}
std::string Summary(const ConnectionEntry& e) {
  char out[kConnectionSummarySize + 1];
  FormatConnectionSummary(e, out);
  return out;
}

// One row: the stored record, what it is written back as, and its list line.
struct Row {
  const char* record;
  const char* written;
  const char* summary;
};

void CheckTable(int type, const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.record);
    auto e = Parse(r.record);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, type);
    EXPECT_EQ(Record(*e), r.written);
    EXPECT_EQ(Summary(*e), r.summary);
    auto again = Parse(Record(*e));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Record(*again), r.written) << "the written form reads back to itself";
  }
}

TEST(ConnectionRecords, Xdm) {
  CheckTable(CONN_XDM, {
                           {"xdm\thost1", "xdm\thost1", "xdm \thost1"},
                           {"xdm\t\t\t\t\t", "xdm", "xdm \t?"},
                           {"xdm\th\tjunk\tjunk\tjunk\tMy login  ", "xdm\th\t\t\t\tMy login", "My login"},
                       });
  ConnectionEntry q;
  q.type = CONN_XDM;
  q.host = "alpha.example.com";
  q.fromQuery = true;
  q.xdmState = 1;
  EXPECT_EQ(Summary(q), "XDM\talpha \tis willing to manage");
  q.xdmState = 2;
  q.host = "10.1.2.3";
  EXPECT_EQ(Summary(q), "XDM\t10.1.2.3 \tis unwilling to manage");
}

TEST(ConnectionRecords, Session) {
  CheckTable(CONN_SESSION, {
                               {"session\tvax\tsmith", "session\tvax\tsmith", "session \tvax \tsmith"},
                               {"session\tvax", "session\tvax", "session \tvax \t?"},
                           });
}

TEST(ConnectionRecords, CommandTypes) {
  CheckTable(CONN_RSH, {{"rsh\th\tu\txterm -ls", "rsh\th\tu\txterm -ls", "rsh \th \tu  xterm -ls"},
                        {"rsh", "rsh", "rsh \t? \t?  ?"}});
  CheckTable(CONN_REXEC, {{"rexec\th\tu\txclock\t\tClock", "rexec\th\tu\txclock\t\tClock", "Clock"}});
  CheckTable(CONN_LAUNCH, {{"launch\th\tu\tdecw$clock", "launch\th\tu\tdecw$clock", "launch \th \tu  decw$clock"}});
}

TEST(ConnectionRecords, Terminals) {
  CheckTable(CONN_CTERM, {{"cterm\tnode\t\tlogin\tcyan on blue", "cterm\tnode\t\tlogin\tcyan on blue",
                           "cterm \tnode \tlogin  cyan on blue"}});
  CheckTable(CONN_LAT, {{"lat\tsvc", "lat\tsvc", "lat \tsvc"}});
  CheckTable(CONN_TELNET, {{"telnet\th\t23", "telnet\th\t23", "telnet \th"},
                           {"telnet\th\t2323\t\twhite on red", "telnet\th\t2323\t\twhite on red",
                            "telnet \th \t2323  white on red"}});
  CheckTable(CONN_RLOGIN, {{"rlogin\th\tu\t\twhite on blue", "rlogin\th\tu\t\twhite on blue",
                            "rlogin \th \tu  white on blue"}});
}

TEST(ConnectionRecords, RloginWrittenFromFields) {
  ConnectionEntry e;
  e.type = CONN_RLOGIN;
  e.host = "h";
  e.user = "u";
  e.colour = "white on blue";
  EXPECT_EQ(Record(e), "rlogin\th\tu\t\twhite on blue");
  e.colour.clear();
  EXPECT_EQ(Record(e), "rlogin\th\tu") << "ends after the last non-empty field";
}

TEST(ConnectionRecords, Serial) {
  CheckTable(CONN_SERIAL, {
                              {"serial\tdial\t2\t5551234\twhite on gray", "serial\tdial\t2\t5551234\twhite on gray",
                               "serial \tCOM2 \tdial  white on gray  5551234"},
                              {"serial\t0\tCOM1", "serial\t0\t1", "serial \tCOM1"},
                              {"serial\t1\t2\t\tpurple", "serial\t1\t2\t\tpurple", "serial \tCOM2"},
                          });
  ConnectionEntry e;
  e.type = CONN_SERIAL;
  e.comPort = "COM2";
  EXPECT_EQ(Record(e), "serial\t\t2");
  EXPECT_EQ(Parse(Record(e))->comPort, "2");
  e.comPort = "c";
  EXPECT_EQ(Record(e), "serial") << "a short name is cut without reading past it";
  EXPECT_EQ(TerminalTitle(*Parse("serial\t\t2")), "com2");
}

TEST(ConnectionRecords, UnknownAndEtelnet) {
  for (const char* r : {"XDM\th", "ftp\th", "", "\txdm", "xdm "}) {
    EXPECT_EQ(Parse(r), nullptr) << r;
  }
  auto e = Parse("etelnet\th\tx\ty\tz\tOld box");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Record(*e), "etelnet\t\t\t\t\tOld box") << "keeps its type name and description";
  EXPECT_EQ(Summary(*e), "Old box");
  EXPECT_NE(ConnectionStartRefusal(*e), "");
}

TEST(ConnectionRecords, ManyFieldsAndLongLines) {
  auto e = Parse("rsh\th\tu\tc\t\td\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16\t17\t18");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->description, "d");
  std::string longDesc(300, 'x');
  e->description = longDesc;
  EXPECT_EQ(Summary(*e).size(), static_cast<size_t>(kConnectionSummarySize));
  e->command = std::string(2000, 'c');
  EXPECT_EQ(Record(*e).size(), static_cast<size_t>(kConnectionRecordSize - 1));
  // A cut that ends on a blank: the blank goes, so the record read back is
  // written the same way again.
  e->command = "c" + std::string(kConnectionRecordSize, ' ') + "x";
  const std::string cut = Record(*e);
  EXPECT_EQ(cut, "rsh\th\tu\tc");
  auto again = Parse(cut);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Record(*again), cut);
}

TEST(ConnectionStart, OneWordFieldsAreRefused) {
  struct Case {
    const char* record;
    bool refused;
  } cases[] = {
      {"rsh\thost\tuser\txterm -ls", false},  // a command may have blanks
      {"rsh\tho st\tuser\txterm", true},
      {"rsh\thost\tus\"er\txterm", true},
      {"rexec\thost\tuser'\txterm", true},
      {"xdm\th\x01x", true},
      {"telnet\th\t23 -e", true},
      {"cterm\th\t\tlog in", true},
      {"serial\tscript\tCOM1\t555 1234", true},
      {"serial\tscript\tCOM1\t5551234", false},
      {"rlogin\th\tu\t0\twhite on blue\tA \"quoted\" title", false},
  };
  for (const Case& c : cases) {
    auto e = Parse(c.record);
    ASSERT_NE(e, nullptr) << c.record;
    EXPECT_EQ(!ConnectionStartRefusal(*e).empty(), c.refused) << c.record;
  }
  EXPECT_EQ(TerminalTitle(*Parse("rlogin\th\tu\t0\t\tA \"quoted\" title")), "A quoted title");
  EXPECT_EQ(TerminalTitle(*Parse("telnet\th\"x")), "hx");
}

TEST(ConnectionHelpers, ShortNamesAndColours) {
  EXPECT_EQ(ShortHostName("alpha.example.com"), "alpha");
  EXPECT_EQ(ShortHostName("10.0.0.1"), "10.0.0.1");
  EXPECT_EQ(ShortHostName("averyveryverylonghostname1.x"), "averyveryverylonghostname1.x");
  EXPECT_EQ(ShortHostName("plain"), "plain");
  EXPECT_EQ(ShortHostName("trailing."), "trailing.");
  EXPECT_EQ(ColorIdByName("WHITE ON BLUE"), 7830);
  EXPECT_EQ(ColorIdByName("purple"), -1);
  EXPECT_STREQ(ColorNameById(7835), "blue on gray");
  EXPECT_EQ(ColorNameById(1), nullptr);
  EXPECT_STREQ(ColorForeground("cyan on blue"), "#1ce8d3");
  EXPECT_STREQ(ColorBackground("white on gray"), "#bebebe");
  EXPECT_EQ(ColorForeground(nullptr), nullptr);
}

}  // namespace
}  // namespace pcv::ui
