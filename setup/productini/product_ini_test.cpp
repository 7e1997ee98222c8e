#include "setup/productini/product_ini.h"

#include <gtest/gtest.h>

namespace {

using pcv::setup::UnquoteIniValue;

TEST(UnquoteIniValue, AcceptsEveryForm) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"'C:\\PCVOSTA'", "C:\\PCVOSTA"},         // single quotes, as the installer writes
      {"C:\\PCVOSTA", "C:\\PCVOSTA"},           // the same with quotes dropped by the profile call
      {"'C:\\A'rest", "C:\\A"},                 // up to the next single quote
      {"'unterminated", "unterminated"},
      {"\"say \\\"hi\\\"\"", "say \"hi\""},     // backslash before a quote gives the quote
      {"\"C:\\\\DIR\\\\X\"", "C:\\DIR\\X"},     // two backslashes give one
      {"\"a\"b", "a"},
      {"\"open", "open"},
      {"", ""},
      {"plain 'value'", "plain 'value'"},
  };
  for (auto& c : cases) EXPECT_EQ(UnquoteIniValue(c.in), c.out) << c.in;
}

TEST(NetworkTypeTable, RowsAndLookups) {
  using namespace pcv::setup;
  int rows = 0;
  for (const NetworkType* t = NetworkTypeTable; t->id != -1; ++t) ++rows;
  EXPECT_EQ(rows, 19);
  EXPECT_STREQ(FindNetworkTypeById(10)->displayName, "3COM TCP/DPA  1.2");
  EXPECT_EQ(FindNetworkTypeById(9), nullptr);
  EXPECT_EQ(FindNetworkTypeById(-1), nullptr);
  // Codes that stand for two rows: the DOS-module row comes first.
  for (const char* code : {"3COMNT", "hparpa"}) {
    auto found = FindNetworkTypesByCode(code);
    ASSERT_EQ(found.size(), 2u) << code;
    EXPECT_TRUE(found[0]->dosModule);
    EXPECT_FALSE(found[1]->dosModule);
  }
  auto winsock = FindNetworkTypesByCode("WINSOCK");
  ASSERT_EQ(winsock.size(), 2u);
  EXPECT_EQ(winsock[0]->id, 20);
  EXPECT_EQ(winsock[1]->id, 26);
  int dosModules = 0;
  for (const NetworkType* t = NetworkTypeTable; t->id != -1; ++t) dosModules += t->dosModule;
  EXPECT_EQ(dosModules, 5);
}

}  // namespace

#include "testsupport/pc_fixture.h"

namespace {

using ProductIniFile = pcv::testing::PcFixture;

TEST_F(ProductIniFile, ReadWrite_QuotesOffAbsentAndDeleted) {
  using namespace pcv::setup;
  writeFile("C:\\WINDOWS\\VOSTA.INI",
            "[NVRAM]\r\nunit-installation-directory='C:\\PCVOSTA'\r\n"
            "config-named-changes-file=\"my \\\"one\\\"\"\r\nwui-default-host=\r\n");
  spawn("reader", [&] {
    EXPECT_EQ(ProductIniPath(), "C:\\WINDOWS\\VOSTA.INI");
    EXPECT_EQ(ReadProductIni(kSectionNvram, kKeyInstallationDirectory), "C:\\PCVOSTA");
    // The profile call takes the enclosing quotes off first: what is left
    // no longer reads as a quoted value, so its escapes stay.
    EXPECT_EQ(ReadProductIni(kSectionNvram, kKeyNamedChangesFile), "my \\\"one\\\"");
    EXPECT_TRUE(HasProductIniKey(kSectionNvram, kKeyDefaultHost)) << "an empty value is a value";
    EXPECT_EQ(ReadProductIni(kSectionNvram, kKeyDefaultHost, "x"), "");
    EXPECT_FALSE(HasProductIniKey(kSectionNvram, kKeyUserDir));
    EXPECT_EQ(ReadProductIni(kSectionNvram, kKeyUserDir, "fallback"), "fallback");
    EXPECT_TRUE(WriteProductIni(kSectionNvram, kKeyUserDir, "C:\\USER"));
    EXPECT_EQ(ReadProductIni(kSectionNvram, kKeyUserDir), "C:\\USER");
    EXPECT_TRUE(WriteProductIni(kSectionNvram, kKeyUserDir, nullptr));
    EXPECT_FALSE(HasProductIniKey(kSectionNvram, kKeyUserDir));
  });
  run();
  EXPECT_NE(readFile("C:\\WINDOWS\\VOSTA.INI").find("unit-installation-directory='C:\\PCVOSTA'"),
            std::string::npos);
}

}  // namespace
