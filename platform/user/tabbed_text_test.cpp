#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/user/user.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;
using TabbedTextTest = pcv::testing::PcFixture;

TEST_F(TabbedTextTest, GetTabbedTextExtent_ExpandsTabsToTheirStops) {
  HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  const INT cw = LOWORD(GetTextExtent(dc, "a", 1));
  ASSERT_GT(cw, 0);
  const INT one[] = {50};
  const INT many[] = {10, 100};
  struct Case {
    const char* text;
    INT n;
    const INT* stops;
    INT width;
  } cases[] = {
      {"ab", 0, nullptr, 2 * cw},
      {"a\tb", 0, nullptr, 8 * tm.tmAveCharWidth + cw},   // default stops
      {"\t\t", 0, nullptr, 16 * tm.tmAveCharWidth},
      {"a\tb", 1, one, 50 + cw},                           // one position: every 50 pixels
      {"a\tb\tc", 2, many, 100 + cw},                       // the first stop past the text
      {"a\tb\tc\td", 2, many, 100 + cw + cw + cw},  // past the last stop a tab is a blank
  };
  for (auto& c : cases) {
    DWORD e = GetTabbedTextExtent(dc, c.text, static_cast<INT>(strlen(c.text)), c.n, c.stops);
    EXPECT_EQ(LOWORD(e), c.width) << c.text;
    EXPECT_EQ(HIWORD(e), tm.tmHeight) << c.text;
  }
  EXPECT_EQ(GetTabbedTextExtent(dc, "x", 0, 0, nullptr), 0u);
  DeleteDC(dc);
}

}  // namespace
