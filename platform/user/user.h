// USER: windows, classes, message queues, timers, hooks and input of the
// emulated PC, without a screen.
//
// Messages keep Win16's layout throughout: 16-bit wParam, 32-bit lParam, and
// records a message points at (CREATESTRUCT, WINDOWPOS, CWPSTRUCT, MSG for a
// hook...) lie in the PC's memory and travel as 16:16 far pointers, so any
// task can read them.  Procedures are native functions; where a record or a
// window long must hold one in 32 bits the thunk table gives it a far address
// (platform/kernel/thunks.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/thunks.h"
#include "platform/kernel/types.h"

namespace win16 {

// POINT, RECT and the GDI handles are in types.h.
using HHOOK = DWORD;
static_assert(sizeof(POINT) == 4 && sizeof(RECT) == 8);

#pragma pack(push, 1)
// The Win16 message record, 18 bytes.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
// WM_CREATE/WM_NCCREATE lParam points at one, 34 bytes.
struct CREATESTRUCT {
  FARPTR lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  INT cy;
  INT cx;
  INT y;
  INT x;
  LONG style;
  FARPTR lpszName;
  FARPTR lpszClass;
  DWORD dwExStyle;
};
// WM_WINDOWPOSCHANGING/CHANGED, 14 bytes.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  INT x;
  INT y;
  INT cx;
  INT cy;
  UINT flags;
};
// The WH_CALLWNDPROC record, in Win16's order.
struct CWPSTRUCT {
  LPARAM lParam;
  WPARAM wParam;
  UINT message;
  HWND hwnd;
};
struct MOUSEHOOKSTRUCT {
  POINT pt;
  HWND hwnd;
  UINT wHitTestCode;
  DWORD dwExtraInfo;
};
// The hardware-event record of WH_HARDWARE.  For keys wParam is the virtual
// key and LOWORD(lParam) the key data (scan code, high byte the keyboard
// event's flags: 0x01 extended, 0x80 release); for the mouse wParam is the
// MK_ button state and lParam the screen position.
struct HARDWAREHOOKSTRUCT {
  HWND hWnd;
  UINT wMessage;
  WPARAM wParam;
  LPARAM lParam;
};
// One accelerator-table entry as the resource compiler lays it out.
struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
#pragma pack(pop)
static_assert(sizeof(MSG) == 18 && sizeof(CREATESTRUCT) == 34 && sizeof(WINDOWPOS) == 14);
static_assert(sizeof(CWPSTRUCT) == 10 && sizeof(MOUSEHOOKSTRUCT) == 12 && sizeof(ACCEL) == 5);
static_assert(sizeof(HARDWAREHOOKSTRUCT) == 10);

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using PROPENUMPROC = int (*)(HWND, LPCSTR, HANDLE);
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);
using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);

// A class as RegisterClass takes it (native pointers, Win16 field order).
struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// A procedure as CallWindowProc takes it: a native procedure, or the 32-bit
// value GetWindowLong(GWL_WNDPROC) gave.
struct PROCREF {
  PROCREF(WNDPROC p) : proc(p) {}
  PROCREF(FARPROC p) : proc(reinterpret_cast<WNDPROC>(p)) {}
  PROCREF(LONG v) : proc(reinterpret_cast<WNDPROC>(pcv::ProcOfThunk(static_cast<DWORD>(v)))) {}
  PROCREF(DWORD v) : proc(reinterpret_cast<WNDPROC>(pcv::ProcOfThunk(v))) {}
  WNDPROC proc;
};
// The 32-bit value of a native window procedure, for SetWindowLong.
inline LONG WndProcLong(WNDPROC p) {
  return static_cast<LONG>(pcv::ThunkOf(reinterpret_cast<FARPROC>(p)));
}

// --- Messages ---
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_QUERYOPEN = 0x0013;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_FONTCHANGE = 0x001D;
constexpr UINT WM_TIMECHANGE = 0x001E;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_CHILDACTIVATE = 0x0022;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_SYSDEADCHAR = 0x0107;
constexpr UINT WM_KEYLAST = 0x0108;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_SYSTIMER = 0x0118;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_MENUCHAR = 0x0120;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSELAST = 0x0209;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_MDIACTIVATE = 0x0222;
constexpr UINT WM_MDINEXT = 0x0224;
constexpr UINT WM_MDIGETACTIVE = 0x0229;
constexpr UINT WM_DDE_FIRST = 0x03E0;
constexpr UINT WM_DDE_INITIATE = 0x03E0;
constexpr UINT WM_DDE_TERMINATE = 0x03E1;
constexpr UINT WM_DDE_ADVISE = 0x03E2;
constexpr UINT WM_DDE_UNADVISE = 0x03E3;
constexpr UINT WM_DDE_ACK = 0x03E4;
constexpr UINT WM_DDE_DATA = 0x03E5;
constexpr UINT WM_DDE_REQUEST = 0x03E6;
constexpr UINT WM_DDE_POKE = 0x03E7;
constexpr UINT WM_DDE_EXECUTE = 0x03E8;
constexpr UINT WM_DDE_LAST = 0x03E8;
constexpr UINT WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303;
constexpr UINT WM_USER = 0x0400;

