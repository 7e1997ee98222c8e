#include "services/text_pages.h"

#include <algorithm>

namespace pcv::services {

PageGeometry PageGeometry::From(int horzRes, int vertRes, int height, int externalLeading, int aveCharWidth) {
  PageGeometry g;
  g.lineHeight = std::max(1, height + externalLeading);
  g.linesPerPage = std::max(1, vertRes / g.lineHeight - 1);
  g.charsPerLine = std::max(1, horzRes / std::max(1, aveCharWidth));
  return g;
}

std::vector<PrintedLine> LayOut(std::string_view file, const PageGeometry& g) {
  constexpr size_t kLineMax = 255;
  std::vector<PrintedLine> out;
  int page = 0, i = 1;
  const auto put = [&](std::string_view text) {
    // A page begins only when it has a line to hold.
    if (i > g.linesPerPage) {
      i = 1;
      ++page;
    }
    out.push_back({page, i * g.lineHeight, std::string(text)});
    ++i;
  };
  size_t at = 0;
  while (at < file.size()) {
    // A line is at most 255 characters; a longer one goes on as the next.
    size_t end = file.find('\n', at);
    const size_t cut = std::min(end == std::string_view::npos ? file.size() : end + 1, at + kLineMax);
    std::string_view line = file.substr(at, cut - at);
    at = cut;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    while (line.size() > static_cast<size_t>(g.charsPerLine)) {
      put(line.substr(0, static_cast<size_t>(g.charsPerLine)));
      line.remove_prefix(static_cast<size_t>(g.charsPerLine));
    }
    put(line);
  }
  return out;
}

}  // namespace pcv::services
