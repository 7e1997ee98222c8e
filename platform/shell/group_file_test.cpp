// Group files and DDE command strings: pure parsing, no PC needed.
#include "platform/shell/group_file.h"

#include <gtest/gtest.h>

#include "platform/shell/dde_command.h"

namespace {

using namespace pcv::shell;

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

Group Sample() {
  Group g;
  g.name = "PC-Vosta";
  g.items.push_back({"Setup", "C:\\VOSTA\\SETUP.EXE", "C:\\VOSTA", "C:\\VOSTA\\SETUP.EXE", 0, 10,
                     20, 0x0653, false});
  g.items.push_back(
      {"Read Me", "NOTEPAD.EXE C:\\VOSTA\\README.TXT", "", "NOTEPAD.EXE", 2, 0, 0, 0, true});
  return g;
}

TEST(GroupFile, Build_LaysOutTheHeaderAndItemsWhereReadersLook) {
  const auto b = BuildGroupFile(Sample());
  ASSERT_GE(b.size(), 34u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "PMCC");
  EXPECT_EQ(Word(b, 32), 2);  // item count
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[Word(b, 22)])), "PC-Vosta");
  const size_t item1 = Word(b, 36);  // the second item's record
  EXPECT_EQ(Word(b, item1 + 4), 2);  // icon index
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[Word(b, item1 + 18)])), "Read Me");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[Word(b, item1 + 20)])),
            "NOTEPAD.EXE C:\\VOSTA\\README.TXT");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[Word(b, item1 + 22)])), "NOTEPAD.EXE");
  // The checksum makes the words of the file sum to 0.
  uint16_t sum = 0;
  for (size_t i = 0; i + 1 < b.size(); i += 2) sum = static_cast<uint16_t>(sum + Word(b, i));
  EXPECT_EQ(sum, 0);
}

TEST(GroupFile, Parse_RoundTripsItemsAndTheirTags) {
  auto g = ParseGroupFile(BuildGroupFile(Sample()));
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->name, "PC-Vosta");
  ASSERT_EQ(g->items.size(), 2u);
  EXPECT_EQ(g->items[0].workDir, "C:\\VOSTA");
  EXPECT_EQ(g->items[0].hotKey, 0x0653);
  EXPECT_EQ(g->items[0].x, 10);
  EXPECT_EQ(g->items[0].y, 20);
  EXPECT_FALSE(g->items[0].minimized);
  EXPECT_TRUE(g->items[1].minimized);
  EXPECT_EQ(g->items[1].iconIndex, 2);
}

TEST(GroupFile, Parse_RefusesDamagedFilesWithoutReadingPastThem) {
  const auto good = BuildGroupFile(Sample());
  auto with = [&](size_t at, uint16_t v) {
    auto b = good;
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
  };
  const size_t item0 = Word(good, 34);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty",                            {}                },
      {                          "short header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {                          "bad signature",
       [&] {
         auto b = good;
         b[0] = 'X';
         return b;
       }()                                                 },
      {       "count past the end",                           with(32,                                             0x7FFF)},
      { "name offset past the end",                           with(22,                                             0xFFF0)},
      { "item offset past the end",                           with(34,                                             0xFFF0)},
      { "item string past the end",                           with(item0 + 20,                                             0xFFF0)},
  };
  for (auto& c : cases) EXPECT_FALSE(ParseGroupFile(c.bytes).has_value()) << c.what;
  // A name with no NUL before the end is cut at the end.
  auto cut = std::vector<uint8_t>(good.begin(), good.begin() + Word(good, 22) + 4);
  cut[32] = cut[33] = 0;  // no items
  cut[6] = cut[7] = 0;    // no recorded size: the group part is the whole file
  auto g = ParseGroupFile(cut);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->name, "PC-V");
  // Damaged tags end the reading of tags only.
  auto tags = with(Word(good, 6) + 4, 2);  // the first tag's size below its head
  auto t = ParseGroupFile(tags);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->items.size(), 2u);
  EXPECT_EQ(t->items[0].workDir, "");
}

TEST(DdeCommand, Parse_TableOfForms) {
  struct Case {
    const char* text;
    std::vector<DdeCommand> want;
  } cases[] = {
      {"[CreateGroup(PC-Vosta)]",                          {{"CreateGroup", {"PC-Vosta"}}}},
      {"[CreateGroup(\"PC-Vosta\")]",                      {{"CreateGroup", {"PC-Vosta"}}}},
      {" [ShowGroup(PC-Vosta, 1)]\r\n[Reload] ",
       {{"ShowGroup", {"PC-Vosta", "1"}}, {"Reload", {}}}                                 },
      {"[AddItem(C:\\V\\VMSRUN.EXE D1.CFG,Vax,)]",
       {{"AddItem", {"C:\\V\\VMSRUN.EXE D1.CFG", "Vax", ""}}}                             },
      {"[AddItem(a.exe,\"Title, with ) and ]\",b.ico,3)]",
       {{"AddItem", {"a.exe", "Title, with ) and ]", "b.ico", "3"}}}                      },
      {"[Reload()]",                                       {{"Reload", {}}}               },
      {"[AddItem(a,\"\")]",                                {{"AddItem", {"a", ""}}}       },
      {"",                                                 {}                             },
  };
  for (auto& c : cases) {
    auto got = ParseDdeCommands(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    ASSERT_EQ(got->size(), c.want.size()) << c.text;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ((*got)[i].name, c.want[i].name) << c.text;
      EXPECT_EQ((*got)[i].args, c.want[i].args) << c.text;
    }
  }
  // A malformed list is refused whole: none of its commands runs.
  for (const char* bad : {"CreateGroup(x)", "[CreateGroup(x)", "[(x)]", "[A(\"open)]", "[A(x)y]",
                          "[AddItem(h)][DeleteGroup(Main)][ReplaceItem(x"}) {
    EXPECT_FALSE(ParseDdeCommands(bad).has_value()) << bad;
  }
}

}  // namespace
