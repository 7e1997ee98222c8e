// Texts to and from a list box: the strings travel through the PC's memory
// as the 16-bit messages expect.
#pragma once

#include <cstring>
#include <string>

#include "platform/controls/controls.h"
#include "platform/user/internal.h"
#include "platform/user/user.h"

namespace pcv::tools {

inline win16::LRESULT SendText(win16::HWND h, win16::UINT msg, win16::WPARAM w,
                               const std::string& text) {
  user::PcRecord rec(static_cast<uint32_t>(text.size() + 1));
  return win16::SendMessage(h, msg, w,
                            static_cast<win16::LPARAM>(user::CopyString(rec, 0, text.c_str())));
}

inline std::string ListText(win16::HWND list, int index) {
  const auto len = win16::SendMessage(list, win16::LB_GETTEXTLEN, static_cast<win16::WPARAM>(index), 0);
  if (len < 0) return {};
  user::PcRecord rec(static_cast<uint32_t>(len + 1));
  static_cast<char*>(rec.host())[0] = '\0';
  win16::SendMessage(list, win16::LB_GETTEXT, static_cast<win16::WPARAM>(index),
                     static_cast<win16::LPARAM>(rec.far()));
  return static_cast<const char*>(rec.host());
}

}  // namespace pcv::tools
