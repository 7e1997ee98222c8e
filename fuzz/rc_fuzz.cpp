// The resource compiler: .rc text, with the files it may name (headers,
// icons, cursors, bitmaps) all holding the same bytes.
#include "fuzz/fuzz_pc.h"
#include "platform/resource/rc.h"

using namespace pcv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::Text(data, size));
  auto bytes = [text] { return std::vector<uint8_t>(text.begin(), text.end()); };
  const std::vector<resource::ResourceFile> files = {
      {"fuzz.h", bytes}, {"fuzz.ico", bytes}, {"fuzz.cur", bytes}, {"fuzz.bmp", bytes}};
  const resource::Compiled c = resource::Compile(text, files);
  if (c.ok != c.error.empty()) fuzz::Finding("a compile is ok exactly when it names no error");
  if (!c.ok && !c.resources.empty()) fuzz::Finding("a failed compile gives no resources");
  return 0;
}
