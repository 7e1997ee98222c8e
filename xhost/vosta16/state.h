// VOSTA16's private data: one copy for every task, gone when it unloads.
#pragma once

#include <array>

#include "platform/user/user.h"
#include "xhost/vosta16/vosta16.h"

namespace pcv::vosta16 {

struct MessageHook {
  HWND target = 0;
  UINT message = 0;
  HHOOK handle = 0;
  bool forwarding = false;  // set while the hook's own SendMessage runs
};

// What the first driver-path drawing call learnt of the display.
struct DrawProbe {
  bool done = false;
  bool debug = false;
  bool rectangles = false;
  bool polylineEscape = false;
  WORD textCaps = 0;
  WORD gdiHeap = 0;  // 0 after the probe: not found, plain GDI draws
};

struct Vosta16State {
  DrawProbe probe;
  WORD palStyle = 7;  // unknown until identified
  WORD paletteDevice = 0;
  int realizeHook = 0;
  HDC memoryDcs[2] = {0, 0};  // the band copy's pair, while the server runs  // GDI's realisation hook while installed
  DWORD dpmiPageSize = 0;       // asked of DPMI on first use
  FARPTR shapeHead = 0;         // the newest WindowShape, null when none
  FARPTR shapeCache = 0;        // the region cache, while USER's hook points are ours
  HGLOBAL shapeCacheBlock = 0;
  FARPTR waveHead = 0;          // the newest WaveDevice, null when none
  HTASK server = 0;
  WORD reserved = 0;
  WORD wakeMessage = 0;
  bool armed = true;
  HWND keyboardGrab = 0;
  HWND pointerGrab = 0;
  std::array<BYTE, 256> keyState{};
  bool leftDown = false, middleDown = false, rightDown = false;
  bool hookSlotFound = false;
  HGLOBAL queueBlock = 0;
  BYTE* queue = nullptr;
  MessageHook callWndProc, getMsg, sysMsg;
  HMENU lowerMenu = 0;
  ServerHookProc serverCallback = nullptr;
  HHOOK serverHook = 0;
};

Vosta16State& State();
// The state while the library is loaded, else nullptr (for hook points
// that USER may call as the PC goes down).
Vosta16State* LoadedState();

}  // namespace pcv::vosta16
