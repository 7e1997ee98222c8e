// The person at the X window: pointer and keys turned into the PC's
// hardware events (PC scan codes of set 1, US layout).
#include <cstring>

#include "platform/display/x11_mirror.h"
#include "platform/pc/pc.h"
#include "platform/user/paint.h"

namespace pcv::user {

namespace {

using namespace win16;

struct MirrorButtons {
  WORD buttons = 0;  // MK_ state of the window's pointer
};

struct KeyCode {
  BYTE vk = 0;
  BYTE scan = 0;
  bool extended = false;
};

// X keysyms (unshifted, as the window reports them) to keys of the PC.
KeyCode KeyOf(uint32_t sym) {
  static const char kRow1[] = "qwertyuiop", kRow2[] = "asdfghjkl", kRow3[] = "zxcvbnm";
  if (sym >= 'a' && sym <= 'z') {
    const char c = static_cast<char>(sym);
    for (const auto& [row, first] : {
             std::pair{kRow1, 0x10},
             {kRow2, 0x1E},
             {kRow3, 0x2C}
    }) {
      if (const char* p = std::strchr(row, c))
        return {static_cast<BYTE>('A' + (c - 'a')), static_cast<BYTE>(first + (p - row)), false};
    }
  }
  if (sym >= '1' && sym <= '9')
    return {static_cast<BYTE>(sym), static_cast<BYTE>(2 + sym - '1'), false};
  if (sym >= 0xFFBE && sym <= 0xFFC7)
    return {static_cast<BYTE>(VK_F1 + sym - 0xFFBE), static_cast<BYTE>(0x3B + sym - 0xFFBE), false};
  struct Entry {
    uint32_t sym;
    KeyCode key;
  };
  static const Entry kKeys[] = {
      {'0',    {'0', 0x0B}             },
      {' ',    {VK_SPACE, 0x39}        },
      {'-',    {0xBD, 0x0C}            },
      {'=',    {0xBB, 0x0D}            },
      {'[',    {0xDB, 0x1A}            },
      {']',    {0xDD, 0x1B}            },
      {';',    {0xBA, 0x27}            },
      {'\'',   {0xDE, 0x28}            },
      {'`',    {0xC0, 0x29}            },
      {'\\',   {0xDC, 0x2B}            },
      {',',    {0xBC, 0x33}            },
      {'.',    {0xBE, 0x34}            },
      {'/',    {0xBF, 0x35}            },
      {0xFF1B, {VK_ESCAPE, 0x01}       },
      {0xFF08, {VK_BACK, 0x0E}         },
      {0xFF09, {VK_TAB, 0x0F}          },
      {0xFF0D, {VK_RETURN, 0x1C}       },
      {0xFFE3, {VK_CONTROL, 0x1D}      },
      {0xFFE4, {VK_CONTROL, 0x1D, true}},
      {0xFFE1, {VK_SHIFT, 0x2A}        },
      {0xFFE2, {VK_SHIFT, 0x36}        },
      {0xFFE9, {VK_MENU, 0x38}         },
      {0xFFEA, {VK_MENU, 0x38, true}   },
      {0xFFE5, {VK_CAPITAL, 0x3A}      },
      {0xFFC8, {0x7A, 0x57}            },
      {0xFFC9, {0x7B, 0x58}            },
      {0xFF7F, {VK_NUMLOCK, 0x45}      },
      {0xFF14, {VK_SCROLL, 0x46}       },
      {0xFF50, {VK_HOME, 0x47, true}   },
      {0xFF52, {VK_UP, 0x48, true}     },
      {0xFF55, {VK_PRIOR, 0x49, true}  },
      {0xFF51, {VK_LEFT, 0x4B, true}   },
      {0xFF53, {VK_RIGHT, 0x4D, true}  },
      {0xFF57, {VK_END, 0x4F, true}    },
      {0xFF54, {VK_DOWN, 0x50, true}   },
      {0xFF56, {VK_NEXT, 0x51, true}   },
      {0xFF63, {VK_INSERT, 0x52, true} },
      {0xFFFF, {VK_DELETE, 0x53, true} },
  };
  for (const Entry& e : kKeys)
    if (e.sym == sym) return e.key;
  return {};
}

WORD ButtonMask(int button) {
  switch (button) {
    case 1:
      return MK_LBUTTON;
    case 2:
      return MK_MBUTTON;
    case 3:
      return MK_RBUTTON;
    default:
      return 0;  // wheels and the rest: no such button on the PC
  }
}

struct Registration {
  Registration() { display::RegisterMirrorInputHandler(MirrorInputToPc); }
} registration;

}  // namespace

void MirrorInputToPc(const display::MirrorInput& in) {
  using K = display::MirrorInput;
  WORD& buttons = Pc::current().state<MirrorButtons>().buttons;
  switch (in.kind) {
    case K::Move:
      InjectMouse(in.x, in.y, buttons);
      break;
    case K::ButtonDown:
    case K::ButtonUp: {
      const WORD mask = ButtonMask(in.button);
      if (!mask) return;
      buttons = in.kind == K::ButtonDown ? (buttons | mask) : (buttons & ~mask);
      InjectMouse(in.x, in.y, buttons);
      break;
    }
    case K::KeyDown:
    case K::KeyUp: {
      const KeyCode k = KeyOf(in.keysym);
      if (k.vk) InjectKey(k.vk, k.scan, in.kind == K::KeyDown, k.extended);
      break;
    }
  }
}

}  // namespace pcv::user
