#include "platform/shell/program.h"

#include "platform/kernel/file.h"
#include "platform/user/user.h"

namespace pcv::shell {

using namespace win16;

std::optional<std::string> ReadDosFile(const std::string& path, size_t limit) {
  HFILE f = _lopen(path.c_str(), READ);
  if (f == HFILE_ERROR) return std::nullopt;
  std::string out;
  char buf[4096];
  while (out.size() < limit) {
    UINT n = _lread(f, buf, sizeof buf);
    if (n == 0 || n == static_cast<UINT>(-1)) break;
    out.append(buf, n);
  }
  _lclose(f);
  if (out.size() > limit) out.resize(limit);
  return out;
}

bool WriteDosFile(const std::string& path, const std::string& data) {
  HFILE f = _lcreat(path.c_str(), 0);
  if (f == HFILE_ERROR) return false;
  const bool ok = _lwrite(f, data.data(), static_cast<UINT>(data.size())) == data.size();
  return _lclose(f) != HFILE_ERROR && ok;
}

int RunMessageLoop(HWND mdiClient, HWND accelWindow, HACCEL accel) {
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    if (mdiClient && TranslateMDISysAccel(mdiClient, &msg)) continue;
    if (accel && TranslateAccelerator(accelWindow, accel, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace pcv::shell
