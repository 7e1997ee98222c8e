// A PC in a temporary folder, in virtual time, for tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/kernel/module.h"
#include "platform/pc/pc.h"

namespace pcv::testing {

class PcFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adjust the configuration before the PC is made (call from SetUp of a
  // derived fixture before PcFixture::SetUp, or override configure()).
  virtual void configure(PcConfig& config) {}

  Pc& pc() { return *pc_; }
  // Host folder of drive C: and of a DOS path on it.
  std::filesystem::path hostC() const { return root_ / "C"; }
  std::filesystem::path hostPath(const std::string& dosPath) const;
  // Writes the stub file of a registered module into a DOS directory.
  void installModule(const ModuleDef& def, const std::string& dosDir = "C:\\WINDOWS");
  void writeFile(const std::string& dosPath, const std::string& text);
  std::string readFile(const std::string& dosPath) const;

  // Starts a task running `body` (as a program instance of its own); a body
  // that returns nothing (so that ASSERT_ can be used in it) exits with 0.
  win16::HTASK spawnTask(const std::string& name, std::function<int()> body);
  template <class F>
  win16::HTASK spawn(const std::string& name, F body) {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      return spawnTask(name, [body]() mutable {
        body();
        return 0;
      });
    } else {
      return spawnTask(name, std::function<int()>(std::move(body)));
    }
  }
  // Runs the PC until every task has ended (or `until` is true).
  void run(const std::function<bool()>& until = nullptr) { pc_->run(until); }

  std::filesystem::path root_;
  std::unique_ptr<Pc> pc_;
};

}  // namespace pcv::testing
