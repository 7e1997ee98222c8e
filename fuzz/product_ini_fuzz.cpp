// The product INI file VOSTA.INI: every key the system reads from it, with
// its quoting taken off, and each configuration key of [NVRAM] parsed as the
// X server does at its start.  A value that parses is written back in the
// [NVRAM] form and must read back as the same value.
#include "fuzz/fuzz_pc.h"
#include "setup/productini/product_ini.h"
#include "xserver/config_db.h"

using namespace pcv;

namespace {

// As the server loads [NVRAM]: strings bare (their quotes are off by now),
// the other kinds in their request form.
std::optional<xktr::Value> NvramValue(const xktr::KeyDef& k, const std::string& text) {
  if (k.kind == xktr::KeyKind::String) return xktr::Value{true, text, {}};
  return xktr::ParseValue(k, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzPc* pc = new fuzz::FuzzPc();
  const std::string text(fuzz::Text(data, size));
  setup::UnquoteIniValue(text);
  pc->writeFile("C:\\WINDOWS\\VOSTA.INI", text);
  pc->runTask([&] {
    using namespace setup;
    for (const char* key : {kKeyVersionNumber, kKeyFinsetupArguments})
      if (HasProductIniKey(kSectionInstallation, key)) ReadProductIni(kSectionInstallation, key);
    for (const xktr::KeyDef& k : xktr::ConfigKeys()) {
      if (!HasProductIniKey(kSectionNvram, k.name)) continue;
      const auto v = NvramValue(k, ReadProductIni(kSectionNvram, k.name));
      if (!v || k.volatileKey) continue;
      const std::string stored = xktr::FormatNvram(k, *v);
      if (!WriteProductIni(kSectionNvram, k.name, stored.c_str())) continue;
      const auto back = NvramValue(k, ReadProductIni(kSectionNvram, k.name));
      if (!back || !(*back == *v))
        fuzz::Finding(std::string("[NVRAM] ") + k.name + " does not read back as written: " + stored);
    }
  });
  return 0;
}
