#include "services/lpd/session.h"

#include <gtest/gtest.h>

#include "services/lpd/memory_spool.h"

using namespace pcv::services::lpd;
using namespace std::string_literals;

namespace {

struct Script : Connection {
  std::string in;
  size_t at = 0;
  bool breakAtEnd = false;  // the peer vanishes instead of closing
  std::string out;
  int read(char* b, int n) override {
    if (at == in.size()) return breakAtEnd ? -1 : 0;
    const size_t k = std::min(static_cast<size_t>(n), in.size() - at);
    in.copy(b, k, at);
    at += k;
    return static_cast<int>(k);
  }
  bool write(std::string_view b) override {
    out.append(b);
    return true;
  }
};


struct Log : Printer {
  MemorySpool* spool;
  std::vector<std::string> jobs;
  void raw(const std::string& f, const std::string& job) override { jobs.push_back("raw " + f + " " + job); }
  void text(const std::string& f, const std::string& title) override {
    jobs.push_back("text " + f + " " + title);
    spool->remove(f);  // the text printer deletes what it printed
  }
};

std::string File(char code, const std::string& name, const std::string& bytes) {
  return std::string(1, code) + std::to_string(bytes.size()) + " " + name + "\n" + bytes + "\0"s;
}

struct Rig {
  Script c;
  MemorySpool spool;
  Log printer;
  Rig() { printer.spool = &spool; }
  Outcome serve(const std::string& in) {
    c.in = in;
    return Serve(c, spool, printer);
  }
};

}  // namespace

TEST(LpdSession, ControlFileFirstOrLastPrintsTheJobOnce) {
  const std::string control = "Hhost\nJreport\nldfA001hostname\nUdfA001hostname\n";
  const std::string data = "one\ntwo\n";
  for (bool controlFirst : {true, false}) {
    Rig r;
    const std::string c = File('\2', "cfA001host", control), d = File('\3', "dfA001hostname", data);
    const Outcome o = r.serve("\2lp\n" + (controlFirst ? c + d : d + c));
    EXPECT_EQ(o.fault, "");
    EXPECT_EQ(o.jobs, 1);
    EXPECT_EQ(r.printer.jobs, (std::vector<std::string>{"text dfA001ho lprecv - file \"report\""}));
    EXPECT_TRUE(r.spool.files.empty());
    EXPECT_EQ(r.c.out, "\0\0\0\0\0"s);  // job, then create and end of each file
  }
}

TEST(LpdSession, PostScriptGoesRawAndIsKept) {
  Rig r;
  const Outcome o = r.serve("\2lp\n" + File('\3', "dfA002h", "%!PS-Adobe-3.0\n") +
                            File('\2', "cfA002h", "J" + std::string(40, 'T') + "\nfdfA002h\nUdfA002h\n"));
  EXPECT_EQ(o.jobs, 1);
  ASSERT_EQ(r.printer.jobs.size(), 1u);
  EXPECT_EQ(r.printer.jobs[0], "raw dfA002h lprecv - file \"" + std::string(16, 'T'));  // cut to 31
  EXPECT_TRUE(r.spool.files.count("dfA002h"));
}

TEST(LpdSession, AControlFileActsOnlyOnItsOwnJob) {
  Rig r;
  r.spool.files["AUTOEXEC"] = "keep";
  r.spool.files["dfZ999h"] = "another job";
  r.serve("\2lp\n" + File('\3', "dfA003h", "x") + File('\2', "cfA003h", "ldfZ999h\nUAUTOEXEC\nldfA003h\n"));
  EXPECT_EQ(r.printer.jobs, (std::vector<std::string>{"text dfA003h lprecv - file \"\""}));
  EXPECT_EQ(r.spool.files["AUTOEXEC"], "keep");
  EXPECT_EQ(r.spool.files["dfZ999h"], "another job");
}

TEST(LpdSession, BadRequestsEndTheConnectionOnly) {
  struct Case {
    std::string in;
    std::string fault;
    std::string reply;
  } cases[] = {
      {"\4lp user\n", "", "Print queue Information not available.\n\0"s},
      {"\5lp root 12\n", "", "Unable to remove files from the print queue.\n\0"s},
      {std::string(600, 'a'), "lprecv: Command line too long", ""},
      {"\6x\n", "lprecv: Illegal service request", ""},
      {"\2lp\n\3" "5 ..\\AUTOEXEC.BAT\n", "lprecv: lp: readjob: ..\\AUTOEXEC.BAT: illegal path name", "\0"s},
      {"\2lp\n\3" "5 C:AUTOEXEC\n", "lprecv: lp: readjob: C:AUTOEXEC: illegal path name", "\0"s},
      {"\2lp\n\3" "5 CON\n", "lprecv: lp: readjob: CON: illegal path name", "\0"s},
      {"\2lp\n\3" "5x dfA\n", "lprecv: lp: protocol screwup", "\0"s},
  };
  for (const auto& c : cases) {
    Rig r;
    r.spool.files["AUTOEXEC"] = "keep";
    const Outcome o = r.serve(c.in);
    EXPECT_EQ(o.fault, c.fault) << c.in;
    EXPECT_EQ(r.c.out, c.reply) << c.in;
    EXPECT_EQ(r.spool.files.size(), 1u) << c.in;
  }
}

TEST(LpdSession, ADroppedConnectionRemovesOnlyWhatTheJobCreated) {
  Rig r;
  r.spool.files["dfA009h"] = "older";  // already there: the create fails and it stays
  r.c.breakAtEnd = true;
  const Outcome o = r.serve("\2lp\n" + File('\2', "cfA004h", "ldfA004h\n") + "\3" "100 dfA004h\nhalf");
  EXPECT_EQ(o.fault, "lprecv: lp: Lost connection - read error!");
  EXPECT_EQ(o.jobs, 0);
  EXPECT_EQ(r.spool.files.size(), 1u);
  EXPECT_EQ(r.spool.files["dfA009h"], "older");
  EXPECT_TRUE(r.printer.jobs.empty());

  Rig again;
  again.spool.files["dfA005h"] = "older";
  const Outcome o2 = again.serve("\2lp\n" + File('\3', "dfA005h", "new"));
  EXPECT_NE(o2.fault, "");
  EXPECT_EQ(again.spool.files["dfA005h"], "older");
}

TEST(LpdControl, RawTestAndNames) {
  EXPECT_FALSE(IsRaw("plain text\r\n\twith tabs\f"));
  EXPECT_TRUE(IsRaw("caf\xE9"));
  EXPECT_TRUE(IsRaw("%!PS-Adobe-2.0"));
  EXPECT_TRUE(IsRaw("\4%!PS-Adobe-2.0"));
  EXPECT_FALSE(IsRaw(std::string(80, 'a') + "\xE9"));  // past the first 80 bytes
  EXPECT_EQ(StoredControlName("cfA123hostname"), "tfA123");
  EXPECT_EQ(StoredDataName("dfA001hostname"), "dfA001ho");
}
