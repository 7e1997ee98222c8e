#include "ui/common/far_text.h"

#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/user/internal.h"
#include "platform/user/user.h"

namespace pcv::ui {

using user::PcRecord;

LRESULT SendItemText(HWND window, UINT message, WPARAM wParam, const char* text) {
  if (!text) text = "";
  const size_t n = std::strlen(text) + 1;
  PcRecord rec(static_cast<uint32_t>(n));
  if (!rec.host()) return -1;
  std::memcpy(rec.host(), text, n);
  return SendMessage(window, message, wParam, static_cast<LPARAM>(rec.far()));
}

std::string ReceiveItemText(HWND window, UINT message, WPARAM wParam, int size) {
  if (size <= 0) return {};
  PcRecord rec(static_cast<uint32_t>(size) + 1);
  if (!rec.host()) return {};
  std::memset(rec.host(), 0, static_cast<size_t>(size) + 1);
  if (SendMessage(window, message, wParam, static_cast<LPARAM>(rec.far())) < 0) return {};
  char* text = rec.as<char>();
  text[size] = 0;
  return text;
}

}  // namespace pcv::ui
