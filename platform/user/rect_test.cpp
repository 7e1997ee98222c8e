// Rectangle arithmetic and the string entries of KERNEL and USER.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/user/ansi.h"
#include "platform/user/rect.h"

namespace {

using namespace win16;

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

TEST(RectTest, IntersectAndUnion) {
  struct Row {
    const char* what;
    RECT a, b;
    BOOL meets;
    RECT meet, join;
  };
  const Row rows[] = {
      {"overlapping", {0, 0, 10, 10}, {5, 5, 20, 20}, TRUE, {5, 5, 10, 10}, {0, 0, 20, 20}},
      {"touching edges share nothing", {0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}, {0, 0, 20, 10}},
      {"one empty", {0, 0, 10, 10}, {3, 3, 3, 9}, FALSE, {0, 0, 0, 0}, {0, 0, 10, 10}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    RECT out{1, 2, 3, 4};
    EXPECT_EQ(IntersectRect(&out, &r.a, &r.b), r.meets);
    EXPECT_TRUE(Same(out, r.meet));
    EXPECT_TRUE(UnionRect(&out, &r.a, &r.b));
    EXPECT_TRUE(Same(out, r.join));
  }
  RECT r;
  SetRect(&r, 0, 0, 4, 4);
  EXPECT_TRUE(PtInRect(&r, POINT{3, 3}));
  EXPECT_FALSE(PtInRect(&r, POINT{4, 0}));  // the right edge lies outside
  OffsetRect(&r, 2, 1);
  InflateRect(&r, 1, 1);
  EXPECT_TRUE(Same(r, RECT{1, 0, 7, 6}));
}

TEST(RectTest, StringEntries) {
  char buf[8];
  EXPECT_STREQ(lstrcpyn(buf, "truncated", sizeof buf), "truncat");
  EXPECT_EQ(lstrlen(nullptr), 0);
  EXPECT_EQ(lstrcmpi("System.INI", "SYSTEM.ini"), 0);
  EXPECT_LT(lstrcmpi("abc", "ABD"), 0);
  EXPECT_NE(lstrcmp("abc", "ABC"), 0);
  char text[] = "MiXed";
  EXPECT_STREQ(AnsiLower(text), "mixed");
  EXPECT_STREQ(AnsiUpper(text), "MIXED");
  EXPECT_STREQ(lstrcat(lstrcpy(buf, "ab"), "cd"), "abcd");
}

}  // namespace
