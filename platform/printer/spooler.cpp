// Print Manager: SpoolFile takes a file as a raw job and copies its bytes
// unchanged into the printer folder; PRINTMAN.EXE is the program whose
// "PrintManager" window senders wake with WM_NULL, and which tells every
// top-level window how many jobs are left (WM_SPOOLERSTATUS).
#include <fstream>
#include <string>
#include <system_error>

#include "platform/kernel/file.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/module.h"
#include "platform/pc/pc.h"
#include "platform/printer/printer.h"
#include "platform/resource/resource.h"
#include "platform/shell/program.h"
#include "platform/user/user.h"

namespace win16 {

INT SpoolFile(LPCSTR printer, LPCSTR port, LPCSTR job, LPCSTR file) {
  namespace fs = std::filesystem;
  if (!file || !*file) return SP_ERROR;
  const HFILE in = _lopen(file, READ);
  if (in == HFILE_ERROR) return SP_ERROR;
  std::string name = job ? std::string(job).substr(0, 31) : std::string();
  const fs::path path = pcv::printer::JobFile(name, ".prn");
  fs::path partial = path;
  partial += ".part";
  bool ok = true;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    ok = static_cast<bool>(out);
    char buf[4096];
    while (ok) {
      const UINT n = _lread(in, buf, sizeof buf);
      if (n == static_cast<UINT>(-1)) ok = false;
      if (n == 0 || !ok) break;
      out.write(buf, n);
      ok = static_cast<bool>(out);
    }
    out.close();
    ok = ok && static_cast<bool>(out);
  }
  _lclose(in);
  std::error_code ec;
  if (ok) fs::rename(partial, path, ec);
  if (!ok || ec) {
    fs::remove(partial, ec);
    return SP_ERROR;
  }
  auto& jobs = pcv::Pc::current().state<pcv::printer::SpoolerState>().jobs;
  pcv::Pc::current().report("print manager: " + path.filename().string() + " from " + file);
  return static_cast<INT>(++jobs);
}

}  // namespace win16

namespace pcv::printer {
namespace {

using namespace win16;

LRESULT PrintManProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NULL:
      // Every job was printed when SpoolFile returned.
      PostMessage(HWND_BROADCAST, WM_SPOOLERSTATUS, 0, 0);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

int PrintManMain(HINSTANCE inst, HINSTANCE prev, LPSTR, int show) {
  if (prev) return 0;
  WNDCLASS wc{};
  wc.lpfnWndProc = PrintManProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "PrintManager";
  if (!RegisterClass(&wc)) return 0;
  HWND main = CreateWindow("PrintManager", "Print Manager", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, 400, 200, 0, 0, inst, nullptr);
  if (!main) return 0;
  ShowWindow(main, show);
  return shell::RunMessageLoop();
}

const ModuleDef kPrintMan{.name = "PRINTMAN",
                          .fileName = "PRINTMAN.EXE",
                          .kind = ModuleKind::Program,
                          .winMain = PrintManMain,
                          .windowsDir = true};
const ModuleRegistration kRegistration(kPrintMan);

}  // namespace
}  // namespace pcv::printer