constexpr HWND HWND_BROADCAST = 0xFFFF;
constexpr HWND HWND_DESKTOP = 0;
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
constexpr HWND HWND_TOPMOST = 0xFFFF;
constexpr HWND HWND_NOTOPMOST = 0xFFFE;

// --- Window styles ---
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
constexpr DWORD WS_CHILDWINDOW = WS_CHILD;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_KEYCVTWINDOW = 0x0004;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOKEYCVT = 0x0100;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;
constexpr UINT CS_GLOBALCLASS = 0x4000;

constexpr INT CW_USEDEFAULT = static_cast<INT>(0x8000);

// Window and class longs and words.
constexpr int GWL_WNDPROC = -4;
constexpr int GWW_HINSTANCE = -6;
constexpr int GWW_HWNDPARENT = -8;
constexpr int GWW_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GCL_MENUNAME = -8;
constexpr int GCW_HBRBACKGROUND = -10;
constexpr int GCW_HCURSOR = -12;
constexpr int GCW_HICON = -14;
constexpr int GCW_HMODULE = -16;
constexpr int GCW_CBWNDEXTRA = -18;
constexpr int GCW_CBCLSEXTRA = -20;
constexpr int GCL_WNDPROC = -24;
constexpr int GCW_STYLE = -26;
constexpr int GCW_ATOM = -32;

constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;
constexpr LRESULT MA_ACTIVATE = 1;
constexpr LRESULT MA_ACTIVATEANDEAT = 2;
constexpr LRESULT MA_NOACTIVATE = 3;
constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_NEXTWINDOW = 0xF040;
constexpr UINT SC_PREVWINDOW = 0xF050;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_KEYMENU = 0xF100;
constexpr UINT SC_RESTORE = 0xF120;
constexpr UINT SC_TASKLIST = 0xF130;

// --- Hit-test codes ---
constexpr INT HTERROR = -2;
constexpr INT HTTRANSPARENT = -1;
constexpr INT HTNOWHERE = 0;
constexpr INT HTCLIENT = 1;
constexpr INT HTCAPTION = 2;
constexpr INT HTSYSMENU = 3;
constexpr INT HTGROWBOX = 4;
constexpr INT HTSIZE = 4;
constexpr INT HTMENU = 5;
constexpr INT HTHSCROLL = 6;
constexpr INT HTVSCROLL = 7;
constexpr INT HTMINBUTTON = 8;
constexpr INT HTREDUCE = 8;
constexpr INT HTMAXBUTTON = 9;
constexpr INT HTZOOM = 9;
constexpr INT HTLEFT = 10;
constexpr INT HTRIGHT = 11;
constexpr INT HTTOP = 12;
constexpr INT HTTOPLEFT = 13;
constexpr INT HTTOPRIGHT = 14;
constexpr INT HTBOTTOM = 15;
constexpr INT HTBOTTOMLEFT = 16;
constexpr INT HTBOTTOMRIGHT = 17;
constexpr INT HTBORDER = 18;

