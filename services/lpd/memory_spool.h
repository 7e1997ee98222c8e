// A spool directory held in memory, for the daemon's tests and fuzz target.
#pragma once

#include <map>
#include <string>

#include "services/lpd/session.h"

namespace pcv::services::lpd {

struct MemorySpool : Spool {
  std::map<std::string, std::string> files;
  bool create(const std::string& n) override { return files.emplace(n, "").second; }
  bool append(const std::string& n, std::string_view b) override {
    files[n].append(b);
    return true;
  }
  std::string contents(const std::string& n, size_t limit) override {
    auto it = files.find(n);
    return it == files.end() ? "" : it->second.substr(0, limit);
  }
  void remove(const std::string& n) override { files.erase(n); }
};

}  // namespace pcv::services::lpd
