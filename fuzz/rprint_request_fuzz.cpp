// One connection to the remote print and command service: the bytes, cut
// at each NUL, are the pieces the peer sends.  Telnet negotiation never
// reaches a command, and every answer is a whole negotiation.
#include <deque>
#include <map>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "services/rprint/request.h"
#include "services/rprint/session.h"

using namespace pcv;
using namespace pcv::services::rprint;

namespace {

struct Pieces : services::Connection {
  std::deque<std::string> in;
  int read(char* b, int n) override {
    if (in.empty()) return 0;
    std::string p = in.front().substr(0, static_cast<size_t>(n));
    in.pop_front();
    p.copy(b, p.size());
    return static_cast<int>(p.size());
  }
  bool write(std::string_view b) override {
    if (b.size() % 3) fuzz::Finding("a partial telnet answer");
    return true;
  }
};

struct NullHost : Host {
  std::map<std::string, std::string> files;
  bool changeDirectory(const std::string&) override { return true; }
  bool exists(const std::string& p) override { return files.count(p); }
  bool create(const std::string& p) override { return files.emplace(p, "").second; }
  bool append(const std::string& p, const std::string& b) override {
    files[p] += b;
    return true;
  }
  void printText(const std::string&, const std::string&) override {}
  int exec(const std::string& c) override {
    if (c.find_first_of("\r\n") != std::string::npos) fuzz::Finding("a command with its line end");
    return 33;
  }
  void box(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pieces c;
  for (auto& p : fuzz::SplitAtNul(fuzz::Text(data, size), 16)) c.in.push_back(p);
  NullHost host;
  std::string dir = "C:\\TEMP";
  Serve(c, host, &dir);
  const auto allow = [](const std::string&) { return std::vector<uint32_t>{}; };
  PeerAllowed(fuzz::Text(data, size).substr(0, 200), 0x0100007F, allow);
  return 0;
}
