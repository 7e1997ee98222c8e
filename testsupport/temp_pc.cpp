#include "testsupport/temp_pc.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/kernel/module.h"

namespace pcv::testing {

std::filesystem::path MakeTempPcFolder() {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  std::string tmpl = (base / "pcvtest-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return {};
  std::filesystem::path root = buf.data();
  std::filesystem::create_directories(root / "C" / "WINDOWS" / "SYSTEM", ec);
  if (ec || !InstallSystemModules(root / "C" / "WINDOWS" / "SYSTEM")) {
    std::filesystem::remove_all(root, ec);
    return {};
  }
  return root;
}

std::filesystem::path HostPathIn(const std::filesystem::path& root, const std::string& dosPath) {
  std::string p = dosPath;
  std::replace(p.begin(), p.end(), '\\', '/');
  char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
  return root / std::string(1, drive) / p.substr(3);
}

void WriteHostFile(const std::filesystem::path& host, const std::string& bytes) {
  std::filesystem::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary);
  out << bytes;
}

std::string ReadHostFile(const std::filesystem::path& host) {
  std::ifstream in(host, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace pcv::testing
