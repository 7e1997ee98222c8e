// How the text printing lays a plain text file out on pages: lines cut at
// the printer's width, a fixed number of lines a page, the first line one
// line height from the top.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pcv::services {

struct PageGeometry {
  int lineHeight = 1;    // tmHeight + tmExternalLeading
  int linesPerPage = 1;  // VERTRES / line height - 1
  int charsPerLine = 1;  // HORZRES / tmAveCharWidth
  static PageGeometry From(int horzRes, int vertRes, int height, int externalLeading, int aveCharWidth);
};

struct PrintedLine {
  int page = 0;  // from 0
  int y = 0;     // the TextOut position
  std::string text;
};

// The lines of `file` (each at most 255 characters before it is cut at the
// width, ended by LF, trailing CR and LF stripped) as TextOut would place
// them.  The last line prints also without its LF; no page is left blank.
std::vector<PrintedLine> LayOut(std::string_view file, const PageGeometry& g);

}  // namespace pcv::services
