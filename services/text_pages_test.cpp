#include "services/text_pages.h"

#include <gtest/gtest.h>

using namespace pcv::services;

TEST(TextPages, LinesAreCutAtTheWidth) {
  const PageGeometry g{10, 65, 80};
  const auto lines = LayOut(std::string(250, 'x') + "\r\nlast", g);
  std::vector<size_t> sizes;
  for (const auto& l : lines) sizes.push_back(l.text.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{80, 80, 80, 10, 4}));  // the last line has no LF
  EXPECT_EQ(lines[0].y, 10);  // one line height from the top
}

TEST(TextPages, SixtySixLinesHoldSixtyFiveAndNoBlankPage) {
  const PageGeometry g = PageGeometry::From(800, 66 * 12, 10, 2, 10);
  EXPECT_EQ(g.linesPerPage, 65);
  std::string file;
  for (int n = 0; n < 130; ++n) file += "line\n";
  const auto lines = LayOut(file, g);
  ASSERT_EQ(lines.size(), 130u);
  EXPECT_EQ(lines[64].page, 0);
  EXPECT_EQ(lines[65].page, 1);
  EXPECT_EQ(lines[65].y, 12);
  EXPECT_EQ(lines.back().page, 1);  // exactly two pages: the third would be blank
}
