// The multiple-document interface: the "MDICLIENT" class, which holds a
// frame's document windows (MDI children), and the default procedures of
// the frame and of the children.
//
// The client keeps its children in creation order, numbered from the
// CLIENTCREATESTRUCT's first id, and lists them at the end of the frame's
// Window menu ("&1 title"...; the active one checked).  One child is
// active: it is on top, its caption is drawn active while the frame is, and
// it has the focus.  A maximised child fills the client area, the frame's
// title then reads "Frame - [Child]"; a minimised one shrinks to a caption
// bar along the client's bottom edge.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace win16 {

#pragma pack(push, 1)
// WM_CREATE of an MDICLIENT: CREATESTRUCT.lpCreateParams points at one.
struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu;
  UINT idFirstChild;
};
// WM_MDICREATE's lParam points at one; the child's CREATESTRUCT
// lpCreateParams points at it as well.
struct MDICREATESTRUCT {
  FARPTR szClass;
  FARPTR szTitle;
  HINSTANCE hOwner;
  INT x;
  INT y;
  INT cx;
  INT cy;
  DWORD style;
  LPARAM lParam;
};
#pragma pack(pop)
static_assert(sizeof(CLIENTCREATESTRUCT) == 4 && sizeof(MDICREATESTRUCT) == 26);

constexpr UINT WM_MDICREATE = 0x0220;
constexpr UINT WM_MDIDESTROY = 0x0221;
// WM_MDIACTIVATE, WM_MDINEXT and WM_MDIGETACTIVE are in user.h.
constexpr UINT WM_MDIRESTORE = 0x0223;
constexpr UINT WM_MDIMAXIMIZE = 0x0225;
constexpr UINT WM_MDITILE = 0x0226;
constexpr UINT WM_MDICASCADE = 0x0227;
constexpr UINT WM_MDIICONARRANGE = 0x0228;
constexpr UINT WM_MDISETMENU = 0x0230;

constexpr WPARAM MDITILE_VERTICAL = 0x0000;
constexpr WPARAM MDITILE_HORIZONTAL = 0x0001;
constexpr WPARAM MDITILE_SKIPDISABLED = 0x0002;
// A client style: the children keep every style they are created with.
constexpr DWORD MDIS_ALLCHILDSTYLES = 0x0001;

LRESULT DefFrameProc(HWND frame, HWND mdiClient, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace win16
