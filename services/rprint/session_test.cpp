#include "services/rprint/session.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "services/rprint/request.h"

using namespace pcv::services::rprint;
using namespace std::string_literals;

namespace {

struct Pieces : pcv::services::Connection {
  std::deque<std::string> in;
  std::string out;
  int reads = 0;
  int read(char* b, int n) override {
    ++reads;
    if (in.empty()) return 0;
    std::string p = in.front();
    in.pop_front();
    EXPECT_LE(static_cast<int>(p.size()), n);
    p.copy(b, p.size());
    return static_cast<int>(p.size());
  }
  bool write(std::string_view b) override {
    out.append(b);
    return true;
  }
};

struct FakeHost : Host {
  std::map<std::string, std::string> files;
  std::vector<std::string> log;
  bool changeDirectory(const std::string& d) override { return d == "D:\\SPOOL"; }
  bool exists(const std::string& p) override { return files.count(p); }
  bool create(const std::string& p) override { return files.emplace(p, "").second; }
  bool append(const std::string& p, const std::string& b) override {
    files[p] += b;
    return true;
  }
  void printText(const std::string& p, const std::string& t) override { log.push_back("print " + p + " " + files[p]); }
  int exec(const std::string& c) override {
    log.push_back("exec " + c);
    return c.rfind("notepad", 0) == 0 ? 33 : 2;
  }
  void box(const std::string& m) override { log.push_back("box " + m); }
};

}  // namespace

TEST(RprintSession, Requests) {
  struct Case {
    std::deque<std::string> pieces;
    std::vector<std::string> log;
    std::string dir;  // the print directory after
  } cases[] = {
      {{"cd   D:\\SPOOL\r\n"}, {}, "D:\\SPOOL"},
      {{"  cd C:\\NOPE\r\n"}, {"box unable to cd to specified directory"}, "C:\\TEMP"},
      {{"cd"}, {"box ill formed cd command"}, "C:\\TEMP"},
      {{"winprint\n3\none\ntwo\n", "three\n"}, {"print C:\\TEMP\\RPRINT.001 one\ntwo\nthree\n"}, "C:\\TEMP"},
      {{"winprint\n2"}, {"box ill formed winprint command"}, "C:\\TEMP"},
      {{"winprint\n3\none\n"}, {"print C:\\TEMP\\RPRINT.001 one\n"}, "C:\\TEMP"},  // peer closes early
      {{"notepad C:\\A.TXT\r\n"}, {"exec notepad C:\\A.TXT"}, "C:\\TEMP"},
      {{"bogus\r\n"},
       {"exec bogus", "box Unable to execute command\n  \"bogus\"\n as Windows application - error=2"},
       "C:\\TEMP"},
      {{}, {}, "C:\\TEMP"},  // a peer that closes at once: nothing
  };
  for (auto& c : cases) {
    Pieces conn;
    conn.in = c.pieces;
    FakeHost host;
    host.files["C:\\TEMP\\RPRINT.000"] = "older";
    std::string dir = "C:\\TEMP";
    Serve(conn, host, &dir);
    EXPECT_EQ(host.log, c.log) << (c.pieces.empty() ? "" : c.pieces.front());
    EXPECT_EQ(dir, c.dir);
  }
}

TEST(RprintSession, AnEmptyReceiveEndsTheRequest) {
  Pieces conn;  // closes at once
  FakeHost host;
  std::string dir;
  Serve(conn, host, &dir);
  EXPECT_EQ(conn.reads, 1);
  EXPECT_TRUE(host.log.empty());
}

TEST(RprintTelnet, NegotiationIsAnsweredAndRemoved) {
  Pieces conn;
  // A sequence split between receives; receives with no text are followed
  // by another.
  conn.in = {"\xFF\xFD\x18\xFF", "\xFD\x1F",
             "\xFF\xFB\x01\xFF\xFD\x06\xFF\xFC\x03\xFF\xF1not\xFF\xFF" "epad x\r\n"};
  FakeHost host;
  std::string dir;
  Serve(conn, host, &dir);
  EXPECT_EQ(conn.out, "\xFF\xFC\x18\xFF\xFC\x1F\xFF\xFE\x01"s);
  ASSERT_FALSE(host.log.empty());
  EXPECT_EQ(host.log[0], "exec not\xFF" "epad x");
}

TEST(RprintPeers, OnlyTheAllowList) {
  const auto resolve = [](const std::string& n) {
    return n == "xhost" ? std::vector<uint32_t>{0x0A00000A} : std::vector<uint32_t>{};
  };
  EXPECT_TRUE(PeerAllowed("127.0.0.1, xhost", 0x0100007F, resolve));
  EXPECT_TRUE(PeerAllowed("127.0.0.1, xhost", 0x0A00000A, resolve));
  EXPECT_FALSE(PeerAllowed("127.0.0.1, xhost", 0x0200007F, resolve));
  EXPECT_FALSE(PeerAllowed("", 0x0100007F, resolve));
  EXPECT_FALSE(PeerAllowed("127.0.0.256 1.2.3", 0x0100007F, resolve));
}
