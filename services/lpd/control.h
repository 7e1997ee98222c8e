// The line printer daemon's job pieces that need no network: subcommand
// lines, stored names, the control-file interpreter and the raw test.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pcv::services::lpd {

// A receive-job subcommand: \1 abort, \2 size SP name (control file),
// \3 size SP name (data file).
struct Subcommand {
  enum Kind { kAbort, kControl, kData, kScrewup, kIllegalName } kind = kScrewup;
  uint32_t size = 0;
  std::string name;  // as sent
};
Subcommand ParseSubcommand(std::string_view line);

// Where a received file is kept in the spool directory: the control file
// as "t" and characters 2-6 of its name, a data file under its first eight.
std::string StoredControlName(std::string_view name);
std::string StoredDataName(std::string_view name);

// What a control file asks for, line by line.
struct Action {
  enum Kind {
    kRaw,       // c d g n p t v: to Print Manager unchanged
    kRawOrText, // f: raw when the raw test says so, else as text
    kText,      // l: as text
    kUnlink,    // U: delete when the last file was printed as text
  } kind;
  std::string file;   // stored name
  std::string title;  // the job title in force
};
// Lines naming a file the job did not receive (`own`, stored names,
// compared case-blind) are skipped: a control file acts on its own job only.
std::vector<Action> InterpretControl(std::string_view text, const std::set<std::string>& own);

// Whether a file's first bytes make it go to Print Manager unchanged: a byte
// neither printable nor white space in the first 80, or PostScript.
bool IsRaw(std::string_view head);

// The name Print Manager shows for a job: at most 31 characters.
std::string SpoolJobName(std::string_view title);

}  // namespace pcv::services::lpd
