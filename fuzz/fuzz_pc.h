// A PC for the fuzz targets: in a folder of the temporary directory, in
// virtual time.  A target keeps one for all of its inputs where what an
// input leaves behind does no harm, and makes it anew (renew) where it does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/pc/pc.h"

namespace pcv::fuzz {

class FuzzPc {
 public:
  // `modules` get their stub files in C:\WINDOWS.
  explicit FuzzPc(std::vector<const ModuleDef*> modules = {});
  ~FuzzPc();
  FuzzPc(const FuzzPc&) = delete;
  FuzzPc& operator=(const FuzzPc&) = delete;

  Pc& pc() { return *pc_; }
  std::filesystem::path hostPath(const std::string& dosPath) const;
  void writeFile(const std::string& dosPath, std::string_view bytes);
  // Runs `body` in a task of its own until every task has ended, or until
  // `until` is true.
  void runTask(std::function<void()> body, const std::function<bool()>& until = nullptr);
  // A new PC in a new folder, as the first was made.
  void renew();
  // Called at each input: every `every`-th one gets a new PC, so that what
  // piles up across inputs (heap blocks, windows, sessions) stays small and
  // the inputs fast.
  void beginInput(int every) {
    if (++inputs_ % every == 0) renew();
  }

 private:
  void make();
  void drop();

  std::vector<const ModuleDef*> modules_;
  std::filesystem::path root_;
  std::unique_ptr<Pc> pc_;
  long inputs_ = 0;
};

// The fuzzer's bytes as text, and cut into parts at each NUL (at most
// `parts`, the last one taking the rest).
inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}
std::vector<std::string> SplitAtNul(std::string_view bytes, size_t parts);

// Stops the run with a report when a property the target checks fails.
[[noreturn]] void Finding(const std::string& what);

}  // namespace pcv::fuzz
