#include "testsupport/pc_fixture.h"

#include "platform/kernel/module.h"
#include "testsupport/temp_pc.h"

namespace pcv::testing {

void PcFixture::SetUp() {
  root_ = MakeTempPcFolder();
  ASSERT_FALSE(root_.empty()) << "no temporary PC folder";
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

std::filesystem::path PcFixture::hostPath(const std::string& dosPath) const { return HostPathIn(root_, dosPath); }

void PcFixture::writeFile(const std::string& dosPath, const std::string& text) {
  WriteHostFile(hostPath(dosPath), text);
}

std::string PcFixture::readFile(const std::string& dosPath) const { return ReadHostFile(hostPath(dosPath)); }

void PcFixture::installModule(const ModuleDef& def, const std::string& dosDir) {
  writeFile(dosDir + "\\" + def.fileName, ModuleStubText(def));
}

win16::HTASK PcFixture::spawnTask(const std::string& name, std::function<int()> body) {
  return kernel::SpawnTask(name, std::move(body));
}

}  // namespace pcv::testing
