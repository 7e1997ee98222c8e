// The standard controls: BUTTON, EDIT, STATIC, LISTBOX, COMBOBOX and
// SCROLLBAR, registered as global system classes when USER starts.
//
// Control messages are Win16's, numbered from WM_USER; strings travel as
// 16:16 far pointers into the PC's memory, as every message's do.
#pragma once

#include <string>

#include "platform/kernel/far_string.h"
#include "platform/kernel/types.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"

namespace win16 {

// System colours and the WM_CTLCOLOR types are the painting manager's
// (platform/user/paint.h).

// --- WM_GETDLGCODE ---
constexpr LRESULT DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004,
                  DLGC_WANTMESSAGE = 0x0004, DLGC_HASSETSEL = 0x0008,
                  DLGC_DEFPUSHBUTTON = 0x0010, DLGC_UNDEFPUSHBUTTON = 0x0020,
                  DLGC_RADIOBUTTON = 0x0040, DLGC_WANTCHARS = 0x0080, DLGC_STATIC = 0x0100,
                  DLGC_BUTTON = 0x2000;

// --- Owner draw ---
constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
constexpr UINT ODS_SELECTED = 1, ODS_GRAYED = 2, ODS_DISABLED = 4, ODS_CHECKED = 8,
               ODS_FOCUS = 0x10;
#pragma pack(push, 1)
// WM_DRAWITEM's record, 26 bytes in Win16.
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  DWORD itemData;
};
// WM_MEASUREITEM's record, 14 bytes.
struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  DWORD itemData;
};
#pragma pack(pop)
static_assert(sizeof(DRAWITEMSTRUCT) == 26 && sizeof(MEASUREITEMSTRUCT) == 14);

// --- Buttons ---
constexpr DWORD BS_PUSHBUTTON = 0, BS_DEFPUSHBUTTON = 1, BS_CHECKBOX = 2, BS_AUTOCHECKBOX = 3,
                BS_RADIOBUTTON = 4, BS_3STATE = 5, BS_AUTO3STATE = 6, BS_GROUPBOX = 7,
                BS_USERBUTTON = 8, BS_AUTORADIOBUTTON = 9, BS_OWNERDRAW = 0xB,
                BS_LEFTTEXT = 0x20;
constexpr UINT BM_GETCHECK = WM_USER + 0, BM_SETCHECK = WM_USER + 1, BM_GETSTATE = WM_USER + 2,
               BM_SETSTATE = WM_USER + 3, BM_SETSTYLE = WM_USER + 4;
constexpr WORD BN_CLICKED = 0, BN_PAINT = 1, BN_HILITE = 2, BN_UNHILITE = 3, BN_DISABLE = 4,
               BN_DOUBLECLICKED = 5;
constexpr UINT BST_FOCUS = 0x0008, BST_PUSHED = 0x0004;

// --- Edit controls ---
constexpr DWORD ES_LEFT = 0, ES_CENTER = 1, ES_RIGHT = 2, ES_MULTILINE = 4, ES_UPPERCASE = 8,
                ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40,
                ES_AUTOHSCROLL = 0x80, ES_NOHIDESEL = 0x100, ES_OEMCONVERT = 0x400,
                ES_READONLY = 0x800, ES_WANTRETURN = 0x1000;
constexpr UINT EM_GETSEL = WM_USER + 0, EM_SETSEL = WM_USER + 1, EM_GETRECT = WM_USER + 2,
               EM_SETRECT = WM_USER + 3, EM_GETMODIFY = WM_USER + 8,
               EM_SETMODIFY = WM_USER + 9, EM_GETLINECOUNT = WM_USER + 10,
               EM_LINEINDEX = WM_USER + 11, EM_LINELENGTH = WM_USER + 17,
               EM_REPLACESEL = WM_USER + 18, EM_GETLINE = WM_USER + 20,
               EM_LIMITTEXT = WM_USER + 21, EM_CANUNDO = WM_USER + 22, EM_UNDO = WM_USER + 23,
               EM_LINEFROMCHAR = WM_USER + 25, EM_SETPASSWORDCHAR = WM_USER + 28,
               EM_EMPTYUNDOBUFFER = WM_USER + 29, EM_GETFIRSTVISIBLELINE = WM_USER + 30,
               EM_SETREADONLY = WM_USER + 31, EM_GETPASSWORDCHAR = WM_USER + 34;
constexpr WORD EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300,
               EN_UPDATE = 0x0400, EN_ERRSPACE = 0x0500, EN_MAXTEXT = 0x0501,
               EN_HSCROLL = 0x0601, EN_VSCROLL = 0x0602;

// --- Static controls ---
constexpr DWORD SS_LEFT = 0, SS_CENTER = 1, SS_RIGHT = 2, SS_ICON = 3, SS_BLACKRECT = 4,
                SS_GRAYRECT = 5, SS_WHITERECT = 6, SS_BLACKFRAME = 7, SS_GRAYFRAME = 8,
                SS_WHITEFRAME = 9, SS_SIMPLE = 0xB, SS_LEFTNOWORDWRAP = 0xC,
                SS_NOPREFIX = 0x80;
constexpr UINT STM_SETICON = WM_USER + 0, STM_GETICON = WM_USER + 1;

// --- List boxes ---
constexpr DWORD LBS_NOTIFY = 1, LBS_SORT = 2, LBS_NOREDRAW = 4, LBS_MULTIPLESEL = 8,
                LBS_OWNERDRAWFIXED = 0x10, LBS_OWNERDRAWVARIABLE = 0x20, LBS_HASSTRINGS = 0x40,
                LBS_USETABSTOPS = 0x80, LBS_NOINTEGRALHEIGHT = 0x100,
                LBS_WANTKEYBOARDINPUT = 0x400, LBS_EXTENDEDSEL = 0x800;
