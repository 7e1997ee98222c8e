// The key database's value parser: the bytes as the value of a key of every
// kind.  A value that parses, put in its reply form, parses again to itself.
#include "fuzz/fuzz_pc.h"
#include "xserver/config_db.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  // One key of each kind, and a table of one column and one of nine.
  for (const char* name : {"pref-audio-enable", "wui-ui-flags", "diag-log-file", "login-xdm-indirects",
                           "exec-zeb-connections", "file-service-table2"}) {
    const xktr::KeyDef* k = xktr::FindKey(name);
    if (!k) fuzz::Finding(std::string("no key ") + name);
    const auto v = xktr::ParseValue(*k, text);
    if (!v) continue;
    const std::string reply = xktr::FormatValue(*k, *v);
    const auto again = xktr::ParseValue(*k, reply);
    if (!again || !(*again == *v)) fuzz::Finding(std::string(name) + ": the reply form " + reply + " reads back otherwise");
    xktr::FormatNvram(*k, *v);
  }
  return 0;
}