// --- Mouse-message key state ---
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// --- Virtual keys ---
constexpr BYTE VK_LBUTTON = 0x01;
constexpr BYTE VK_RBUTTON = 0x02;
constexpr BYTE VK_CANCEL = 0x03;
constexpr BYTE VK_MBUTTON = 0x04;
constexpr BYTE VK_BACK = 0x08;
constexpr BYTE VK_TAB = 0x09;
constexpr BYTE VK_CLEAR = 0x0C;
constexpr BYTE VK_RETURN = 0x0D;
constexpr BYTE VK_SHIFT = 0x10;
constexpr BYTE VK_CONTROL = 0x11;
constexpr BYTE VK_MENU = 0x12;
constexpr BYTE VK_PAUSE = 0x13;
constexpr BYTE VK_CAPITAL = 0x14;
constexpr BYTE VK_ESCAPE = 0x1B;
constexpr BYTE VK_SPACE = 0x20;
constexpr BYTE VK_PRIOR = 0x21;
constexpr BYTE VK_NEXT = 0x22;
constexpr BYTE VK_END = 0x23;
constexpr BYTE VK_HOME = 0x24;
constexpr BYTE VK_LEFT = 0x25;
constexpr BYTE VK_UP = 0x26;
constexpr BYTE VK_RIGHT = 0x27;
constexpr BYTE VK_DOWN = 0x28;
constexpr BYTE VK_SELECT = 0x29;
constexpr BYTE VK_PRINT = 0x2A;
constexpr BYTE VK_EXECUTE = 0x2B;
constexpr BYTE VK_SNAPSHOT = 0x2C;
constexpr BYTE VK_INSERT = 0x2D;
constexpr BYTE VK_DELETE = 0x2E;
constexpr BYTE VK_HELP = 0x2F;
constexpr BYTE VK_NUMPAD0 = 0x60;
constexpr BYTE VK_NUMPAD9 = 0x69;
constexpr BYTE VK_MULTIPLY = 0x6A;
constexpr BYTE VK_ADD = 0x6B;
constexpr BYTE VK_SEPARATOR = 0x6C;
constexpr BYTE VK_SUBTRACT = 0x6D;
constexpr BYTE VK_DECIMAL = 0x6E;
constexpr BYTE VK_DIVIDE = 0x6F;
constexpr BYTE VK_F1 = 0x70;
constexpr BYTE VK_F4 = 0x73;
constexpr BYTE VK_F6 = 0x75;
constexpr BYTE VK_F10 = 0x79;
constexpr BYTE VK_F12 = 0x7B;
constexpr BYTE VK_F24 = 0x87;
constexpr BYTE VK_NUMLOCK = 0x90;
constexpr BYTE VK_SCROLL = 0x91;

// --- PeekMessage ---
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// --- Message boxes ---
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_NOFOCUS = 0x8000;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFMASK = 0x0F00;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// --- Hooks ---
constexpr int WH_MSGFILTER = -1;
constexpr int WH_JOURNALRECORD = 0;
constexpr int WH_JOURNALPLAYBACK = 1;
constexpr int WH_KEYBOARD = 2;
constexpr int WH_GETMESSAGE = 3;
constexpr int WH_CALLWNDPROC = 4;
constexpr int WH_CBT = 5;
constexpr int WH_SYSMSGFILTER = 6;
constexpr int WH_MOUSE = 7;
constexpr int WH_HARDWARE = 8;
constexpr int HC_ACTION = 0;
constexpr int HC_NOREMOVE = 3;
constexpr int MSGF_DIALOGBOX = 0;
constexpr int MSGF_MESSAGEBOX = 1;
constexpr int MSGF_MENU = 2;
constexpr int MSGF_MOVE = 3;
constexpr int MSGF_SIZE = 4;
constexpr int MSGF_SCROLLBAR = 5;
constexpr int MSGF_NEXTWINDOW = 6;

// --- Accelerators ---
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
constexpr BYTE FLASTENTRY = 0x80;  // set on the table's last entry

// --- System metrics ---
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_DEBUG = 22;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CMOUSEBUTTONS = 43;

// --- ExitWindows ---
constexpr DWORD EW_RESTARTWINDOWS = 0x42;
constexpr DWORD EW_REBOOTSYSTEM = 0x43;

// ===== Classes =====
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCSTR className, WNDCLASS* out);
int GetClassName(HWND hwnd, LPSTR buf, int size);
WORD GetClassWord(HWND hwnd, int index);
WORD SetClassWord(HWND hwnd, int index, WORD value);
LONG GetClassLong(HWND hwnd, int index);
LONG SetClassLong(HWND hwnd, int index, LONG value);

// ===== Windows =====
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU menuOrId, HINSTANCE instance, void* param);
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                    int cx, int cy, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND hwnd);
void GetWindowRect(HWND hwnd, RECT* rect);
void GetClientRect(HWND hwnd, RECT* rect);
void ClientToScreen(HWND hwnd, POINT* pt);
void ScreenToClient(HWND hwnd, POINT* pt);
void MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count);
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
WORD GetWindowWord(HWND hwnd, int index);
WORD SetWindowWord(HWND hwnd, int index, WORD value);
void SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPSTR buf, int size);
int GetWindowTextLength(HWND hwnd);
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
HWND GetNextWindow(HWND hwnd, UINT cmd);
HWND GetDesktopWindow();
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
HTASK GetWindowTask(HWND hwnd);
HWND FindWindow(LPCSTR className, LPCSTR title);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
BOOL EnumTaskWindows(HTASK task, WNDENUMPROC proc, LPARAM lParam);
HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND parent, POINT pt);
int GetSystemMetrics(int index);

