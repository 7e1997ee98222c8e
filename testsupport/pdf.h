// What a PDF holds, as poppler's pdftotext and pdfinfo read it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace pcv::testing {

// The standard output of a shell command.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The page count pdfinfo reports; -1 when it reads no PDF.
inline int PdfPages(const std::filesystem::path& pdf) {
  const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  if (at == std::string::npos) return -1;
  return std::stoi(info.substr(at + 6));
}

// The text of each page, as lines with their trailing blanks removed and
// empty lines dropped (pdftotext -layout).
inline std::vector<std::vector<std::string>> PdfLines(const std::filesystem::path& pdf) {
  const std::string text = CommandOutput("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  auto flush = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) pages.back().push_back(line);
    line.clear();
  };
  for (char c : text) {
    if (c == '\f') {
      flush();
      pages.emplace_back();
    } else if (c == '\n') {
      flush();
    } else {
      line += c;
    }
  }
  flush();
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

// The files in a folder with this extension, sorted.
inline std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir, const std::string& ext) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace pcv::testing
