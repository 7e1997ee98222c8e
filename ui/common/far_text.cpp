#include "ui/common/far_text.h"

#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"

namespace pcv::ui {

namespace {

// A zeroed block of the PC's memory, freed at the end of the scope.
class FarBlock {
 public:
  explicit FarBlock(DWORD size) : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1)) {
    host_ = handle_ ? static_cast<char*>(GlobalLock(handle_)) : nullptr;
  }
  ~FarBlock() {
    if (!handle_) return;
    GlobalUnlock(handle_);
    GlobalFree(handle_);
  }
  FarBlock(const FarBlock&) = delete;
  FarBlock& operator=(const FarBlock&) = delete;
  char* host() const { return host_; }
  LPARAM far() const { return host_ ? static_cast<LPARAM>(FarPtrOf(host_)) : 0; }

 private:
  HGLOBAL handle_;
  char* host_ = nullptr;
};

}  // namespace

LRESULT SendItemText(HWND window, UINT message, WPARAM wParam, const char* text) {
  if (!text) text = "";
  const size_t n = std::strlen(text) + 1;
  FarBlock b(static_cast<DWORD>(n));
  if (!b.host()) return -1;
  std::memcpy(b.host(), text, n);
  return SendMessage(window, message, wParam, b.far());
}

std::string ReceiveItemText(HWND window, UINT message, WPARAM wParam, int size) {
  if (size <= 0) return {};
  FarBlock b(static_cast<DWORD>(size) + 1);
  if (!b.host()) return {};
  const LRESULT r = SendMessage(window, message, wParam, b.far());
  if (r < 0) return {};
  b.host()[size] = 0;
  return b.host();
}

}  // namespace pcv::ui
