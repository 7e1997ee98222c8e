// One emulated PC: its memory, descriptor table, clock, tasks and the state
// of every emulated module.  One process runs one PC at a time; the PC that
// exists is reached through Pc::current().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/descriptors.h"
#include "platform/kernel/linear_memory.h"
#include "platform/kernel/scheduler.h"
#include "platform/kernel/state_id.h"

namespace pcv {

struct PcConfig {
  // The PC's folder: drives are its sub-folders C, D, ... unless `drives`
  // names others.
  std::filesystem::path root;
  std::map<char, std::filesystem::path> drives;
  std::string windowsDir = "C:\\WINDOWS";
  std::string systemDir = "C:\\WINDOWS\\SYSTEM";
  bool virtualTime = false;
  uint32_t linearSize = 32u * 1024 * 1024;
  // Facts the system reports, settable so tests can set them.
  uint32_t version = 0x5F000A03;  // GetVersion: DOS 5.0, Windows 3.10
  uint32_t winFlags = 0x0439;     // WF_PMODE | WF_ENHANCED | WF_CPU386 | WF_80x87 | ...
  uint32_t physicalPages = 4096;  // 16 MB
  // Extra settings by name, for stand-ins (COM port devices, host X display...).
  std::map<std::string, std::string> settings;
  // A setting read as a decimal number; nullopt when absent or not one.
  std::optional<uint32_t> numberSetting(const std::string& key) const;
};

// Start-up work of an emulated module, run by every new PC in order of
// `order` (lower first), e.g. registering its interrupt services:
//   static pcv::PcInit init(100, [](pcv::Pc& pc) { ... });
class PcInit {
 public:
  PcInit(int order, void (*fn)(class Pc&));
};

class Pc {
 public:
  explicit Pc(PcConfig config);
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // Inline: nearly every call of the system starts here.
  static Pc& current() {
    if (!current_) [[unlikely]] NoPcRunning();
    return *current_;
  }
  static Pc* currentOrNull() { return current_; }

  PcConfig& config() { return config_; }
  LinearMemory& memory() { return memory_; }
  DescriptorTable& ldt() { return ldt_; }
  Clock& clock() { return clock_; }
  Scheduler& scheduler() { return scheduler_; }
  Task* currentTask() { return scheduler_.current(); }

  // State of an emulated module or stand-in, one per PC, made on first use
  // and destroyed with the PC in the reverse order of making.
  // The look-up is inline and small; making the state is out of line.
  template <class T>
  T& state() {
    const size_t id = StateTypeId<T>();
    if (id < states_.size() && states_[id]) [[likely]]
      return *static_cast<T*>(states_[id]);
    return makeState<T>(id);
  }
  template <class T>
  T* findState() {
    const size_t id = StateTypeId<T>();
    return id < states_.size() ? static_cast<T*>(states_[id]) : nullptr;
  }

  // What the PC reports: lines for the console of `pcvosta` and for tests.
  void report(const std::string& line);
  void setReportSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }
  const std::vector<std::string>& reports() const { return reports_; }

  // Runs the PC until every task has ended, stop() or `until`.
  void run(const std::function<bool()>& until = nullptr) { scheduler_.run(until); }
  void stop() { scheduler_.stop(); }

  // Host path of a drive letter's folder (upper case letter), or empty.
  std::filesystem::path driveFolder(char letter) const;

 private:
  PcConfig config_;
  LinearMemory memory_;
  DescriptorTable ldt_;
  template <class T>
  [[gnu::noinline]] T& makeState(size_t id) {
    T* obj = new T();
    // The constructor may have made other states: size the table after it.
    if (id >= states_.size()) states_.resize(id + 1, nullptr);
    states_[id] = obj;
    destroyers_.push_back([obj] { delete obj; });
    return *obj;
  }
  static inline Pc* current_ = nullptr;
  [[noreturn]] static void NoPcRunning();
  Clock clock_;
  Scheduler scheduler_;
  std::vector<void*> states_;  // by StateTypeId
  std::vector<std::function<void()>> destroyers_;
  std::function<void(const std::string&)> sink_;
  std::vector<std::string> reports_;
};

}  // namespace pcv
