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
