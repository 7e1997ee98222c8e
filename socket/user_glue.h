// The USER entries the library calls: messages, the hidden window, the
// timer, window properties and message boxes.  The library reaches USER
// only through these names.
#pragma once

#include "platform/kernel/types.h"

namespace pcv::vostsock::usr {

using namespace win16;

struct POINT {
  INT x;
  INT y;
};
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using HACCEL = HANDLE;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;
constexpr int GWL_STYLE = -16;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;

BOOL PostAppMessage(HTASK task, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags);
void WaitMessage();
void PostQuitMessage(int code);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);
BOOL IsDialogMessage(HWND dialog, MSG* msg);
BOOL TranslateMDISysAccel(HWND client, MSG* msg);
HWND GetParent(HWND hwnd);
LONG GetWindowLong(HWND hwnd, int index);
HANDLE GetProp(HWND hwnd, LPCSTR name);
LPCSTR MAKEINTATOM(ATOM atom);
ATOM GlobalAddAtom(LPCSTR name);
ATOM GlobalDeleteAtom(ATOM atom);
// Registers the class once and creates the hidden window; 0 on failure.
HWND CreateHiddenWindow(LPCSTR className, LPCSTR title, WNDPROC proc, HINSTANCE instance);
BOOL DestroyWindow(HWND hwnd);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
UINT SetTimer(HWND hwnd, UINT id, UINT elapse);
BOOL KillTimer(HWND hwnd, UINT id);
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

}  // namespace pcv::vostsock::usr