BOOL SetProp(HWND hwnd, LPCSTR nameOrAtom, HANDLE data);
HANDLE GetProp(HWND hwnd, LPCSTR nameOrAtom);
HANDLE RemoveProp(HWND hwnd, LPCSTR nameOrAtom);
int EnumProps(HWND hwnd, PROPENUMPROC proc);

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(PROCREF proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ===== Messages =====
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostAppMessage(HTASK task, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL InSendMessage();
void ReplyMessage(LRESULT result);
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags);
void WaitMessage();
LONG DispatchMessage(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);
void PostQuitMessage(int exitCode);
LONG GetMessageTime();
DWORD GetMessagePos();
BOOL SetMessageQueue(int size);
DWORD GetQueueStatus(UINT flags);

// --- Text with tabs ---
// Width (low word) and height (high word) of text with its tabs expanded.
DWORD GetTabbedTextExtent(HDC hdc, LPCSTR text, INT count, INT nTabPositions, const INT* tabStops);
UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT id);

// ===== Hooks =====
HHOOK SetWindowsHookEx(int type, HOOKPROC proc, HINSTANCE instance, HTASK task);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// The older form: installs a hook of the calling task (system-wide for
// WH_SYSMSGFILTER and WH_HARDWARE); the result is the hook's handle, which
// DefHookProc takes to reach the next one.
HHOOK SetWindowsHook(int type, HOOKPROC proc);
BOOL UnhookWindowsHook(int type, HOOKPROC proc);
LRESULT DefHookProc(int code, WPARAM wParam, LPARAM lParam, HHOOK* hook);
// Called by modal loops (dialogs, menus, scroll bars) for each message:
// TRUE when a WH_SYSMSGFILTER or WH_MSGFILTER hook took it.
BOOL CallMsgFilter(MSG* msg, int code);

// ===== Input =====
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();
void ClipCursor(const RECT* rect);
void GetClipCursor(RECT* rect);
void SetCursorPos(int x, int y);
void GetCursorPos(POINT* pt);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);
INT GetKeyState(int vk);
INT GetAsyncKeyState(int vk);
void GetKeyboardState(BYTE* state);
void SetKeyboardState(const BYTE* state);
UINT GetDoubleClickTime();
void SetDoubleClickTime(UINT ms);
// KEYBOARD's translation, US layout: 0 no character, 1 one character.
// Bit 15 of `scan` set means a release, which gives none.
int ToAscii(UINT vk, UINT scan, const BYTE* keyState, DWORD* result, UINT flags);

// ===== Accelerators and dialog routing =====
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);
BOOL TranslateMDISysAccel(HWND mdiClient, const MSG* msg);
BOOL IsDialogMessage(HWND dialog, MSG* msg);

// ===== The caret =====
// One caret in the system, owned by one window.  It is drawn as an inverted
// bar (or bitmap-sized block) over the owner's client area; it starts hidden
// and shows once every HideCaret has had its ShowCaret.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, INT width, INT height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(INT x, INT y);
void GetCaretPos(POINT* pt);
void SetCaretBlinkTime(UINT ms);
UINT GetCaretBlinkTime();

// ===== Message boxes and the session =====
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
void MessageBeep(UINT type);
// The low word of `returnCode` is 0, EW_RESTARTWINDOWS or EW_REBOOTSYSTEM.
BOOL ExitWindows(DWORD returnCode, UINT reserved);

}  // namespace win16

namespace pcv::user {

// --- Input from tests and the display window ---
// A key press or release with its PC scan code (set 1) and extended flag.
void InjectKey(win16::BYTE vk, win16::BYTE scan, bool down, bool extended = false);
// Moves the cursor to (x, y) and sets the buttons: MK_LBUTTON, MK_RBUTTON
// and MK_MBUTTON in `buttons`; a change of a button makes its down or up
// event, a change of position a motion.
void InjectMouse(int x, int y, win16::WORD buttons);

// The event hook at the lowest level: it sees every hardware event before
// any window message is made, with the message, the virtual key in the low
// byte of `vkWord` and the key data; true drops the event.
using EventHookProc = bool (*)(win16::UINT message, win16::WORD vkWord, win16::WORD keyData);
// Installs (or, with nullptr, removes) the event hook; returns the old one.
EventHookProc SetEventHook(EventHookProc hook);
EventHookProc CurrentEventHook();

// --- The caret as it stands, for tests ---
struct CaretInfo {
  win16::HWND owner = 0;  // 0: no caret
  win16::RECT rect{};     // in the owner's client coordinates
  int hideCount = 0;
  bool drawn = false;     // inverted on the screen now
};
CaretInfo CurrentCaret();

// --- Message boxes ---
struct MessageBoxRecord {
  std::string caption;
  std::string text;
  win16::UINT type = 0;
  int answer = 0;
  bool scripted = false;
};
// Answers the next boxes whose text, or whose caption, equals `match`
// (case-blind); `times` 0 keeps the answer for every later box.
void ScriptMessageBox(const std::string& match, int answer, int times = 0);
void ClearMessageBoxScript();
// A scripted user: called for every box no script entry answered; a result
// of 0 lets the default button answer.
void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler);
const std::vector<MessageBoxRecord>& MessageBoxLog();
const std::vector<win16::UINT>& BeepLog();

