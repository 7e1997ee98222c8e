// KEYBOARD: the translation of virtual keys to characters, US layout, and
// the driver module that exports it; the MOUSE driver's Inquire.
#include "platform/kernel/module.h"
#include "platform/kernel/thunks.h"
#include "platform/user/internal.h"

namespace pcv::user {

namespace {

// The characters of the OEM keys, without and with Shift.
struct OemKey {
  BYTE vk;
  char plain;
  char shifted;
};
constexpr OemKey kOemKeys[] = {
    {0xBA, ';',  ':'},
    {0xBB, '=',  '+'},
    {0xBC, ',',  '<'},
    {0xBD, '-',  '_'},
    {0xBE, '.',  '>'},
    {0xBF, '/',  '?'},
    {0xC0, '`',  '~'},
    {0xDB, '[',  '{'},
    {0xDC, '\\', '|'},
    {0xDD, ']',  '}'},
    {0xDE, '\'', '"'}
};
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

int Char(UINT vk, bool shift, bool ctrl, bool caps, bool numLock) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return static_cast<int>(vk - 'A' + 1);
    bool upper = shift != caps;
    return static_cast<int>(upper ? vk : vk + ('a' - 'A'));
  }
  if (vk >= '0' && vk <= '9') {
    if (ctrl) return 0;
    return shift ? kShiftedDigits[vk - '0'] : static_cast<int>(vk);
  }
  for (const OemKey& k : kOemKeys) {
    if (k.vk != vk) continue;
    if (ctrl) {
      // Ctrl+[ \ ] give ESC, FS and GS.
      if (vk == 0xDB) return 0x1B;
      if (vk == 0xDC) return 0x1C;
      if (vk == 0xDD) return 0x1D;
      return 0;
    }
    return shift ? k.shifted : k.plain;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
    return numLock && !shift ? static_cast<int>('0' + (vk - VK_NUMPAD0)) : 0;
  }
  switch (vk) {
    case VK_SPACE:
      return ' ';
    case VK_RETURN:
      return ctrl ? 0x0A : 0x0D;
    case VK_ESCAPE:
      return 0x1B;
    case VK_BACK:
      return ctrl ? 0x7F : 0x08;
    case VK_TAB:
      return ctrl ? 0 : 0x09;
    case VK_CANCEL:
      return ctrl ? 0x03 : 0;
    case VK_MULTIPLY:
      return '*';
    case VK_ADD:
      return '+';
    case VK_SUBTRACT:
      return '-';
    case VK_DIVIDE:
      return '/';
    case VK_DECIMAL:
      return numLock && !shift ? '.' : 0;
    default:
      return 0;
  }
}

// ToAscii's far address holds the driver's prologue, "mov ax, DGROUP; inc
// bp; push bp; mov bp, sp": programs that keep a dead-key state of their own
// find the driver's data segment in its immediate word.
int KeyboardLibMain(win16::HINSTANCE, win16::WORD dataSeg, win16::WORD, win16::LPSTR) {
  const uint8_t prologue[] = {0xB8, win16::LOBYTE(dataSeg), win16::HIBYTE(dataSeg), 0x45, 0x55, 0x8B, 0xEC};
  ThunkWithCode(PCV_PROC(win16::ToAscii), prologue, sizeof prologue);
  return 1;
}

// KEYBOARD.4 is ToAscii, as in Windows 3.1.
const ModuleDef kKeyboard{.name = "KEYBOARD",
                          .fileName = "KEYBOARD.DRV",
                          .kind = ModuleKind::Library,
                          .exports = {{4, "ToAscii", PCV_PROC(win16::ToAscii)}},
                          .libMain = KeyboardLibMain,
                          .boot = true};
ModuleRegistration regKeyboard(kKeyboard);

int Inquire(MOUSEINFO* info) {
  return MouseInquire(info);
}

// MOUSE: a three-button mouse at the screen's resolution.
const ModuleDef kMouse{.name = "MOUSE",
                       .fileName = "MOUSE.DRV",
                       .kind = ModuleKind::Library,
                       .exports = {{1, "INQUIRE", PCV_PROC(Inquire)}},
                       .boot = true};
ModuleRegistration regMouse(kMouse);

}  // namespace

int MouseInquire(MOUSEINFO* info) {
  if (!info) return 0;
  *info = MOUSEINFO{1,
                    1,
                    static_cast<WORD>(GetSystemMetrics(SM_CMOUSEBUTTONS)),
                    34,
                    0,
                    0,
                    static_cast<WORD>(GetSystemMetrics(SM_CXSCREEN)),
                    static_cast<WORD>(GetSystemMetrics(SM_CYSCREEN))};
  return static_cast<int>(sizeof(MOUSEINFO));
}

}  // namespace pcv::user

namespace win16 {

int ToAscii(UINT vk, UINT scan, const BYTE* keyState, DWORD* result, UINT) {
  if (!result) return 0;
  *result = 0;
  if (scan & 0x8000) return 0;  // a release
  BYTE none[256] = {};
  const BYTE* ks = keyState ? keyState : none;
  bool shift = ks[VK_SHIFT] & 0x80;
  bool ctrl = ks[VK_CONTROL] & 0x80;
  bool caps = ks[VK_CAPITAL] & 0x01;
  bool numLock = ks[VK_NUMLOCK] & 0x01;
  int c = pcv::user::Char(vk & 0xFF, shift, ctrl, caps, numLock);
  if (c <= 0) return 0;
  *result = static_cast<DWORD>(c & 0xFF);
  return 1;
}

}  // namespace win16
