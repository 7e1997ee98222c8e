#include "platform/pc/pc.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace pcv {

namespace {

std::multimap<int, void (*)(Pc&)>& Inits() {
  static std::multimap<int, void (*)(Pc&)> inits;
  return inits;
}
}  // namespace

PcInit::PcInit(int order, void (*fn)(Pc&)) { Inits().emplace(order, fn); }

Pc::Pc(PcConfig config)
    : config_(std::move(config)),
      memory_(config_.linearSize),
      ldt_(memory_),
      clock_(config_.virtualTime),
      scheduler_(clock_) {
  if (current_) throw std::logic_error("one PC at a time in one process");
  current_ = this;
  // Virtual time waits this long (real ms) for quiet host peers to answer.
  scheduler_.setHostGraceMs(config_.numberSetting("clock.hostgrace").value_or(250));
  for (auto& [order, fn] : Inits()) fn(*this);
}

Pc::~Pc() {
  // Tasks go first (their fibers may still reach module state), then the
  // modules' state in the reverse order of making.
  scheduler_.shutdown();
  for (auto it = destroyers_.rbegin(); it != destroyers_.rend(); ++it) (*it)();
  destroyers_.clear();
  states_.clear();
  current_ = nullptr;
}

std::optional<uint32_t> PcConfig::numberSetting(const std::string& key) const {
  auto it = settings.find(key);
  if (it == settings.end() || it->second.empty() || it->second.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : it->second) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(v);
}

void Pc::NoPcRunning() { throw std::logic_error("no PC is running"); }

void Pc::report(const std::string& line) {
  reports_.push_back(line);
  if (sink_) {
    sink_(line);
  }
}

std::filesystem::path Pc::driveFolder(char letter) const {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  auto it = config_.drives.find(letter);
  if (it != config_.drives.end()) return it->second;
  if (config_.root.empty()) return {};
  auto p = config_.root / std::string(1, letter);
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) return p;
  return {};
}

}  // namespace pcv
