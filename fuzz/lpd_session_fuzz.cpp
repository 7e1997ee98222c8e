// One connection to the line printer daemon: the bytes are what the peer
// sends.  Files the connection did not create are never removed, and a
// connection that printed nothing leaves none of its files behind.
#include <map>
#include <set>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "services/lpd/memory_spool.h"
#include "services/lpd/session.h"

using namespace pcv;
using namespace pcv::services::lpd;

namespace {

struct Bytes : Connection {
  std::string_view in;
  int read(char* b, int n) override {
    const size_t k = std::min(static_cast<size_t>(n), in.size());
    in.copy(b, k);
    in.remove_prefix(k);
    return static_cast<int>(k);
  }
  bool write(std::string_view) override { return true; }
};


struct NoPrinter : Printer {
  int printed = 0;
  void raw(const std::string&, const std::string& job) override {
    if (job.size() > 31) fuzz::Finding("job name over 31 characters");
    ++printed;
  }
  void text(const std::string& f, const std::string& t) override { raw(f, t); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes c;
  c.in = fuzz::Text(data, size);
  MemorySpool spool;
  spool.files["keep"] = "x";
  NoPrinter printer;
  const Outcome o = Serve(c, spool, printer);
  if (spool.files["keep"] != "x") fuzz::Finding("touched a file of no job");
  if (o.jobs == 0 && printer.printed == 0 && spool.files.size() != 1) fuzz::Finding("a partial job left files");
  for (const auto& [name, bytes] : spool.files)
    if (name.find_first_of("\\/:") != std::string::npos) fuzz::Finding("stored a path: " + name);
  return 0;
}