constexpr UINT LB_ADDSTRING = WM_USER + 1, LB_INSERTSTRING = WM_USER + 2,
               LB_DELETESTRING = WM_USER + 3, LB_RESETCONTENT = WM_USER + 5,
               LB_SETSEL = WM_USER + 6, LB_SETCURSEL = WM_USER + 7, LB_GETSEL = WM_USER + 8,
               LB_GETCURSEL = WM_USER + 9, LB_GETTEXT = WM_USER + 10,
               LB_GETTEXTLEN = WM_USER + 11, LB_GETCOUNT = WM_USER + 12,
               LB_SELECTSTRING = WM_USER + 13, LB_GETTOPINDEX = WM_USER + 15,
               LB_FINDSTRING = WM_USER + 16, LB_GETSELCOUNT = WM_USER + 17,
               LB_GETSELITEMS = WM_USER + 18, LB_SETTABSTOPS = WM_USER + 19,
               LB_GETHORIZONTALEXTENT = WM_USER + 20, LB_SETHORIZONTALEXTENT = WM_USER + 21,
               LB_SETTOPINDEX = WM_USER + 24, LB_GETITEMRECT = WM_USER + 25,
               LB_GETITEMDATA = WM_USER + 26, LB_SETITEMDATA = WM_USER + 27,
               LB_SELITEMRANGE = WM_USER + 28, LB_SETCARETINDEX = WM_USER + 31,
               LB_GETCARETINDEX = WM_USER + 32,
               LB_SETITEMHEIGHT = WM_USER + 33, LB_GETITEMHEIGHT = WM_USER + 34,
               LB_FINDSTRINGEXACT = WM_USER + 35;
constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
constexpr WORD LBN_ERRSPACE = 0xFFFE, LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3,
               LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// --- Combo boxes ---
constexpr DWORD CBS_SIMPLE = 1, CBS_DROPDOWN = 2, CBS_DROPDOWNLIST = 3,
                CBS_OWNERDRAWFIXED = 0x10, CBS_OWNERDRAWVARIABLE = 0x20, CBS_AUTOHSCROLL = 0x40,
                CBS_SORT = 0x100, CBS_HASSTRINGS = 0x200;
constexpr UINT CB_GETEDITSEL = WM_USER + 0, CB_LIMITTEXT = WM_USER + 1,
               CB_SETEDITSEL = WM_USER + 2, CB_ADDSTRING = WM_USER + 3,
               CB_DELETESTRING = WM_USER + 4, CB_GETCOUNT = WM_USER + 6,
               CB_GETCURSEL = WM_USER + 7, CB_GETLBTEXT = WM_USER + 8,
               CB_GETLBTEXTLEN = WM_USER + 9, CB_INSERTSTRING = WM_USER + 10,
               CB_RESETCONTENT = WM_USER + 11, CB_FINDSTRING = WM_USER + 12,
               CB_SELECTSTRING = WM_USER + 13, CB_SETCURSEL = WM_USER + 14,
               CB_SHOWDROPDOWN = WM_USER + 15, CB_GETITEMDATA = WM_USER + 16,
               CB_SETITEMDATA = WM_USER + 17, CB_GETDROPPEDCONTROLRECT = WM_USER + 18,
               CB_SETITEMHEIGHT = WM_USER + 19, CB_GETITEMHEIGHT = WM_USER + 20,
               CB_GETDROPPEDSTATE = WM_USER + 23, CB_FINDSTRINGEXACT = WM_USER + 24;
constexpr LRESULT CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;
constexpr WORD CBN_ERRSPACE = 0xFFFF, CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3,
               CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7,
               CBN_CLOSEUP = 8;

// --- Scroll bars ---
constexpr DWORD SBS_HORZ = 0, SBS_VERT = 1;
constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
constexpr WORD SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1,
               SB_PAGEUP = 2, SB_PAGELEFT = 2, SB_PAGEDOWN = 3, SB_PAGERIGHT = 3,
               SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_BOTTOM = 7,
               SB_ENDSCROLL = 8;

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
void ShowScrollBar(HWND hwnd, int bar, BOOL show);

}  // namespace win16

namespace pcv::controls {

// Strings behind far pointers are read by the one bounded reader.
using pcv::ReadFarString;

// A control draws itself at once, whenever its state changes, through a
// window DC (GetDC and ReleaseDC); its WM_PAINT takes the update region
// first (TakePaint: BeginPaint and EndPaint, so the background is erased and
// the window validated), then draws the whole.  Repaint sends WM_PAINT to a
// visible window now.
win16::HDC ClientDc(win16::HWND hwnd);
void ReleaseClientDc(win16::HDC hdc);
void Repaint(win16::HWND hwnd);
void TakePaint(win16::HWND hwnd);
// A solid brush of a system colour, USER's (it follows SetSysColors).
win16::HBRUSH SysBrush(int index);
// The brush a control's parent chooses by WM_CTLCOLOR (or the default).
win16::HBRUSH ControlBrush(win16::HWND control, win16::HDC hdc, win16::WORD type);

// The button's click as the mouse or the space bar makes it: auto kinds
// change their state, then BN_CLICKED goes to the parent.
void ClickButton(win16::HWND button);
// The WM_COMMAND notification a control sends its parent.
void Notify(win16::HWND control, win16::WORD code);

}  // namespace pcv::controls
