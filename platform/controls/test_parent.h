// For control tests: a parent window that logs its WM_COMMAND
// notifications, and strings placed in the PC's memory.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/kernel/kernel.h"
#include "testsupport/pc_fixture.h"

namespace pcv::controls::testing {

inline std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}

// Extra facts a notification's handler adds to the log entry.
inline std::string (*&NoteDetail())(win16::HWND control, win16::WORD code) {
  static std::string (*detail)(win16::HWND, win16::WORD) = nullptr;
  return detail;
}

// A PC for control tests, with the notification log cleared.
class ControlFixture : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    Notes().clear();
    NoteDetail() = nullptr;
  }
};

inline win16::LRESULT ParentProc(win16::HWND h, win16::UINT m, win16::WPARAM w, win16::LPARAM l) {
  if (m == win16::WM_COMMAND) {
    const auto control = static_cast<win16::HWND>(l & 0xFFFF);
    const auto code = static_cast<win16::WORD>(static_cast<win16::DWORD>(l) >> 16);
    std::string note = std::to_string(w) + ":" + std::to_string(code);
    if (NoteDetail()) note += NoteDetail()(control, code);
    Notes().push_back(note);
    return 0;
  }
  return win16::DefWindowProc(h, m, w, l);
}

inline win16::HWND MakeParent() {
  win16::WNDCLASS wc{};
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = "CtlParent";
  win16::RegisterClass(&wc);
  return win16::CreateWindow("CtlParent", "parent", win16::WS_POPUP | win16::WS_VISIBLE, 0, 0,
                             400, 300, 0, 0, 0, nullptr);
}

inline win16::HWND Child(win16::HWND parent, const char* cls, const char* text, win16::DWORD style,
                         int id, int w = 80, int h = 20) {
  return win16::CreateWindow(cls, text, win16::WS_CHILD | win16::WS_VISIBLE | style, 10, 10, w, h, parent,
                             static_cast<win16::HMENU>(id), 0, nullptr);
}

// Shift and Ctrl as GetKeyState will see them.
inline void SetShiftCtrl(bool shift, bool ctrl) {
  win16::BYTE keys[256]{};
  win16::GetKeyboardState(keys);
  keys[win16::VK_SHIFT] = shift ? 0x80 : 0;
  keys[win16::VK_CONTROL] = ctrl ? 0x80 : 0;
  win16::SetKeyboardState(keys);
}

// A string copied into a global block, as a far pointer; the blocks live
// until the task ends.
inline win16::LPARAM Far(const std::string& s) {
  win16::HGLOBAL g = win16::GlobalAlloc(win16::GMEM_MOVEABLE, static_cast<win16::DWORD>(s.size() + 1));
  void* p = win16::GlobalLock(g);
  std::memcpy(p, s.c_str(), s.size() + 1);
  return static_cast<win16::LPARAM>(win16::FarPtrOf(p));
}

// A far buffer of `n` bytes and its host address.
struct FarBuffer {
  explicit FarBuffer(win16::DWORD n) {
    handle = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_ZEROINIT, n);
    host = static_cast<char*>(win16::GlobalLock(handle));
    far = static_cast<win16::LPARAM>(win16::FarPtrOf(host));
  }
  ~FarBuffer() {
    win16::GlobalUnlock(handle);
    win16::GlobalFree(handle);
  }
  win16::HGLOBAL handle = 0;
  char* host = nullptr;
  win16::LPARAM far = 0;
};

}  // namespace pcv::controls::testing