// --- Session ---
// True once ExitWindows went through; the code ExitWindows was given.
bool SessionEnded();
win16::DWORD SessionEndCode();

// --- Accelerator tables built in memory ---
// A global block holding the entries; the last gets FLASTENTRY.
win16::HACCEL CreateAcceleratorTable(const win16::ACCEL* entries, int count);

// --- Extension points for the painting and dialog managers ---
// A DefWindowProc extension: returns true when it handled the message.
using DefProcExtension = bool (*)(win16::HWND, win16::UINT, win16::WPARAM, win16::LPARAM,
                                  win16::LRESULT* result);
void AddDefWindowProcExtension(DefProcExtension ext);
// Asked by GetMessage/PeekMessage, after posted and input messages and
// before timers, for a WM_PAINT of the calling task matching the filter.
using PaintSource = bool (*)(win16::HTASK task, win16::HWND filter, win16::MSG* out, bool remove);
void SetPaintSource(PaintSource source);
// IsDialogMessage's work, installed by the dialog manager.
using DialogMessageHandler = bool (*)(win16::HWND dialog, win16::MSG* msg);
void SetDialogMessageHandler(DialogMessageHandler handler);
// The client rectangle of a window rectangle for a style, in the same
// coordinates; DefWindowProc's WM_NCCALCSIZE uses it.
using ClientAreaProc = win16::RECT (*)(win16::DWORD style, win16::DWORD exStyle,
                                       const win16::RECT& window, bool hasMenu);
win16::RECT DefaultClientArea(win16::DWORD style, win16::DWORD exStyle, const win16::RECT& window,
                              bool hasMenu);
void SetClientAreaProc(ClientAreaProc proc);

// Told when a window appears, goes, or changes place, size, visibility or
// z-order (the painting manager keeps its update regions with it).
// ChangedNoRedraw is a change made with SWP_NOREDRAW: nothing is to be
// drawn again for it.
enum class WindowEvent { Created, Changed, Destroyed, ChangedNoRedraw };
using WindowObserver = void (*)(win16::HWND, WindowEvent);
void AddWindowObserver(WindowObserver observer);

// Where a library that gives windows shapes diverts USER.  `windowRegion`
// sets `region` to the window's window rectangle (or, with `client`, its
// client rectangle) in screen coordinates, cut to its shape: every visible
// region and exposure is worked out through it.  `hitTest` answers 0 for a
// point (screen coordinates) that misses the window although it lies in its
// rectangle, so that the point reaches what lies below.  `destroyed` is
// told as a window goes.  All null: USER's own rectangles again.
struct WindowShapeHooks {
  void (*windowRegion)(win16::HWND window, win16::HRGN region, win16::BOOL client) = nullptr;
  win16::BOOL (*hitTest)(win16::HWND window, win16::INT y, win16::INT x) = nullptr;
  void (*destroyed)(win16::HWND window) = nullptr;
};
void SetWindowShapeHooks(const WindowShapeHooks& hooks);

// --- The MOUSE driver's record ---
#pragma pack(push, 1)
struct MOUSEINFO {
  win16::BYTE msExists;
  win16::BYTE msRelative;
  win16::WORD msNumButtons;
  win16::WORD msRate;
  win16::WORD msXThreshold;
  win16::WORD msYThreshold;
  win16::WORD msXRes;
  win16::WORD msYRes;
};
#pragma pack(pop)
// MOUSE's Inquire: fills the record; returns its size.
int MouseInquire(MOUSEINFO* info);

// Runs on every PC as USER starts, once the desktop exists: the dialog
// manager and the standard controls register their system classes here.
// Registered from static constructors, like modules.
using StartObserver = void (*)();
struct StartRegistration {
  explicit StartRegistration(StartObserver observer);
};

// --- Facts for tests and the display window ---
win16::HCURSOR CurrentCursor();
// How many hardware events wait in the system queue.
size_t SystemQueueLength();

}  // namespace pcv::user
