// The connection record parser: the bytes as one row of the saved
// connections.  What it writes back stays within its buffer, reads again,
// and (but for the serial port name, which loses three letters each time it
// begins with 'c') is written the same way again.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_pc.h"
#include "ui/sessions/connection_record.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  auto e = ui::ParseConnectionRecord(buf.data());
  if (!e) return 0;
  char summary[ui::kConnectionSummarySize + 1];
  ui::FormatConnectionSummary(*e, summary);
  if (std::strlen(summary) > ui::kConnectionSummarySize) fuzz::Finding("summary too long");
  ui::ConnectionStartRefusal(*e);
  ui::TerminalTitle(*e);
  char record[ui::kConnectionRecordSize];
  ui::FormatConnectionRecord(*e, record);
  const std::string first = record;
  auto again = ui::ParseConnectionRecord(record);
  if (!again) fuzz::Finding("written record does not read back: " + first);
  ui::FormatConnectionRecord(*again, record);
  if (e->type != ui::CONN_SERIAL && first != record) fuzz::Finding("record written otherwise: " + first);
  return 0;
}
