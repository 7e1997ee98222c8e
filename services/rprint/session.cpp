#include "services/rprint/session.h"

#include <algorithm>

#include "services/rprint/request.h"

namespace pcv::services::rprint {

namespace {

// The next piece of request text; false when the connection failed.  A
// peer that closes gives empty text.
bool ReadText(Connection& c, TelnetFilter& filter, Host& host, std::string* text) {
  char buffer[kBufferSize];
  text->clear();
  while (text->empty()) {
    const int n = c.read(buffer, kBufferSize - 1);  // room for the NUL
    if (n < 0) {
      host.box("recv() failed");
      return false;
    }
    if (n == 0) return true;
    std::string answer;
    filter.feed(std::string_view(buffer, static_cast<size_t>(n)), text, &answer);
    if (!answer.empty()) c.write(answer);
  }
  return true;
}

}  // namespace

void Serve(Connection& c, Host& host, std::string* printDirectory) {
  TelnetFilter filter;
  std::string text;
  if (!ReadText(c, filter, host, &text) || text.empty()) return;
  const size_t start = std::min(text.find_first_not_of(" \t\r\n\f\v"), text.size());
  const Request r = ParseRequest(std::string_view(text).substr(start));
  switch (r.kind) {
    case Request::kIllFormed:
      host.box(r.error);
      return;
    case Request::kCd:
      if (host.changeDirectory(r.argument)) *printDirectory = r.argument;
      else host.box("unable to cd to specified directory");
      return;
    case Request::kWinprint: {
      const std::string file = PrintFileName(*printDirectory, [&](const std::string& p) { return host.exists(p); });
      if (!host.create(file)) {
        host.box("cannot create local print file");
        return;
      }
      std::string piece = r.argument;
      long lines = 0;
      for (;;) {
        lines += std::count(piece.begin(), piece.end(), '\n');
        host.append(file, piece);
        if (lines >= r.lines) break;
        if (!ReadText(c, filter, host, &piece) || piece.empty()) break;
      }
      host.printText(file, "PC-Vosta Print Job");
      return;
    }
    case Request::kExec: {
      const int result = host.exec(r.argument);
      if (result < 32)
        host.box("Unable to execute command\n  \"" + r.argument + "\"\n as Windows application - error=" +
                 std::to_string(result));
      return;
    }
  }
}

}  // namespace pcv::services::rprint
