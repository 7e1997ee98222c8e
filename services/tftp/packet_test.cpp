#include "services/tftp/packet.h"

#include <gtest/gtest.h>

using namespace pcv::services::tftp;

namespace {

std::string Rq(int op, std::string_view rest) {
  std::string d;
  d.push_back(0);
  d.push_back(static_cast<char>(op));
  d.append(rest);
  return d;
}

}  // namespace

TEST(TftpPacket, Requests) {
  using namespace std::string_literals;
  struct Case {
    std::string datagram;
    Parse want;
  } cases[] = {
      {"\0\1a"s, Parse::kIgnore},                        // 3 bytes
      {Rq(3, "x\0octet\0"s), Parse::kIgnore},            // DATA on port 69
      {Rq(1, "fonts\\fixed.pcf\0OCTET\0"s), Parse::kOk},  // mode case-blind
      {Rq(2, "a\0netascii\0"s), Parse::kOk},
      {Rq(1, "a\0image\0"s), Parse::kOk},
      {Rq(1, "a\0mail\0"s), Parse::kIllegal},
      {Rq(1, "a\0octet"s), Parse::kIllegal},  // mode without its NUL
      {Rq(1, "abc"s), Parse::kIllegal},
  };
  for (const auto& c : cases) {
    Request r;
    EXPECT_EQ(ParseRequest(c.datagram, &r), c.want) << c.datagram;
  }
  Request r;
  ASSERT_EQ(ParseRequest(Rq(2, std::string("f.cfg\0OcTeT\0", 12)), &r), Parse::kOk);
  EXPECT_EQ(r.opcode, WRQ);
  EXPECT_EQ(r.name, "f.cfg");
  EXPECT_EQ(r.mode, "octet");
}

TEST(TftpPacket, ErrorsCarryTheirTexts) {
  EXPECT_EQ(ErrorPacket(4), std::string("\0\5\0\4Illegal TFTP operation\0", 27));
  EXPECT_EQ(ErrorPacket(6), std::string("\0\5\0\6File already exists\0", 24));
  EXPECT_EQ(ErrorPacket(19), std::string("\0\5\0\0tftpsvc error 19\0", 21));
  EXPECT_EQ(CodeForOpenError(2), 1);
  EXPECT_EQ(CodeForOpenError(13), 2);
  EXPECT_EQ(CodeForOpenError(17), 6);
  EXPECT_EQ(CodeForOpenError(24), 3);
  EXPECT_EQ(CodeForOpenError(5), 5);
}

TEST(TftpPacket, NamesStayUnderTheRoot) {
  struct Case {
    const char* root;
    const char* name;
    const char* want;  // nullptr: refused
  } cases[] = {
      {"C:\\TFTP", "fonts\\fixed.pcf", "C:\\TFTP\\fonts\\fixed.pcf"},
      {"C:\\TFTP\\", "fonts/fixed.pcf", "C:\\TFTP\\fonts\\fixed.pcf"},
      {"C:\\TFTP", "\\x.cfg", "C:\\TFTP\\x.cfg"},
      {"C:\\TFTP", "c:\\tftp\\x.cfg", "C:\\TFTP\\x.cfg"},
      {"C:\\", "x.cfg", "C:\\x.cfg"},
      {"C:\\TFTP", "D:\\x.cfg", nullptr},
      {"C:\\TFTP", "C:\\TFTPX\\x.cfg", nullptr},
      {"C:\\TFTP", "..\\AUTOEXEC.BAT", nullptr},
      {"C:\\TFTP", "fonts\\..\\..\\x", nullptr},
      {"C:\\TFTP", "@list", nullptr},
      {"C:\\TFTP", "CON", nullptr},
      {"C:\\TFTP", "fonts\\lpt1.txt", nullptr},
      {"C:\\TFTP", "a\\\\b", nullptr},
      {"C:\\TFTP", "", nullptr},
  };
  for (const auto& c : cases) {
    const auto got = ResolvePath(c.root, c.name);
    if (c.want) {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, c.want);
    } else {
      EXPECT_FALSE(got) << c.name << " -> " << got.value_or("");
    }
  }
}
