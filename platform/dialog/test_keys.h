// Key sequences for tests: "TAB S-TAB LEFT A-g x" as scan-coded key
// strokes through USER's input, pumped through IsDialogMessage.
#pragma once

#include <cctype>
#include <sstream>
#include <string>

#include "platform/user/user.h"

namespace pcv::dialog::testing {

struct Key {
  win16::BYTE vk;
  win16::BYTE scan;
  bool extended;
};

inline Key KeyOf(const std::string& name) {
  using namespace win16;
  if (name == "TAB") return {VK_TAB, 0x0F, false};
  if (name == "ENTER") return {VK_RETURN, 0x1C, false};
  if (name == "ESC") return {VK_ESCAPE, 0x01, false};
  if (name == "SPACE") return {VK_SPACE, 0x39, false};
  if (name == "LEFT") return {VK_LEFT, 0x4B, true};
  if (name == "RIGHT") return {VK_RIGHT, 0x4D, true};
  if (name == "UP") return {VK_UP, 0x48, true};
  if (name == "DOWN") return {VK_DOWN, 0x50, true};
  if (name == "BACK") return {VK_BACK, 0x0E, false};
  if (name == "HOME") return {VK_HOME, 0x47, true};
  if (name == "END") return {VK_END, 0x4F, true};
  // Letters and digits by their set-1 scan codes.
  static const char* const rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const BYTE starts[] = {0x02, 0x10, 0x1E, 0x2C};
  const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  for (int r = 0; r < 4; ++r) {
    const std::string row = rows[r];
    if (auto at = row.find(c); at != std::string::npos) {
      const BYTE vk = static_cast<BYTE>(std::toupper(static_cast<unsigned char>(c)));
      return {vk, static_cast<BYTE>(starts[r] + at), false};
    }
  }
  return {0, 0, false};
}

// Presses one stroke: "S-" holds Shift, "A-" holds Alt.
inline void Press(const std::string& token) {
  using namespace win16;
  std::string name = token;
  bool shift = false, alt = false;
  while (name.size() > 2 && name[1] == '-') {
    if (name[0] == 'S') shift = true;
    if (name[0] == 'A') alt = true;
    name = name.substr(2);
  }
  const Key k = KeyOf(name);
  if (shift) user::InjectKey(VK_SHIFT, 0x2A, true);
  if (alt) user::InjectKey(VK_MENU, 0x38, true);
  user::InjectKey(k.vk, k.scan, true, k.extended);
  user::InjectKey(k.vk, k.scan, false, k.extended);
  if (alt) user::InjectKey(VK_MENU, 0x38, false);
  if (shift) user::InjectKey(VK_SHIFT, 0x2A, false);
}

// Runs every waiting message through the dialog's keyboard handling.
inline void Pump(win16::HWND dlg) {
  using namespace win16;
  MSG m{};
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessage(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
}

inline void Type(win16::HWND dlg, const std::string& keys) {
  std::istringstream in(keys);
  std::string token;
  while (in >> token) {
    Press(token);
    Pump(dlg);
  }
}

}  // namespace pcv::dialog::testing
