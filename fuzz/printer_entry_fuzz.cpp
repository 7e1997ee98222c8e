// WIN.INI's device= entry: the bytes as its text.  An entry that parses has
// a driver, and no field holds a comma or begins with a blank after one.
#include <string>

#include "fuzz/fuzz_pc.h"
#include "services/print/text_print.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::Text(data, size));
  const auto e = services::ParsePrinterEntry(text);
  if (!e) return 0;
  if (e->driver.empty()) fuzz::Finding("an entry without a driver");
  for (const std::string* f : {&e->device, &e->driver, &e->port}) {
    if (f->find(',') != std::string::npos) fuzz::Finding("a field holds a comma");
  }
  if (e->driver.starts_with(' ') || e->port.starts_with(' ')) fuzz::Finding("a blank after a comma kept");
  if (e->device.size() + e->driver.size() + e->port.size() + 2 > text.size()) fuzz::Finding("fields longer than the entry");
  return 0;
}
