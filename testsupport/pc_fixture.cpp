#include "testsupport/pc_fixture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/kernel/module.h"

namespace pcv::testing {

void PcFixture::SetUp() {
  auto base = std::filesystem::temp_directory_path();
  std::string tmpl = (base / "pcvtest-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  ASSERT_NE(mkdtemp(buf.data()), nullptr);
  root_ = buf.data();
  std::filesystem::create_directories(root_ / "C" / "WINDOWS" / "SYSTEM");
  // The platform's own DLLs (TOOLHELP...) are on every PC, as in Windows.
  ASSERT_TRUE(InstallSystemModules(root_ / "C" / "WINDOWS" / "SYSTEM"));
  PcConfig config;
  config.root = root_;
  config.virtualTime = true;
  configure(config);
  pc_ = std::make_unique<Pc>(config);
}

void PcFixture::TearDown() {
  pc_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path PcFixture::hostPath(const std::string& dosPath) const {
  std::string p = dosPath;
  std::replace(p.begin(), p.end(), '\\', '/');
  char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
  return root_ / std::string(1, drive) / p.substr(3);
}

void PcFixture::writeFile(const std::string& dosPath, const std::string& text) {
  auto host = hostPath(dosPath);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary);
  out << text;
}

std::string PcFixture::readFile(const std::string& dosPath) const {
  std::ifstream in(hostPath(dosPath), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void PcFixture::installModule(const ModuleDef& def, const std::string& dosDir) {
  writeFile(dosDir + "\\" + def.fileName, ModuleStubText(def));
}

win16::HTASK PcFixture::spawnTask(const std::string& name, std::function<int()> body) {
  return kernel::SpawnTask(name, std::move(body));
}

}  // namespace pcv::testing
