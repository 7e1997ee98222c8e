// The tab control's records in the library's local heap and its shared
// drawing objects.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"
#include "ui/tabs/ktrtabs.h"

namespace pcv::tabs {

// TabsControl, 28 bytes.
namespace ctl {
constexpr WORD kStyle = 0x00;     // u32
constexpr WORD kOwner = 0x04;     // u16
constexpr WORD kState = 0x06;     // u8: 0x01 disabled, 0x04 redraw off
constexpr WORD kCount = 0x08;     // u16
constexpr WORD kSelected = 0x0A;  // u16, 0xFFFF none
constexpr WORD kHot = 0x0C;       // i16, -1 none
constexpr WORD kNormalFont = 0x0E;
constexpr WORD kBoldFont = 0x10;
constexpr WORD kJustified = 0x12;  // one tab's length when justified
constexpr WORD kDepth = 0x14;      // strip depth
constexpr WORD kFixedDepth = 0x16;
constexpr WORD kTextOffset = 0x18;
constexpr WORD kFirst = 0x1A;  // near pointer
constexpr WORD kSize = 0x1C;
}  // namespace ctl

// TabEntry: 30 bytes and the NUL-terminated text.
namespace tab {
constexpr WORD kPrev = 0x00;
constexpr WORD kNext = 0x02;
constexpr WORD kData = 0x04;      // u32
constexpr WORD kTabRect = 0x08;   // 4 x i16
constexpr WORD kTextRect = 0x10;  // 4 x i16
constexpr WORD kNatural = 0x18;   // i16
constexpr WORD kMnemonic = 0x1A;  // i16
constexpr WORD kFlags = 0x1C;     // 0x01 disabled
constexpr WORD kText = 0x1E;
}  // namespace tab

constexpr WORD kStateDisabled = 0x01;
constexpr WORD kStateNoRedraw = 0x04;

// Reads and writes in the library's data segment, by near pointer.
class Heap {
 public:
  static WORD Sel();
  static WORD u16(WORD at);
  static void set16(WORD at, WORD v);
  static win16::DWORD u32(WORD at);
  static void set32(WORD at, win16::DWORD v);
  static win16::RECT rect(WORD at);
  static void setRect(WORD at, const win16::RECT& r);
  static std::string str(WORD at);
};

struct Shared {
  win16::HBRUSH face = 0, shadow = 0, highlight = 0, window = 0;
  win16::HPEN shadowPen = 0, highlightPen = 0;
  win16::HPEN blackPen = 0;
  win16::HBRUSH blackBrush = 0;
  win16::COLORREF text = 0, shadowColor = 0, faceColor = 0;
  win16::HINSTANCE instance = 0;
};
Shared& SharedObjects();
void RebuildShared();
void FreeShared();

win16::LRESULT TabsWndProc(win16::HWND, win16::UINT, win16::WPARAM, win16::LPARAM);

}  // namespace pcv::tabs
