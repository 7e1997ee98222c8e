// One connection to the line printer daemon: the command loop, the
// receive-job subcommands and the printing of each job once its stream has
// ended.  The connection and the spool directory are behind small
// interfaces so that the same code serves the socket library in the PC and
// the tests.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/connection.h"
#include "services/lpd/control.h"

namespace pcv::services::lpd {

using services::Connection;

class Spool {
 public:
  virtual ~Spool() = default;
  // Creates `name` in the spool directory, failing when it exists.
  virtual bool create(const std::string& name) = 0;
  virtual bool append(const std::string& name, std::string_view bytes) = 0;
  virtual std::string contents(const std::string& name, size_t limit) = 0;
  virtual void remove(const std::string& name) = 0;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // To Print Manager unchanged, as `jobName`.
  virtual void raw(const std::string& file, const std::string& jobName) = 0;
  // Through GDI; the text printer deletes the file afterwards.
  virtual void text(const std::string& file, const std::string& title) = 0;
};

struct Outcome {
  int jobs = 0;                 // jobs printed
  std::string fault;            // the message of a fatal error, else empty
  std::vector<std::string> log; // partial jobs removed, and why
};

constexpr size_t kMaxLine = 511;

// Serves one connection to its end.  A broken or malformed connection ends
// only itself: what its job had received is removed.
Outcome Serve(Connection& connection, Spool& spool, Printer& printer);

// Prints a job's control file from the spool directory (`own`: the job's
// data files) and deletes it.
void PrintJob(const std::string& controlFile, const std::set<std::string>& own, Spool& spool, Printer& printer);

}  // namespace pcv::services::lpd
