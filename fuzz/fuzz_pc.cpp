#include "fuzz/fuzz_pc.h"

#include <cstdio>
#include <cstdlib>

#include "platform/kernel/module.h"
#include "testsupport/temp_pc.h"

namespace pcv::fuzz {

FuzzPc::FuzzPc(std::vector<const ModuleDef*> modules) : modules_(std::move(modules)) { make(); }

FuzzPc::~FuzzPc() { drop(); }

void FuzzPc::make() {
  root_ = testing::MakeTempPcFolder();
  if (root_.empty()) Finding("no temporary PC folder");
  for (const ModuleDef* def : modules_)
    testing::WriteHostFile(hostPath(std::string("C:\\WINDOWS\\") + def->fileName), ModuleStubText(*def));
  PcConfig config;
  config.root = root_;
  config.virtualTime = true;
  pc_ = std::make_unique<Pc>(config);
}

void FuzzPc::drop() {
  pc_.reset();
  std::error_code ec;
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  root_.clear();
}

void FuzzPc::renew() {
  drop();
  make();
}

std::filesystem::path FuzzPc::hostPath(const std::string& dosPath) const { return testing::HostPathIn(root_, dosPath); }

void FuzzPc::writeFile(const std::string& dosPath, std::string_view bytes) {
  testing::WriteHostFile(hostPath(dosPath), std::string(bytes));
}

void FuzzPc::runTask(std::function<void()> body, const std::function<bool()>& until) {
  kernel::SpawnTask("FUZZ", [body = std::move(body)] {
    body();
    return 0;
  });
  pc_->run(until);
}

std::vector<std::string> SplitAtNul(std::string_view bytes, size_t parts) {
  std::vector<std::string> out;
  while (out.size() + 1 < parts) {
    const size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos) break;
    out.emplace_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  out.emplace_back(bytes);
  out.resize(parts);
  return out;
}

void Finding(const std::string& what) {
  std::fprintf(stderr, "FINDING: %s\n", what.c_str());
  std::abort();
}

}  // namespace pcv::fuzz
