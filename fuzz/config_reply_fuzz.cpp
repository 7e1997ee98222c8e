// The configuration client's reply parser: the bytes are all that a service
// on "wincfg" sends (its greeting included) before it closes, while the
// client asks one request of each kind.
#include <cstdlib>

#include "fuzz/fuzz_pc.h"
#include "fuzz/local_sockets.h"
#include "ui/config/conflib.h"

using namespace pcv;

namespace {

int16_t Quiet(const char*, win16::DWORD, int severity) { return static_cast<int16_t>(severity); }

void AskEverything(ui::ConfigSession* s) {
  using namespace ui;
  char* text = nullptr;
  if (Conflib_getValue(s, "wui-default-host", &text) == 0) std::free(text);
  text = nullptr;
  if (Conflib_getString(s, "diag-log-file", &text) == 0) std::free(text);
  int16_t flag = 0;
  Conflib_getBool(s, "pref-audio-enable", &flag);
  int32_t n = 0;
  Conflib_getLong(s, "wui-ui-flags", &n);
  int16_t rows = 0, columns = 0;
  char** cells = nullptr;
  if (Conflib_getTable(s, "file-service-table2", &rows, &columns, &cells) == 0 && cells)
    Conflib_freeTable(cells, rows, columns);
  Conflib_setString(s, "wui-default-host", "beta");
  Conflib_testInt(s, "wui-ui-flags", 5);
  Conflib_apply(s);
  Conflib_quit(s);  // and the session goes
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzPc* pc = new fuzz::FuzzPc({&vostsock::VostsockModule(), &vostsock::VkmainModule()});
  pc->beginInput(50);
  const std::string_view replies = fuzz::Text(data, size);
  int ended = 0;
  kernel::SpawnTask("SERVICE", [&] {
    fuzz::StartSockets();
    const win16::INT c = fuzz::AcceptLocal("wincfg");
    if (c >= 0) {
      fuzz::Exchange(c, replies, false);
      vostsock::VKCLOSESOCKET(c);
    }
    vostsock::VKCLEANUP();
    ++ended;
    return 0;
  });
  pc->runTask(
      [&] {
        fuzz::StartSockets();
        int16_t status = 0;
        if (ui::ConfigSession* s = ui::Conflib_connect(nullptr, 0, &status)) {
          s->callback = Quiet;
          AskEverything(s);
        }
        vostsock::VKCLEANUP();
        ++ended;
      },
      [&] { return ended == 2; });
  return 0;
}
