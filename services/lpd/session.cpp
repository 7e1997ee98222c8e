#include "services/lpd/session.h"

#include <algorithm>

namespace pcv::services::lpd {

namespace {

enum class Line { kOk, kEnd, kTooLong, kLost };

// One line, a byte at a time, up to its LF (not kept).
Line ReadLine(Connection& c, std::string* out) {
  out->clear();
  for (;;) {
    char ch;
    const int n = c.read(&ch, 1);
    if (n < 0) return Line::kLost;
    if (n == 0) return out->empty() ? Line::kEnd : Line::kLost;
    if (ch == '\n') return Line::kOk;
    out->push_back(ch);
    if (out->size() >= kMaxLine) return Line::kTooLong;
  }
}

struct Fatal {
  std::string message;
};

// The job being received on this connection.
class Job {
 public:
  Job(Connection& c, Spool& s, Printer& p, Outcome& o) : c_(c), spool_(s), printer_(p), out_(o) {}

  void receive() {
    if (!c_.write(std::string_view("\0", 1))) throw Fatal{"Lost connection"};
    std::string line;
    for (;;) {
      const Line got = ReadLine(c_, &line);
      if (got == Line::kEnd) break;
      if (got == Line::kLost) throw Fatal{"Lost connection"};
      if (got == Line::kTooLong) throw Fatal{"Command line too long"};
      const Subcommand sub = ParseSubcommand(line);
      switch (sub.kind) {
        case Subcommand::kAbort:
          removePartial("aborted by the sender");
          break;
        case Subcommand::kControl:
          if (!control_.empty()) throw Fatal{"protocol screwup"};
          readFile(StoredControlName(sub.name), sub.size);
          control_ = StoredControlName(sub.name);
          break;
        case Subcommand::kData:
          own_.insert(readFile(StoredDataName(sub.name), sub.size));
          break;
        case Subcommand::kIllegalName:
          throw Fatal{"readjob: " + sub.name + ": illegal path name"};
        case Subcommand::kScrewup:
          throw Fatal{"protocol screwup"};
      }
    }
    // The stream has ended: the control file may have come first or last.
    if (!control_.empty()) {
      PrintJob(control_, own_, spool_, printer_);
      ++out_.jobs;
      created_.clear();
    } else {
      removePartial("no control file");
    }
    control_.clear();
    own_.clear();
  }

  void removePartial(const std::string& why) {
    if (!created_.empty()) out_.log.push_back("partial job removed: " + why);
    for (const auto& f : created_) spool_.remove(f);
    created_.clear();
    control_.clear();
    own_.clear();
  }

 private:
  std::string readFile(const std::string& name, uint32_t size) {
    if (!spool_.create(name)) throw Fatal{"readfile: " + name + ": illegal path name: file exists"};
    created_.push_back(name);
    if (!c_.write(std::string_view("\0", 1))) throw Fatal{name + ": Lost connection"};
    char buffer[512];
    for (uint32_t left = size; left > 0;) {
      const int want = static_cast<int>(std::min<uint32_t>(left, sizeof buffer));
      const int n = c_.read(buffer, want);
      if (n <= 0) throw Fatal{"Lost connection - read error!"};
      if (!spool_.append(name, std::string_view(buffer, static_cast<size_t>(n)))) throw Fatal{name + ": write error"};
      left -= static_cast<uint32_t>(n);
    }
    char ack;
    if (c_.read(&ack, 1) != 1) throw Fatal{"Lost connection - no response!"};
    if (ack != '\0') throw Fatal{"Lost connection - no response!"};
    if (!c_.write(std::string_view("\0", 1))) throw Fatal{name + ": Lost connection"};
    return name;
  }

  Connection& c_;
  Spool& spool_;
  Printer& printer_;
  Outcome& out_;
  std::string control_;
  std::set<std::string> own_;
  std::vector<std::string> created_;  // files this job made, none other
};

}  // namespace

void PrintJob(const std::string& controlFile, const std::set<std::string>& own, Spool& spool, Printer& printer) {
  const std::string text = spool.contents(controlFile, 1 << 20);
  bool printedAsText = false;
  for (const Action& a : InterpretControl(text, own)) {
    switch (a.kind) {
      case Action::kRaw:
        printer.raw(a.file, SpoolJobName(a.title));
        printedAsText = false;
        break;
      case Action::kRawOrText:
        if (IsRaw(spool.contents(a.file, 80))) {
          printer.raw(a.file, SpoolJobName(a.title));
          printedAsText = false;
        } else {
          printer.text(a.file, SpoolJobName(a.title));
          printedAsText = true;
        }
        break;
      case Action::kText:
        printer.text(a.file, SpoolJobName(a.title));
        printedAsText = true;
        break;
      case Action::kUnlink:
        if (printedAsText) spool.remove(a.file);
        break;
    }
  }
  spool.remove(controlFile);
}

Outcome Serve(Connection& c, Spool& spool, Printer& printer) {
  Outcome out;
  std::string printerName;
  Job job(c, spool, printer, out);
  try {
    std::string line;
    for (;;) {
      const Line got = ReadLine(c, &line);
      if (got == Line::kEnd) break;
      if (got == Line::kLost) throw Fatal{"Lost connection"};
      if (got == Line::kTooLong) throw Fatal{"Command line too long"};
      switch (line[0]) {
        case '\1':
          continue;
        case '\2':
          printerName = line.substr(1);
          job.receive();
          continue;
        case '\3':
        case '\4':
          c.write(std::string_view("Print queue Information not available.\n", 40));
          return out;
        case '\5':
          c.write(std::string_view("Unable to remove files from the print queue.\n", 46));
          return out;
        default:
          throw Fatal{"Illegal service request"};
      }
    }
  } catch (const Fatal& f) {
    job.removePartial(f.message);
    std::string m = "lprecv: ";
    if (!printerName.empty()) m += printerName + ": ";
    m += f.message;
    if (m.size() > 78) m.resize(78);
    out.fault = m;
  }
  return out;
}

}  // namespace pcv::services::lpd
