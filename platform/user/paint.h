// USER's painting manager: window DCs, update regions and WM_PAINT, the
// non-client area of Windows 3.1 windows, system colours and metrics.
#pragma once

#include "platform/user/user.h"

namespace win16 {

#pragma pack(push, 1)
// BeginPaint's record, 32 bytes in Win16.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[16];
};
#pragma pack(pop)
static_assert(sizeof(PAINTSTRUCT) == 32);

// --- System colours ---
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2,
              COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6,
              COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9,
              COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12,
              COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15,
              COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
              COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_ENDCOLORS = 20;

// --- WM_CTLCOLOR types (high word of lParam) ---
constexpr WORD CTLCOLOR_MSGBOX = 0, CTLCOLOR_EDIT = 1, CTLCOLOR_LISTBOX = 2, CTLCOLOR_BTN = 3,
               CTLCOLOR_DLG = 4, CTLCOLOR_SCROLLBAR = 5, CTLCOLOR_STATIC = 6;

// --- RedrawWindow ---
constexpr UINT RDW_INVALIDATE = 0x0001, RDW_INTERNALPAINT = 0x0002, RDW_ERASE = 0x0004,
               RDW_VALIDATE = 0x0008, RDW_NOINTERNALPAINT = 0x0010, RDW_NOERASE = 0x0020,
               RDW_NOCHILDREN = 0x0040, RDW_ALLCHILDREN = 0x0080, RDW_UPDATENOW = 0x0100,
               RDW_ERASENOW = 0x0200, RDW_FRAME = 0x0400, RDW_NOFRAME = 0x0800;

// --- GetDCEx ---
constexpr DWORD DCX_WINDOW = 0x00000001, DCX_CACHE = 0x00000002, DCX_CLIPCHILDREN = 0x00000008,
                DCX_CLIPSIBLINGS = 0x00000010, DCX_PARENTCLIP = 0x00000020;

// --- The system metrics user.h does not name ---
constexpr int SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13,
              SM_CYCURSOR = 14, SM_CYKANJIWINDOW = 18, SM_MOUSEPRESENT = 19, SM_CYVSCROLL = 20,
              SM_CXHSCROLL = 21, SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXMINTRACK = 34,
              SM_CYMINTRACK = 35, SM_CXICONSPACING = 38, SM_CYICONSPACING = 39,
              SM_MENUDROPALIGNMENT = 40, SM_PENWINDOWS = 41, SM_DBCSENABLED = 42;

// ===== Window DCs =====
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND hwnd, HDC hdc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HWND WindowFromDC(HDC hdc);

// ===== Invalidation =====
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
void InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
void ValidateRect(HWND hwnd, const RECT* rect);
void ValidateRgn(HWND hwnd, HRGN rgn);
void UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
int ExcludeUpdateRgn(HDC hdc, HWND hwnd);

// ===== Scrolling =====
// Moves the bits of `scroll` (the whole DC when null) by (dx, dy), changing
// nothing outside `clip` (the whole DC when null); the area left to be
// drawn again, in logical coordinates, goes to `update` and its box to
// `updateRect` (either may be null).
BOOL ScrollDC(HDC hdc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
              RECT* updateRect);
// ScrollDC on the client area, whose uncovered part is invalidated (and
// erased); the update region waiting in the scrolled area moves with it.
// Without `scroll` the child windows move too.
void ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

// ===== Colours and metrics =====
COLORREF GetSysColor(int index);
void SetSysColors(int count, const int* indices, const COLORREF* colors);

}  // namespace win16

namespace pcv::display {
struct MirrorInput;
}

namespace pcv::user {

// A solid brush of a system colour, kept by USER (never to be deleted by
// its user); it follows SetSysColors.
win16::HBRUSH SysColorBrush(int index);
// Whether DefWindowProc draws the window's caption in the active colours.
bool FrameActive(win16::HWND hwnd);
// What the person does at the X window, as hardware events of the PC.
void MirrorInputToPc(const display::MirrorInput& in);

// The menu manager draws a window's menu bar items on the bar's place in
// the frame: `bar` is in window coordinates, on a window DC.
using MenuBarPainter = void (*)(win16::HWND hwnd, win16::HDC windowDc, const win16::RECT& bar);
void SetMenuBarPainter(MenuBarPainter painter);
// The scroll-bar manager draws a window's own scroll bars (WS_VSCROLL,
// WS_HSCROLL) on the frame: `client` is the client area in window
// coordinates, on a window DC.
using WindowScrollBarPainter = void (*)(win16::HWND hwnd, win16::HDC windowDc,
                                        const win16::RECT& client);
void SetWindowScrollBarPainter(WindowScrollBarPainter painter);

}  // namespace pcv::user
