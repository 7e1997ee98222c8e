// Icon files: the bytes as an .ICO file that ExtractIcon reads from the PC's
// disk (and DrawIcon draws), and as the icon and cursor files that the
// resource compiler's ICON and CURSOR statements take in, each image then
// made into an icon or cursor as LoadIcon and LoadCursor make them.
#include "fuzz/fuzz_pc.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/resource/icons.h"
#include "platform/resource/rc.h"
#include "platform/resource/resource.h"

using namespace pcv;
using namespace win16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzPc* pc = new fuzz::FuzzPc();
  pc->beginInput(200);
  pc->writeFile("C:\\FUZZ.ICO", fuzz::Text(data, size));
  const std::vector<uint8_t> bytes(data, data + size);
  pc->runTask([&] {
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    if (ExtractIcon(0, "C:\\FUZZ.ICO", 0xFFFF) == 1) {
      if (HICON icon = ExtractIcon(0, "C:\\FUZZ.ICO", 0)) {
        DrawIcon(dc, 0, 0, icon);
        DestroyIcon(icon);
      }
    }
    auto file = [&bytes] { return bytes; };
    std::vector<resource::Resource> made;
    for (const char* rc : {"1 ICON fuzz.ico\n", "1 CURSOR fuzz.cur\n"}) {
      resource::Compiled c = resource::Compile(rc, {{"fuzz.ico", file}, {"fuzz.cur", file}});
      made.insert(made.end(), c.resources.begin(), c.resources.end());
    }
    for (const resource::Resource& r : made) {
      HGLOBAL h = 0;
      if (r.type.id == resource::RT_ICON) {
        h = resource::IconFromDib(r.data.data(), r.data.size(), 16, 16, 0);
      } else if (r.type.id == resource::RT_CURSOR && r.data.size() >= 4) {
        h = resource::IconFromDib(r.data.data() + 4, r.data.size() - 4, r.data[0] | r.data[1] << 8,
                                  r.data[2] | r.data[3] << 8, 0);
      }
      if (h) {
        DrawIcon(dc, 0, 0, h);
        GlobalFree(h);
      }
    }
    DeleteDC(dc);
  });
  return 0;
}
